// The main window: menus, toolbar and status bar from the resources, the front panel view and the terminal
// inside the window, the debugger dock, the clock pane, printing.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QIcon>
#include <QMainWindow>

#include "platform/command.h"
#include "platform/command_router.h"
#include "platform/qt/shell_dialogs.h"

class CDebuggerDock;
class CProgramLoader;
class CProgramMessagesDlg;
struct CProgram;
class CVekTrainerApp;
class CVekTrainerDoc;
class CVekTrainerView;
class CViewContainer;
class CTerminalWidget;
class CViewHost;
struct MenuItemResource;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

// The frame of the single document: it owns the view and the window that shows it, and it routes every
// command (menu, toolbar, accelerator, posted) through view, document, frame and application. Before a menu
// opens, and on a short idle timer for the toolbar and the status bar, each command's update handler sets
// its item's enabled and checked state. The frame handles the bar toggles itself and prints on the view's
// behalf.
class CMainFrame : public QMainWindow, public CCmdTarget
{
public:
    // How often the toolbar and the lock indicators follow the program's state while nothing happens.
    static constexpr int IDLE_UPDATE_MS = 250;

    CMainFrame(CVekTrainerApp& app, CVekTrainerDoc& document);
    ~CMainFrame() override;

    CVekTrainerView& GetView() const { return *m_pView; }
    CViewHost& GetViewHost() const { return *m_pHost; }
    CViewContainer& GetViewContainer() const { return *m_pContainer; }
    CCmdRouter& GetRouter() { return m_router; }
    QToolBar& GetToolBar() const { return *m_pToolBar; }
    // The second toolbar: the Debug menu's commands and Reset.
    QToolBar& GetDebugToolBar() const { return *m_pDebugToolBar; }
    // The window's key that moves the keyboard between the panel and the built-in terminal, and its name.
    static constexpr const char* TERMINAL_FOCUS_KEY_NAME = "Strg+Umschalt+T";
    QAction& GetTerminalFocusAction() const { return *m_pTerminalFocusAction; }
    // The action of a command of the menu, toolbar or accelerators, or nullptr.
    QAction* GetAction(int id) const;
    // The drop-down menus, left to right.
    const std::vector<QMenu*>& GetMenus() const { return m_menus; }
    // The actions of the recent file list that the File menu shows now.
    const std::vector<QAction*>& GetRecentFileActions() const { return m_recentFileActions; }
    // The status bar panes: the prompt, and the indicators CAP, NUM, SCRL.
    QLabel& GetPromptPane() const { return *m_pPrompt; }
    QLabel* GetIndicatorPane(int id) const;
    // The pane left of the indicators that shows the processor's measured clock while the power is on.
    QLabel& GetClockPane() const { return *m_pClockPane; }
    // How often that pane measures the clock, and over how many of those intervals: a paced processor runs
    // in slices of a millisecond, so a longer span keeps that grain out of the figure.
    static constexpr int CLOCK_UPDATE_MS = 250;
    static constexpr std::size_t CLOCK_SPAN = 4;
    // Takes a sample of the processor's T-states and shows the clock over the last samples.
    void UpdateClockPane();

    // Runs a command as a menu choice does and then brings the items up to date.
    bool ExecuteCommand(int id);
    // Sets every item's state from its command's update handler, and the lock indicators.
    void UpdateCommandUI();
    // Shows the recent file list in the File menu, or the greyed place holder while it is empty.
    void UpdateRecentFileMenu();
    // "<document title> - VekTrainer".
    void UpdateFrameTitle();
    // Lays the window out while it is not shown (printing from the command line), so that the view has
    // its size.
    void LayOutHidden();

