// The debugger window: registers, listing, memory and stack of the trainer, docked beside the panel.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDockWidget>

#include "machine/trainer_doc.h"

class CMemoryModel;
class CProgramSymbols;
struct CProgram;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableView;
class QTabWidget;
class QTableWidget;
class QTimer;

// Shows a snapshot of the machine (CVekTrainerDoc::TakeDebugSnapshot). While the processor runs it takes
// one at most every REFRESH_MS, and only while it is shown; while the processor is paused the frame asks
// for one after each command and each stop, so the window shows the exact state. Registers and RAM are
// editable while paused; a wrong entry is refused with a message and changes nothing.
class CDebuggerDock : public QDockWidget
{
public:
    static constexpr int REFRESH_MS = 100;
    static constexpr int LISTING_LINES = 24;
    static constexpr int LINES_BEFORE_PC = 4;
    static constexpr int STACK_WORDS = 16;

    CDebuggerDock(CVekTrainerDoc& doc, QWidget* parent = nullptr);
    ~CDebuggerDock() override;

    // Takes the machine's state and shows it.
    void Refresh();
    // The processor has stopped: the listing follows PC again, and the memory marks what changed since the
    // stop before.
    void OnStopped();
    // Told of the power's state after every command, also while hidden: a power-on that the dock has not
    // seen yet is taken in, so that the marks start from the memory it loaded.
    void NotePower(bool on);
    // The address of the listing's selected line, if one is selected.
    std::optional<uint16_t> SelectedAddress() const;
    // Shows the listing from an address, or the memory row that holds it.
    void GoToListing(uint16_t address);
    void GoToMemory(uint16_t address);
    // The student's program loaded last: its labels name addresses in the listing and are taken wherever an
    // address is typed; its source, where the assembler lists the lines, shows in the "Quelltext" tab.
    void SetProgram(std::shared_ptr<const CProgram> program);
    // An address as typed: a label of the program (also "name+N"), or hexadecimal.
    std::optional<uint16_t> ResolveAddress(const QString& text) const;
    // Called after the dock itself changed the machine (an edit, a breakpoint), for the menus and status bar.
    void SetChangeObserver(std::function<void()> observer) { m_changeObserver = std::move(observer); }

    const CDebugSnapshot& Snapshot() const { return *m_pSnapshot; }
    int RefreshCount() const { return m_nRefreshes; }
    QLineEdit* RegisterEdit(DebugRegister reg) const { return m_registerEdits[static_cast<int>(reg)]; }
    QTableWidget* Listing() const { return m_pListing; }
    QTableView* MemoryView() const { return m_pMemoryView; }
    CMemoryModel* MemoryModel() const { return m_pMemoryModel; }
    // Whether the memory view marks the byte as changed since the stop before.
    bool IsMarked(uint16_t address) const;
    QListWidget* StackList() const { return m_pStack; }
    QLabel* StateLabel() const { return m_pState; }
    QLabel* FlagsLabel() const { return m_pFlags; }
    QLabel* MessageLabel() const { return m_pMessage; }
    QLineEdit* ListingAddressEdit() const { return m_pListingAddress; }
    QLineEdit* MemoryAddressEdit() const { return m_pMemoryAddress; }
    QLineEdit* BreakpointEdit() const { return m_pBreakpointEdit; }
    QTabWidget* CodeTabs() const { return m_pCodeTabs; }
    QTableWidget* Source() const { return m_pSource; }
    // The source's line of PC (counted from 1), 0 while PC lies on none of its lines.
    long SourcePcLine() const { return m_nSourcePcRow + 1; }
    // The listing's lines that name a label rather than show an instruction.
    bool IsLabelLine(int row) const { return m_listingIsLabel[row]; }
    // The instruction history: its depth and position, how many instructions back to go, and the jump.
    QLabel* HistoryLabel() const { return m_pHistory; }
    QSpinBox* HistoryBackBox() const { return m_pHistoryBack; }
    QPushButton* HistoryJumpButton() const { return m_pHistoryJump; }

    // Shows a refusal or clears it (empty text).
    void ShowMessage(const QString& text);

private:
    QWidget* CreateRegisters();
    QWidget* CreateListing();
    QWidget* CreateMemory();
    QWidget* CreateSource();
    void ShowSource(bool running);
    void OnSourceClicked(int row, int column);
    void OnBreakpointEntered();
    QWidget* CreateHistory();
    void ShowHistory();
    // Takes a snapshot and shows it; `running` for the timer's snapshots of a running processor.
    void Show(bool running);
    void ShowRegisters();
    void ShowListing();
    // Scrolls PC's line to the middle of the listing while the listing follows PC.
    void ScrollToPc();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowStack();
    void OnRegisterEdited(DebugRegister reg);
    void OnListingClicked(int row, int column);
    void OnGoTo(QLineEdit* edit, bool listing);
    void OnMemoryEditRefused(uint16_t address, bool typed);
    void Changed();
    bool Editable() const;

    CVekTrainerDoc& m_doc;
    std::unique_ptr<CDebugSnapshot> m_pSnapshot;
    std::function<void()> m_changeObserver;
    QTimer* m_pTimer = nullptr;
    int m_nRefreshes = 0;

    bool m_bFollowPc = true;
    uint16_t m_nListingStart = 0;
    std::array<uint16_t, LISTING_LINES> m_listingAddresses{};
    std::array<bool, LISTING_LINES> m_listingIsLabel{};
    int m_nPcRow = -1;       // the listing's line of PC, -1 while PC is not in it
    bool m_bPowered = false; // the power as the dock last saw it

    QLabel* m_pState = nullptr;
    std::array<QLineEdit*, DEBUG_REGISTER_COUNT> m_registerEdits{};
    QLabel* m_pFlags = nullptr;
    QLabel* m_pCounters = nullptr;
    QLabel* m_pMessage = nullptr;
    QTableWidget* m_pListing = nullptr;
    QLineEdit* m_pListingAddress = nullptr;
    QTableView* m_pMemoryView = nullptr;
    CMemoryModel* m_pMemoryModel = nullptr;
    QLineEdit* m_pMemoryAddress = nullptr;
    QListWidget* m_pStack = nullptr;
    QLineEdit* m_pBreakpointEdit = nullptr;

    std::shared_ptr<const CProgram> m_pProgram;
    std::unique_ptr<CProgramSymbols> m_pSymbols;
    QTabWidget* m_pCodeTabs = nullptr;
    QTableWidget* m_pSource = nullptr;
    std::size_t m_nSourceFile = 0;                          // the shown file among the source map's files
    std::vector<std::optional<uint16_t>> m_sourceAddresses; // each shown line's first address
    int m_nSourcePcRow = -1;
    QLabel* m_pHistory = nullptr;
    QSpinBox* m_pHistoryBack = nullptr;
    QPushButton* m_pHistoryJump = nullptr;
};

// Parses a hex entry of at most `digits` digits (blanks around it allowed); nothing for anything else.
std::optional<unsigned> ParseHexEntry(const QString& text, int digits);