    // Commands.
    void OnViewToolbar();
    void OnUpdateViewToolbar(CCmdUI* pCmdUI);
    void OnViewStatusBar();
    void OnUpdateViewStatusBar(CCmdUI* pCmdUI);
    // The Debug menu's commands that belong to the window: the breakpoint at the dock's selected line (or
    // at PC while the processor stands still; otherwise a hint in the status bar), the dock itself, the
    // options and the stop notice from the processor.
    static constexpr const char* MESSAGE_BREAKPOINT_WHERE_RUNNING =
        "Erst anhalten oder im Debugger-Fenster eine Zeile wählen.";
    static constexpr const char* MESSAGE_BREAKPOINT_WHERE_OFF = "Erst im Debugger-Fenster eine Zeile wählen.";
    void OnDebugBreakpoint();
    void OnDebugWindow();
    void OnUpdateDebugWindow(CCmdUI* pCmdUI);
    void OnDebugStopOnInvalid();
    void OnUpdateDebugStopOnInvalid(CCmdUI* pCmdUI);
    void OnDebugTrace();
    void OnUpdateDebugTrace(CCmdUI* pCmdUI);
    void OnDebugStopped();
    void OnDebugTraceFailed();
    // Machine state files: saving needs the power on; loading switches it on first when it is off, and
    // loads once power-on's Reset has run. A file saved with other ROM images loads when the user says so.
    void OnDebugSaveState();
    void OnUpdateDebugSaveState(CCmdUI* pCmdUI);
    void OnDebugLoadState();
    void OnUpdateDebugLoadState(CCmdUI* pCmdUI);
    // Loads a state file as the Load command does once its file is chosen (a drop, the command line); a
    // file that cannot be read is reported and leaves the machine, and its power, as they were.
    void LoadStateFile(const std::string& path);
    static bool IsStateFile(const QString& path);
    void MakeRoomForDebugger();
    void FitDebuggerDock();
    CDebuggerDock& GetDebuggerDock() const { return *m_pDebuggerDock; }
    // Debug: the student's own program, loaded into the running machine from a HEX file or a source; loaded
    // again by the command, and on a change of its file while that option is on (on at first, remembered).
    static constexpr const char* PROGRAM_HINT = "Programme lädt Debug > Programm laden (Strg+L)";
    void OnDebugLoadProgram();
    void OnDebugReloadProgram();
    void OnUpdateDebugReloadProgram(CCmdUI* pCmdUI);
    void OnDebugReloadOnChange();
    void OnDebugLoadSymbols();
    void OnUpdateDebugReloadOnChange(CCmdUI* pCmdUI);
    // Extras: which assembler turns sources into programs; remembered.
    void OnExtrasAssembler();
    CProgramLoader& GetProgramLoader() const { return *m_pLoader; }
    CProgramMessagesDlg& GetProgramMessages() const { return *m_pProgramMessages; }
    // The program loaded last, or nullptr.
    const std::shared_ptr<const CProgram>& GetProgram() const { return m_pProgram; }
    // A document was opened: a HEX file or a source gets the hint where programs are loaded.
    void NoteOpenedDocument(const QString& path);
    // Extras: the keyboard as the keypad; remembered in the settings.
    void OnExtrasKeyboardKeypad();
    void OnUpdateExtrasKeyboardKeypad(CCmdUI* pCmdUI);
    // Extras: the terminal above the panel, on the serial line; on at first, remembered in the settings.
    void OnExtrasBuiltinTerminal();
    void OnUpdateExtrasBuiltinTerminal(CCmdUI* pCmdUI);
    // The terminal inside the window, or nullptr while it is off.
    CTerminalWidget* GetTerminalWidget() const { return m_pTerminal; }
    // Extras: the processor's clock; remembered in the settings, in effect at once.
    void OnExtrasSpeedUnlimited() { ChooseClock(0); }
    void OnExtrasSpeed1MHz() { ChooseClock(1'000'000); }
    void OnExtrasSpeed2MHz() { ChooseClock(2'000'000); }
    void OnExtrasSpeed4MHz() { ChooseClock(4'000'000); }
    void OnExtrasSpeedOther();
    void OnUpdateExtrasSpeed(CCmdUI* pCmdUI);
    // The clock remembered in the settings (0: unlimited, also for a setting that holds no valid clock).
    static uint32_t RememberedClock();
    void OnFilePrint();
    void OnFilePrintDirect();
    // Prints the panel, after the print dialog or on the standard printer; true once it was printed, false
    // when the user cancelled or printing failed (that is reported).
    bool PrintPanel(bool withDialog);
    // The part of the view that printing puts on the page.
    QRect PrintedRect() const;
    void OnFilePrintPreview();
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    // Gives the keyboard back to the panel when a closed menu has left it with the menu bar.
    void ReturnFocusToView();
    void AddMenuItems(QMenu* menu, std::span<const MenuItemResource> items);
    void ChooseClock(uint32_t hz);
    void CreateAccelerators();
    void CreateToolBar();
    void CreateDebugToolBar();
    void CreateStatusBar();
    void CreateDebuggerDock();
    void SaveDebuggerDock();
    void CreateProgramLoader();
    // A load has finished: its bytes go into the machine, or its failure is shown.
    void OnProgramLoaded(std::shared_ptr<const CProgram> program, bool reload);
    void OnProgramVanished(const QString& path);
    // The window's size, place, maximised state, bars and dock as the last run left them; false when there
    // is nothing to restore. A place off the screen is moved onto it.
    bool RestoreWindowLayout();
    void SaveWindowLayout();
    void KeepOnScreen();
    // A client area that fits the screen: of the panel's proportions, or with the terminal as wide and
    // higher; room for the debugger beside it when it is shown.
    void OpenAtDefaultSize();
    // Shows in the status bar where and why the processor stands still, while it does.
    void UpdateDebugStatus();
    // Brings the dock up to date while it is shown.
    void RefreshDebugger();
    // The debug toolbar's tooltips and the pause button's picture, after the commands' update handlers.
    void UpdateDebugToolBar();
    QAction* ActionFor(int id, const QString& text);
    void UpdateAction(QAction* action, int id);
    void UpdateIndicators();
    void ShowBuiltinTerminal(bool show);
    // Gives the view the container's whole area and has it lay the panel out afresh.
    void LayOutView();

    CVekTrainerApp& m_app;
    CVekTrainerDoc& m_document;
    std::unique_ptr<CVekTrainerView> m_pView;
    CViewContainer* m_pContainer = nullptr;
    CViewHost* m_pHost = nullptr;
    CCmdRouter m_router;
    CMessageBoxReporter m_reporter;

    std::map<int, QAction*> m_actions;
    std::vector<QMenu*> m_menus;
    QMenu* m_pFileMenu = nullptr;
    QAction* m_pRecentPlaceholder = nullptr;
    std::vector<QAction*> m_recentFileActions;
    QToolBar* m_pToolBar = nullptr;
    QToolBar* m_pDebugToolBar = nullptr;
    std::vector<int> m_debugToolBarIds;
    // The pause button's pictures while the processor runs and while it stands.
    QIcon m_pauseIcon;
    QIcon m_continueIcon;
    QAction* m_pTerminalFocusAction = nullptr;
    QLabel* m_pPrompt = nullptr;
    std::map<int, QLabel*> m_indicators;
    QTimer* m_pIdleTimer = nullptr;
    CTerminalWidget* m_pTerminal = nullptr;
    QLabel* m_pClockPane = nullptr;
    QTimer* m_pClockTimer = nullptr;
    // The clock pane's last samples, oldest first, taken while the power has been on.
    struct ClockSample
    {
        std::chrono::steady_clock::time_point time;
        uint32_t tstates;
    };
    std::deque<ClockSample> m_clockSamples;
    CDebuggerDock* m_pDebuggerDock = nullptr;
    QMetaObject::Connection m_historyConnection;
    bool m_bShowingDebugStatus = false;
    CProgramLoader* m_pLoader = nullptr;
    CProgramMessagesDlg* m_pProgramMessages = nullptr;
    std::shared_ptr<const CProgram> m_pProgram;
    // The state file to load once the Reset that power-on has posted has run; empty for none.
    std::string m_pendingStatePath;
    void LoadStateNow(const std::string& path);
};
