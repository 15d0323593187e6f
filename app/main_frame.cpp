// The main window: menu, toolbar and status bar from the resources, the front panel view, printing.
#include "app/main_frame.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/app_icons.h"
#include "app/debugger_dock.h"
#include "app/lock_keys.h"
#include "app/program_dialogs.h"
#include "app/program_loader.h"
#include "app/resource.h"
#include "app/resources.h"
#include "app/speed_dlg.h"
#include "app/terminal_widget.h"
#include "app/toolbar_bitmap.h"
#include "app/vektrainer_app.h"
#include "machine/machine_state.h"
#include "machine/pacer.h"
#include "machine/trainer_doc.h"
#include "panel/panel_colors.h"
#include "panel/trainer_view.h"
#include "platform/error_report.h"
#include "platform/qt/view_host.h"
#include "platform/qt/view_print.h"
#include "toolchain/program.h"
#include "toolchain/symbol_table.h"

namespace
{

constexpr std::array<CCmdEntry<CMainFrame>, 25> COMMAND_TABLE = {{
    {ID_DEBUG_LOAD_PROGRAM, &CMainFrame::OnDebugLoadProgram, nullptr},
    {ID_DEBUG_RELOAD_PROGRAM, &CMainFrame::OnDebugReloadProgram, &CMainFrame::OnUpdateDebugReloadProgram},
    {ID_DEBUG_RELOAD_ON_CHANGE, &CMainFrame::OnDebugReloadOnChange, &CMainFrame::OnUpdateDebugReloadOnChange},
    {ID_DEBUG_LOAD_SYMBOLS, &CMainFrame::OnDebugLoadSymbols, nullptr},
    {ID_EXTRAS_ASSEMBLER, &CMainFrame::OnExtrasAssembler, nullptr},
    {ID_DEBUG_BREAKPOINT, &CMainFrame::OnDebugBreakpoint, nullptr},
    {ID_DEBUG_WINDOW, &CMainFrame::OnDebugWindow, &CMainFrame::OnUpdateDebugWindow},
    {ID_DEBUG_STOP_ON_INVALID, &CMainFrame::OnDebugStopOnInvalid, &CMainFrame::OnUpdateDebugStopOnInvalid},
    {ID_DEBUG_TRACE, &CMainFrame::OnDebugTrace, &CMainFrame::OnUpdateDebugTrace},
    {ID_DEBUG_STOPPED, &CMainFrame::OnDebugStopped, nullptr},
    {ID_DEBUG_TRACE_FAILED, &CMainFrame::OnDebugTraceFailed, nullptr},
    {ID_DEBUG_SAVE_STATE, &CMainFrame::OnDebugSaveState, &CMainFrame::OnUpdateDebugSaveState},
    {ID_DEBUG_LOAD_STATE, &CMainFrame::OnDebugLoadState, &CMainFrame::OnUpdateDebugLoadState},
    {ID_EXTRAS_SPEED_UNLIMITED, &CMainFrame::OnExtrasSpeedUnlimited, &CMainFrame::OnUpdateExtrasSpeed},
    {ID_EXTRAS_SPEED_1MHZ, &CMainFrame::OnExtrasSpeed1MHz, &CMainFrame::OnUpdateExtrasSpeed},
    {ID_EXTRAS_SPEED_2MHZ, &CMainFrame::OnExtrasSpeed2MHz, &CMainFrame::OnUpdateExtrasSpeed},
    {ID_EXTRAS_SPEED_4MHZ, &CMainFrame::OnExtrasSpeed4MHz, &CMainFrame::OnUpdateExtrasSpeed},
    {ID_EXTRAS_SPEED_OTHER, &CMainFrame::OnExtrasSpeedOther, &CMainFrame::OnUpdateExtrasSpeed},
    {ID_EXTRAS_KEYBOARD_KEYPAD, &CMainFrame::OnExtrasKeyboardKeypad,
     &CMainFrame::OnUpdateExtrasKeyboardKeypad},
    {ID_EXTRAS_BUILTIN_TERMINAL, &CMainFrame::OnExtrasBuiltinTerminal,
     &CMainFrame::OnUpdateExtrasBuiltinTerminal},
    {ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolbar, &CMainFrame::OnUpdateViewToolbar},
    {ID_VIEW_STATUS_BAR, &CMainFrame::OnViewStatusBar, &CMainFrame::OnUpdateViewStatusBar},
    {ID_FILE_PRINT, &CMainFrame::OnFilePrint, nullptr},
    {ID_FILE_PRINT_DIRECT, &CMainFrame::OnFilePrintDirect, nullptr},
    {ID_FILE_PRINT_PREVIEW, &CMainFrame::OnFilePrintPreview, nullptr},
}};

// The client area the window opens with, before the screen's size is taken into account: the panel's 3:2,
// and with the terminal above the panel room for its 24 lines.
constexpr QSize DEFAULT_CLIENT_SIZE(900, 600);
constexpr QSize DEFAULT_TERMINAL_CLIENT_SIZE(900, 720);
// The height the window grows to when the debugger is docked, so that its listing and memory show lines.
constexpr int DEBUGGER_WINDOW_HEIGHT = 860;

// The settings of the Extras menu's options.
constexpr const char* SETTING_KEYBOARD_KEYPAD = "extras/keyboardDrivesKeypad";
constexpr const char* SETTING_BUILTIN_TERMINAL = "extras/builtInTerminal";
constexpr const char* SETTING_CLOCK_HZ = "extras/clockHz";

// The clock of each fixed choice of the speed submenu.
struct ClockChoice
{
    int id;
    uint32_t hz;
};
constexpr std::array<ClockChoice, 4> CLOCK_CHOICES = {{
    {ID_EXTRAS_SPEED_UNLIMITED, 0},
    {ID_EXTRAS_SPEED_1MHZ, 1'000'000},
    {ID_EXTRAS_SPEED_2MHZ, 2'000'000},
    {ID_EXTRAS_SPEED_4MHZ, 4'000'000},
}};
// The debugger's: its dock (shown, side, floating, geometry) and the stop on invalid opcodes.
constexpr const char* SETTING_DEBUGGER_VISIBLE = "debugger/visible";
constexpr const char* SETTING_DEBUGGER_AREA = "debugger/area";
constexpr const char* SETTING_DEBUGGER_FLOATING = "debugger/floating";
constexpr const char* SETTING_DEBUGGER_GEOMETRY = "debugger/geometry";
constexpr const char* SETTING_STOP_ON_INVALID = "debugger/stopOnInvalidOpcode";
// The student's program: reloading on a change of its file, the assembler of sources and the command it
// ran last, the folder the file dialog opens in.
constexpr const char* SETTING_RELOAD_ON_CHANGE = "program/reloadOnChange";
constexpr const char* SETTING_ASSEMBLER = "program/assembler";
constexpr const char* SETTING_LAST_COMMAND = "program/lastCommand";
constexpr const char* SETTING_PROGRAM_FOLDER = "program/folder";
// The window's size, place and maximised state, and its bars and dock.
constexpr const char* SETTING_WINDOW_GEOMETRY = "window/geometry";
constexpr const char* SETTING_WINDOW_STATE = "window/state";

// The picture of each debug toolbar button that has one of its own.
struct DebugButton
{
    int id;
    DebugPicture picture;
};
constexpr std::array<DebugButton, 6> DEBUG_BUTTONS = {{
    {ID_DEBUG_PAUSE, DebugPicture::Pause},
    {ID_DEBUG_STEP_BACK, DebugPicture::StepBack},
    {ID_DEBUG_STEP, DebugPicture::Step},
    {ID_DEBUG_STEP_OVER, DebugPicture::StepOver},
    {ID_DEBUG_STEP_OUT, DebugPicture::StepOut},
    {ID_DEBUG_BREAKPOINT, DebugPicture::Breakpoint},
}};

// A debug toolbar button's tooltip: the command as its menu item names it, and the item's key.
QString DebugToolTip(const QAction& action)
{
    const QString text = action.text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    QString name = tab < 0 ? text : text.left(tab);
    name.remove(QLatin1Char('&'));
    if (tab < 0)
        return QStringLiteral("%1 (ohne Tastenkürzel)").arg(name);
    return QStringLiteral("%1 (%2)").arg(name, text.mid(tab + 1));
}

QSettings ProgramSettings()
{
    return QSettings(QString::fromLatin1(CVekTrainerApp::REGISTRY_KEY), CVekTrainerApp::AppTitle());
}

// The property that marks the items the resources show greyed whatever their command says.
constexpr const char* GREYED = "vekGreyed";
// The two texts of an item whose text follows its command's check (MenuItemResource::checkedText).
constexpr const char* TOGGLE_TEXTS = "vekToggleTexts";

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

std::optional<LockKey> LockKeyOf(int indicator)
{
    switch (indicator)
    {
    case ID_INDICATOR_CAPS: return LockKey::Caps;
    case ID_INDICATOR_NUM: return LockKey::Num;
    case ID_INDICATOR_SCRL: return LockKey::Scroll;
    default: return std::nullopt;
    }
}

} // namespace

CMainFrame::CMainFrame(CVekTrainerApp& app, CVekTrainerDoc& document)
    : m_app(app), m_document(document), m_pView(std::make_unique<CVekTrainerView>()),
      m_reporter(app.GetDialogs(), CVekTrainerApp::AppTitle())
{
    setWindowIcon(ApplicationIcon());
    m_reporter.SetParent(this);

    // The view's window is a child whose size only this program sets: the container gives it the full
    // client area, and the view's own aspect correction then shrinks it within.
    m_pContainer = new CViewContainer(this);
    m_pHost = new CViewHost(m_pView.get());
    m_pContainer->SetViewHost(m_pHost);
    setCentralWidget(m_pContainer);
    // The panel has the keyboard from the start, so that typing never reaches the menu bar.
    m_pHost->setFocus(Qt::OtherFocusReason);

    document.AddView(m_pView.get());
    m_router.SetView(m_pView.get());
    m_router.SetDocument(&document);
    m_router.SetFrame(this);
    m_router.SetApp(&app);
    m_router.SetErrorReporter(&m_reporter);
    m_pHost->SetCommandRouter(&m_router);
    m_pHost->SetCommandObserver([this](int id) {
        // The Reset that power-on posts starts the processor: the dock shows it from then on.
        if (id == ID_CONTROL_RESET)
        {
            RefreshDebugger();
            if (!m_pendingStatePath.empty())
                LoadStateNow(std::exchange(m_pendingStatePath, std::string()));
        }
        UpdateCommandUI();
    });
    // Power-on posts its Reset here; it travels the same route as every other command.
    document.SetMainWnd(m_pHost);

    m_pView->SetKeyboardDrivesKeypad(ProgramSettings().value(SETTING_KEYBOARD_KEYPAD, false).toBool());
    // One key moves the keyboard to the built-in terminal and back to the panel; Ctrl+Shift is the
    // terminal's own modifier pair (copy, paste), and no command, menu or keypad key uses this one.
    m_pTerminalFocusAction = new QAction(this);
    m_pTerminalFocusAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    m_pTerminalFocusAction->setEnabled(false);
    connect(m_pTerminalFocusAction, &QAction::triggered, this, [this] {
        if (!m_pTerminal)
            return;
        if (m_pTerminal->hasFocus())
            m_pHost->setFocus(Qt::ShortcutFocusReason);
        else
            m_pTerminal->setFocus(Qt::ShortcutFocusReason);
    });
    addAction(m_pTerminalFocusAction);
    ShowBuiltinTerminal(ProgramSettings().value(SETTING_BUILTIN_TERMINAL, true).toBool());
    m_document.SetClockFrequency(RememberedClock());

    CreateMenus();
    CreateAccelerators();
    CreateToolBar();
    CreateDebugToolBar();
    CreateStatusBar();
    CreateDebuggerDock();
    CreateProgramLoader();
    setAcceptDrops(true);

    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(IDLE_UPDATE_MS);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
    m_pIdleTimer->start();
    m_pClockTimer = new QTimer(this);
    m_pClockTimer->setInterval(CLOCK_UPDATE_MS);
    connect(m_pClockTimer, &QTimer::timeout, this, [this] { UpdateClockPane(); });
    m_pClockTimer->start();

    if (!RestoreWindowLayout())
        OpenAtDefaultSize();

    UpdateRecentFileMenu();
    UpdateFrameTitle();
    UpdateCommandUI();
}

CMainFrame::~CMainFrame()
{
    disconnect(m_historyConnection);
    m_pIdleTimer->stop();
    // A load still running ends before the machine it would go into.
    delete m_pLoader;
    m_pLoader = nullptr;
    ShowBuiltinTerminal(false);
    m_pClockTimer->stop();
    m_document.SetMainWnd(nullptr);
    // The window goes before the view it shows; the view then leaves the document.
    delete m_pContainer;
    m_pContainer = nullptr;
    m_pHost = nullptr;
    m_pView.reset();
}

QAction* CMainFrame::GetAction(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QLabel* CMainFrame::GetIndicatorPane(int id) const
{
    const auto it = m_indicators.find(id);
    return it == m_indicators.end() ? nullptr : it->second;
}

QAction* CMainFrame::ActionFor(int id, const QString& text)
{
    if (QAction* existing = GetAction(id))
        return existing;
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setStatusTip(QString::fromStdString(CommandPrompt(id)));
    action->setToolTip(QString::fromStdString(CommandTooltip(id)));
    action->setIconVisibleInMenu(false);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    // Accelerators work whether or not the menu bar or the toolbar shows the action.
    addAction(action);
    m_actions.emplace(id, action);
    return action;
}

void CMainFrame::CreateMenus()
{
    for (const MenuResource& resource : MainMenu())
    {
        QMenu* menu = menuBar()->addMenu(Utf8(resource.title));
        m_menus.push_back(menu);
        AddMenuItems(menu, resource.items);
    }
}

void CMainFrame::AddMenuItems(QMenu* menu, std::span<const MenuItemResource> items)
{
    QActionGroup* radioGroup = nullptr;
    for (const MenuItemResource& item : items)
    {
        if (!item.submenu.empty())
        {
            QMenu* submenu = menu->addMenu(Utf8(item.text));
            submenu->menuAction()->setData(item.id);
            AddMenuItems(submenu, item.submenu);
            continue;
        }
        if (item.id == ID_SEPARATOR)
        {
            menu->addSeparator();
            continue;
        }
        if (item.id == ID_FILE_MRU_FILE1)
        {
            // The place of the recent file list: this greyed item while the list is empty.
            m_pFileMenu = menu;
            m_pRecentPlaceholder = menu->addAction(Utf8(item.text));
            m_pRecentPlaceholder->setData(item.id);
            m_pRecentPlaceholder->setEnabled(false);
            m_pRecentPlaceholder->setProperty(GREYED, true);
            continue;
        }
        QAction* action = ActionFor(item.id, Utf8(item.text));
        if (item.greyed)
        {
            action->setEnabled(false);
            action->setProperty(GREYED, true);
        }
        if (item.checkedText)
            action->setProperty(TOGGLE_TEXTS, QStringList{Utf8(item.text), Utf8(item.checkedText)});
        if (item.radio)
        {
            // The group only makes the style draw a radio mark; which item is checked stays the update
            // handlers' say.
            if (!radioGroup)
                radioGroup = new QActionGroup(menu);
            radioGroup->addAction(action);
        }
        menu->addAction(action);
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        if (menu == m_pFileMenu)
            UpdateRecentFileMenu();
        UpdateCommandUI();
    });
    // Once the menu has closed (and no other one opened instead), a menu bar left with the keyboard
    // would open menus on plain letters: the keyboard goes back to the panel.
    connect(menu, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { ReturnFocusToView(); }); });
}

void CMainFrame::ReturnFocusToView()
{
    if (QApplication::activePopupWidget() != nullptr || m_pHost == nullptr)
        return;
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus == menuBar())
        m_pHost->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::CreateAccelerators()
{
    for (const AcceleratorResource& accelerator : MainAccelerators())
    {
        // Commands without a menu item (the pane switches) get an action of their own on the window.
        QAction* action = ActionFor(accelerator.id, QString());
        QList<QKeySequence> keys = action->shortcuts();
        keys.append(QKeySequence(accelerator.key));
        action->setShortcuts(keys);
    }
}

void CMainFrame::CreateToolBar()
{
    m_pToolBar = new QToolBar(QStringLiteral("Symbolleiste"), this);
    m_pToolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_pToolBar->setIconSize(QSize(TOOLBAR_BUTTON_WIDTH, TOOLBAR_BUTTON_HEIGHT));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pToolBar->setMovable(true);
    m_pToolBar->setFloatable(true);
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);

    const QImage bitmap = ToolbarBitmap();
    int picture = 0;
    for (int id : MainToolbar())
    {
        if (id == ID_SEPARATOR)
        {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* action = ActionFor(id, QString());
        action->setIcon(QIcon(QPixmap::fromImage(ToolbarPicture(bitmap, picture++))));
        m_pToolBar->addAction(action);
        // A prompt without a second line gives its button no tooltip (Qt would show the item's text).
        if (CommandTooltip(id).empty())
            if (QWidget* button = m_pToolBar->widgetForAction(action))
                button->installEventFilter(this);
    }
}

void CMainFrame::CreateDebugToolBar()
{
    m_pDebugToolBar = new QToolBar(QStringLiteral("Debug-Symbolleiste"), this);
    m_pDebugToolBar->setObjectName(QStringLiteral("debugToolBar"));
    m_pDebugToolBar->setIconSize(QSize(TOOLBAR_BUTTON_WIDTH, TOOLBAR_BUTTON_HEIGHT));
    m_pDebugToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pDebugToolBar->setMovable(true);
    m_pDebugToolBar->setFloatable(true);
    m_pDebugToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_pDebugToolBar);

    const QImage bitmap = DebugToolbarBitmap();
    m_pauseIcon = QIcon(QPixmap::fromImage(DebugToolbarPicture(bitmap, DebugPicture::Pause)));
    m_continueIcon = QIcon(QPixmap::fromImage(DebugToolbarPicture(bitmap, DebugPicture::Continue)));
    for (int id : DebugToolbar())
    {
        if (id == ID_SEPARATOR)
        {
            m_pDebugToolBar->addSeparator();
            continue;
        }
        // The same actions as the menus': the buttons are greyed, and named, as the items are.
        QAction* action = ActionFor(id, QString());
        const auto own = std::find_if(DEBUG_BUTTONS.begin(), DEBUG_BUTTONS.end(),
                                      [id](const DebugButton& button) { return button.id == id; });
        if (own != DEBUG_BUTTONS.end())
            action->setIcon(QIcon(QPixmap::fromImage(DebugToolbarPicture(bitmap, own->picture))));
        m_pDebugToolBar->addAction(action);
        m_debugToolBarIds.push_back(id);
    }
    UpdateDebugToolBar();
}

void CMainFrame::UpdateDebugToolBar()
{
    for (int id : m_debugToolBarIds)
    {
        QAction* action = GetAction(id);
        const QString tip = DebugToolTip(*action);
        if (action->toolTip() != tip)
            action->setToolTip(tip);
    }
    // Pause shows what it does next: stop a running processor, or let a stopped one go on.
    QAction* pause = GetAction(ID_DEBUG_PAUSE);
    const QIcon& icon = m_document.IsPowerOn() && m_document.IsDebugPaused() ? m_continueIcon : m_pauseIcon;
    if (pause->icon().cacheKey() != icon.cacheKey())
        pause->setIcon(icon);
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    m_pPrompt = new QLabel(Utf8(LoadResourceString(AFX_IDS_IDLEMESSAGE)), bar);
    bar->addWidget(m_pPrompt, 1);
    for (int id : StatusBarPanes())
    {
        if (id == ID_SEPARATOR)
            continue;
        const QString text = Utf8(LoadResourceString(id));
        auto* pane = new QLabel(text, bar);
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) +
                              2 * pane->fontMetrics().averageCharWidth());
        bar->addPermanentWidget(pane);
        if (id == ID_INDICATOR_CLOCK)
        {
            // The resource text only sizes the pane: it stays empty until the clock is measured.
            pane->clear();
            m_pClockPane = pane;
            continue;
        }
        m_indicators.emplace(id, pane);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::ExecuteCommand(int id)
{
    // A refusal or a notice from before is about what the user did then: the next action ends it.
    statusBar()->clearMessage();
    if (m_pDebuggerDock)
        m_pDebuggerDock->ShowMessage(QString());
    const bool ran = m_router.ExecuteCommand(id);
    if (ran)
        RefreshDebugger();
    UpdateCommandUI();
    return ran;
}

void CMainFrame::UpdateAction(QAction* action, int id)
{
    if (action->property(GREYED).toBool())
        return;
    const CCmdUI ui = m_router.UpdateCommand(id);
    action->setEnabled(ui.m_bEnabled);
    // Only a command whose handler checks it shows a check mark; the others stay plain items and buttons.
    if (ui.m_pText)
        action->setText(Utf8(ui.m_pText));
    const QStringList texts = action->property(TOGGLE_TEXTS).toStringList();
    if (texts.size() == 2)
        action->setText(texts[ui.m_nCheck != 0 ? 1 : 0]);
    else if (ui.m_nCheck != 0)
    {
        action->setCheckable(true);
        action->setChecked(true);
    }
    else if (action->isCheckable())
    {
        action->setChecked(false);
        action->setCheckable(false);
    }
}

void CMainFrame::UpdateCommandUI()
{
    for (const auto& [id, action] : m_actions)
        UpdateAction(action, id);
    for (QAction* action : m_recentFileActions)
        UpdateAction(action, action->data().toInt());
    if (m_pDebugToolBar)
        UpdateDebugToolBar();
    UpdateIndicators();
    if (m_pDebuggerDock)
        m_pDebuggerDock->NotePower(m_document.IsPowerOn());
    UpdateDebugStatus();
}

void CMainFrame::UpdateIndicators()
{
    for (const auto& [id, pane] : m_indicators)
    {
        const QString text = Utf8(LoadResourceString(id));
        const std::optional<bool> on = LockKeyOf(id) ? QueryLockKey(*LockKeyOf(id)) : std::nullopt;
        // A lock that is off leaves its pane empty; one the window system does not report shows greyed.
        pane->setEnabled(on.has_value());
        pane->setText(!on || *on ? text : QString());
    }
}

void CMainFrame::UpdateClockPane()
{
    // What the processor does when it has no clock to show: nothing with the power off or paused, waiting
    // in HALT. The measurement starts afresh once it runs again.
    if (!m_document.IsPowerOn())
    {
        m_clockSamples.clear();
        m_pClockPane->setText(QStringLiteral("Aus"));
        return;
    }
    if (m_document.IsDebugPaused())
    {
        m_clockSamples.clear();
        m_pClockPane->setText(QStringLiteral("Angehalten"));
        return;
    }
    const CProcessorHost::CSample sample = m_document.SampleProcessor();
    if (sample.halted)
    {
        m_clockSamples.clear();
        m_pClockPane->setText(QStringLiteral("HALT"));
        return;
    }
    m_clockSamples.push_back({std::chrono::steady_clock::now(), sample.tStates});
    if (m_clockSamples.size() > CLOCK_SPAN + 1)
        m_clockSamples.pop_front();
    const ClockSample& first = m_clockSamples.front();
    const ClockSample& last = m_clockSamples.back();
    if (last.time <= first.time)
        return;
    // The count wraps: the difference of two samples is right while they lie less than 2^32 T-states
    // apart (over a minute even at 50 MHz).
    const double seconds = std::chrono::duration<double>(last.time - first.time).count();
    m_pClockPane->setText(QString::fromStdString(FormatFrequency((last.tstates - first.tstates) / seconds)));
}

void CMainFrame::UpdateRecentFileMenu()
{
    if (!m_pFileMenu)
        return;
    for (QAction* action : m_recentFileActions)
    {
        m_pFileMenu->removeAction(action);
        delete action;
    }
    m_recentFileActions.clear();

    const CRecentFileList& files = m_app.GetRecentFiles();
    m_pRecentPlaceholder->setVisible(files.GetSize() == 0);
    for (int i = 0; i < files.GetSize(); ++i)
    {
        const int id = ID_FILE_MRU_FILE1 + i;
        auto* action = new QAction(files.MenuText(i, QDir::currentPath()), this);
        action->setData(id);
        action->setStatusTip(QString::fromStdString(CommandPrompt(id)));
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        m_pFileMenu->insertAction(m_pRecentPlaceholder, action);
        m_recentFileActions.push_back(action);
    }
}

void CMainFrame::UpdateFrameTitle()
{
    setWindowTitle(m_app.DocumentTitle() + QStringLiteral(" - ") + CVekTrainerApp::AppTitle());
}

bool CMainFrame::OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui)
{
    return DispatchCmdTable<CMainFrame>(this, COMMAND_TABLE, id, msg, ui) ||
           CCmdTarget::OnCmdMsg(id, msg, ui);
}

void CMainFrame::OnViewToolbar()
{
    m_pToolBar->setHidden(!m_pToolBar->isHidden());
}

void CMainFrame::OnUpdateViewToolbar(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_pToolBar->isHidden() ? 0 : 1);
}

void CMainFrame::OnViewStatusBar()
{
    statusBar()->setHidden(!statusBar()->isHidden());
}

void CMainFrame::OnUpdateViewStatusBar(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(statusBar()->isHidden() ? 0 : 1);
}

void CMainFrame::CreateDebuggerDock()
{
    QSettings settings = ProgramSettings();
    m_document.SetStopOnInvalid(settings.value(SETTING_STOP_ON_INVALID, false).toBool());
    m_pDebuggerDock = new CDebuggerDock(m_document, this);
    m_pDebuggerDock->SetChangeObserver([this] { UpdateCommandUI(); });
    const int area = settings.value(SETTING_DEBUGGER_AREA, int(Qt::RightDockWidgetArea)).toInt();
    addDockWidget(area == Qt::LeftDockWidgetArea ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea,
                  m_pDebuggerDock);
    if (settings.value(SETTING_DEBUGGER_FLOATING, false).toBool())
    {
        m_pDebuggerDock->setFloating(true);
        m_pDebuggerDock->restoreGeometry(settings.value(SETTING_DEBUGGER_GEOMETRY).toByteArray());
    }
    m_pDebuggerDock->setVisible(settings.value(SETTING_DEBUGGER_VISIBLE, false).toBool());
    // The instruction history is recorded exactly while the dock is open (a minimised window keeps it).
    m_historyConnection = connect(m_pDebuggerDock, &QDockWidget::visibilityChanged, this, [this] {
        m_document.SetHistoryRecording(!m_pDebuggerDock->isHidden());
        UpdateCommandUI();
    });
    m_document.SetHistoryRecording(!m_pDebuggerDock->isHidden());
}

void CMainFrame::SaveDebuggerDock()
{
    QSettings settings = ProgramSettings();
    settings.setValue(SETTING_DEBUGGER_VISIBLE, !m_pDebuggerDock->isHidden());
    settings.setValue(SETTING_DEBUGGER_AREA, int(dockWidgetArea(m_pDebuggerDock)));
    settings.setValue(SETTING_DEBUGGER_FLOATING, m_pDebuggerDock->isFloating());
    settings.setValue(SETTING_DEBUGGER_GEOMETRY, m_pDebuggerDock->saveGeometry());
}

void CMainFrame::RefreshDebugger()
{
    if (m_pDebuggerDock && m_pDebuggerDock->isVisible())
        m_pDebuggerDock->Refresh();
}

void CMainFrame::UpdateDebugStatus()
{
    if (!m_pPrompt)
        return;
    if (m_document.IsPowerOn() && m_document.IsDebugPaused())
    {
        const QString address =
            QStringLiteral("%1").arg(m_document.GetDebugStopAddress(), 4, 16, QLatin1Char('0')).toUpper();
        m_pPrompt->setText(QStringLiteral("Angehalten bei %1 (%2)")
                               .arg(address, Utf8(DebugStopText(m_document.GetDebugStopReason()))));
        if (!m_bShowingDebugStatus)
            UpdateClockPane();
        m_bShowingDebugStatus = true;
    }
    else if (m_bShowingDebugStatus)
    {
        m_pPrompt->setText(Utf8(LoadResourceString(AFX_IDS_IDLEMESSAGE)));
        m_bShowingDebugStatus = false;
    }
}

void CMainFrame::OnDebugBreakpoint()
{
    // The line chosen in the listing, or else PC, but only where the processor stands still.
    std::optional<uint16_t> address;
    if (m_pDebuggerDock->isVisible())
        address = m_pDebuggerDock->SelectedAddress();
    if (!address && m_document.IsPowerOn() && m_document.IsDebugPaused())
    {
        const auto snapshot = std::make_unique<CDebugSnapshot>();
        m_document.TakeDebugSnapshot(*snapshot);
        address = snapshot->Register(DebugRegister::PC);
    }
    if (!address)
    {
        statusBar()->showMessage(m_document.IsPowerOn() ? Utf8(MESSAGE_BREAKPOINT_WHERE_RUNNING)
                                                        : Utf8(MESSAGE_BREAKPOINT_WHERE_OFF));
        return;
    }
    m_document.ToggleBreakpoint(*address);
}

void CMainFrame::OnDebugWindow()
{
    const bool show = m_pDebuggerDock->isHidden();
    if (show)
        MakeRoomForDebugger();
    m_pDebuggerDock->setVisible(show);
    if (show)
    {
        FitDebuggerDock();
        m_pDebuggerDock->Refresh();
    }
}

void CMainFrame::MakeRoomForDebugger()
{
    // A docked debugger takes its width from the panel: the window grows by it, and to a height that gives
    // the listing and the memory some lines, as far as the screen allows.
    if (m_pDebuggerDock->isFloating() || isMaximized() || isFullScreen())
        return;
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frameExtra = frameGeometry().size() - size();
    const int dockWidth = m_pDebuggerDock->sizeHint().width();
    const int width = std::min(this->width() + dockWidth, available.width() - frameExtra.width());
    const int height =
        std::max(this->height(), std::min(DEBUGGER_WINDOW_HEIGHT, available.height() - frameExtra.height()));
    if (width <= this->width() && height <= this->height())
        return;
    const QSize size(std::max(width, this->width()), height);
    // Still on the screen after growing.
    const QRect frame = frameGeometry();
    const QSize frameSize = size + frameExtra;
    const int x =
        std::max(available.left(), std::min(frame.left(), available.right() + 1 - frameSize.width()));
    const int y =
        std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frameSize.height()));
    resize(size);
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void CMainFrame::FitDebuggerDock()
{
    if (!m_pDebuggerDock->isFloating())
        resizeDocks({m_pDebuggerDock}, {m_pDebuggerDock->sizeHint().width()}, Qt::Horizontal);
}

void CMainFrame::OnUpdateDebugWindow(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_pDebuggerDock->isHidden() ? 0 : 1);
}

void CMainFrame::OnDebugStopOnInvalid()
{
    const bool on = !m_document.GetStopOnInvalid();
    m_document.SetStopOnInvalid(on);
    ProgramSettings().setValue(SETTING_STOP_ON_INVALID, on);
}

void CMainFrame::OnUpdateDebugStopOnInvalid(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_document.GetStopOnInvalid() ? 1 : 0);
}

void CMainFrame::OnDebugTrace()
{
    if (m_document.IsTracing())
    {
        if (!m_document.StopTrace())
            throw CCommandFailure("Die Trace-Datei konnte nicht vollständig geschrieben werden.");
        return;
    }
    const QString path = m_app.GetDialogs().GetSaveFileName(
        this, QStringLiteral("Trace aufzeichnen"), QDir::current().filePath(QStringLiteral("trace.txt")),
        QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    m_document.StartTrace(path.toStdString());
}

void CMainFrame::OnUpdateDebugTrace(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_document.IsTracing() ? 1 : 0);
}

void CMainFrame::OnDebugTraceFailed()
{
    if (!m_document.IsTracing())
        return;
    const std::string reason = m_document.EndFailedTrace();
    // Told without a box: the processor runs on, and the failure may come at any moment.
    const QString text = QStringLiteral("Trace-Datei „%1“ geschlossen: Schreibfehler (%2).")
                             .arg(QFile::decodeName(m_document.GetTracePath().c_str()), Utf8(reason.c_str()));
    statusBar()->showMessage(text);
    if (m_pDebuggerDock->isVisible())
        m_pDebuggerDock->ShowMessage(text);
    UpdateCommandUI();
}

void CMainFrame::OnDebugStopped()
{
    if (m_pDebuggerDock->isVisible())
        m_pDebuggerDock->OnStopped();
}

void CMainFrame::OnDebugSaveState()
{
    const QString filter = QStringLiteral("Zustandsdateien (*%1);;Alle Dateien (*)").arg(STATE_FILE_SUFFIX);
    QString path = m_app.GetDialogs().GetSaveFileName(
        this, QStringLiteral("Zustand speichern"),
        QDir::current().filePath(QStringLiteral("zustand") + QLatin1String(STATE_FILE_SUFFIX)), filter,
        QString::fromLatin1(STATE_FILE_SUFFIX + 1));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(STATE_FILE_SUFFIX);
    if (QFileInfo::exists(path) &&
        !m_app.GetDialogs().AskYesNo(
            this, CVekTrainerApp::AppTitle(),
            QStringLiteral("Die Datei „%1“ gibt es bereits.\nMöchten Sie sie ersetzen?").arg(path)))
        return;
    const CStateResult result = m_document.SaveState(QFile::encodeName(path).toStdString());
    if (result.outcome != CStateResult::Outcome::Done)
        throw CCommandFailure(result.message);
    statusBar()->showMessage(QStringLiteral("Zustand gespeichert: %1").arg(QFileInfo(path).fileName()));
}

void CMainFrame::OnUpdateDebugSaveState(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_document.IsPowerOn());
}

void CMainFrame::OnDebugLoadState()
{
    const QString path = m_app.GetDialogs().GetOpenFileName(
        this, QStringLiteral("Zustand laden"), QDir::currentPath(),
        QStringLiteral("Zustandsdateien (*%1);;Alle Dateien (*)").arg(STATE_FILE_SUFFIX));
    if (!path.isEmpty())
        LoadStateFile(QFile::encodeName(path).toStdString());
}

void CMainFrame::OnUpdateDebugLoadState(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pendingStatePath.empty());
}

bool CMainFrame::IsStateFile(const QString& path)
{
    return path.endsWith(QLatin1String(STATE_FILE_SUFFIX), Qt::CaseInsensitive);
}

void CMainFrame::LoadStateFile(const std::string& path)
{
    if (m_document.IsPowerOn())
    {
        LoadStateNow(path);
        return;
    }
    // A file that cannot be loaded is told before the power goes on, and the trainer stays off.
    CMachineState state;
    std::string message;
    if (!ReadStateFile(path, state, message))
    {
        m_app.ShowMessage(Utf8(("Der Zustand kann nicht geladen werden.\n" + message).c_str()));
        return;
    }
    if (!ExecuteCommand(ID_CONTROL_POWER) || !m_document.IsPowerOn())
        return;
    m_pendingStatePath = path;
}

void CMainFrame::LoadStateNow(const std::string& path)
{
    CStateResult result = m_document.LoadState(path, false);
    if (result.outcome == CStateResult::Outcome::RomMismatch)
    {
        if (!m_app.GetDialogs().AskYesNo(this, CVekTrainerApp::AppTitle(),
                                         Utf8(result.message.c_str()) +
                                             QStringLiteral("\n\nMöchten Sie den Zustand trotzdem laden?")))
            return;
        result = m_document.LoadState(path, true);
    }
    if (result.outcome != CStateResult::Outcome::Done)
    {
        m_app.ShowMessage(Utf8(result.message.c_str()));
        return;
    }
    // The state brings its clock along: the speed menu shows it, and the next start keeps it.
    ProgramSettings().setValue(SETTING_CLOCK_HZ, m_document.GetClockFrequency());
    QString text =
        QStringLiteral("Zustand geladen: %1").arg(QFileInfo(QFile::decodeName(path.c_str())).fileName());
    if (result.terminalEnded)
        text += QStringLiteral(" (die Verbindung des TELNET-Clients ist beendet)");
    statusBar()->showMessage(text);
    RefreshDebugger();
    UpdateCommandUI();
}

void CMainFrame::OnExtrasKeyboardKeypad()
{
    const bool on = !m_pView->GetKeyboardDrivesKeypad();
    m_pView->SetKeyboardDrivesKeypad(on);
    ProgramSettings().setValue(SETTING_KEYBOARD_KEYPAD, on);
}

void CMainFrame::OnUpdateExtrasKeyboardKeypad(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_pView->GetKeyboardDrivesKeypad() ? 1 : 0);
}

void CMainFrame::ShowBuiltinTerminal(bool show)
{
    if (show == (m_pTerminal != nullptr))
        return;
    // With the terminal the panel goes to the bottom of the view, which then fills the window; what the
    // strip leaves beside it shows the panel's colour.
    m_pView->SetPanelAtBottom(show);
    if (show)
    {
        QPalette palette = m_pHost->palette();
        palette.setColor(QPalette::Base, QColor(GetRValue(PANEL_BACKGROUND), GetGValue(PANEL_BACKGROUND),
                                                GetBValue(PANEL_BACKGROUND)));
        m_pHost->setPalette(palette);
        // The panel keeps the keyboard: the terminal takes it when clicked or through its key.
        m_pTerminal = new CTerminalWidget(m_document, m_pHost);
        m_pTerminal->SetFocusKeyName(Utf8(TERMINAL_FOCUS_KEY_NAME));
        m_pTerminal->show();
    }
    else
    {
        const bool hadFocus = m_pTerminal->hasFocus();
        delete m_pTerminal;
        m_pTerminal = nullptr;
        m_pHost->setPalette(QPalette());
        if (hadFocus)
            m_pHost->setFocus();
    }
    m_pTerminalFocusAction->setEnabled(show);
    LayOutView();
}

void CMainFrame::LayOutView()
{
    m_pContainer->SizeViewHost();
    // The host reports only a change of its geometry; the view's new way of laying out needs a report
    // also when the geometry stays.
    const QRect geometry = m_pHost->geometry();
    m_pView->OnWindowPosChanged({geometry.x(), geometry.y(), geometry.width(), geometry.height(), 0});
    m_pHost->update();
}

void CMainFrame::OnExtrasBuiltinTerminal()
{
    const bool on = m_pTerminal == nullptr;
    ShowBuiltinTerminal(on);
    ProgramSettings().setValue(SETTING_BUILTIN_TERMINAL, on);
}

void CMainFrame::OnUpdateExtrasBuiltinTerminal(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_pTerminal ? 1 : 0);
}

uint32_t CMainFrame::RememberedClock()
{
    bool ok = false;
    const uint32_t hz = ProgramSettings().value(SETTING_CLOCK_HZ, 0).toUInt(&ok);
    if (!ok || (hz != 0 && (hz < CPacer::MIN_HZ || hz > CPacer::MAX_HZ)))
        return 0;
    return hz;
}

void CMainFrame::ChooseClock(uint32_t hz)
{
    m_document.SetClockFrequency(hz);
    ProgramSettings().setValue(SETTING_CLOCK_HZ, hz);
}

void CMainFrame::OnExtrasSpeedOther()
{
    CSpeedDlg dialog(m_document.GetClockFrequency(), this);
    if (m_app.GetDialogs().ExecModal(dialog) != QDialog::Accepted)
        return;
    // The dialog closes only on a valid frequency; a dialog closed some other way changes nothing.
    if (const std::optional<uint32_t> hz = dialog.GetFrequency())
        ChooseClock(*hz);
}

void CMainFrame::OnUpdateExtrasSpeed(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    const uint32_t hz = m_document.GetClockFrequency();
    const auto fixed = std::find_if(CLOCK_CHOICES.begin(), CLOCK_CHOICES.end(),
                                    [hz](const ClockChoice& choice) { return choice.hz == hz; });
    const int chosen = fixed != CLOCK_CHOICES.end() ? fixed->id : ID_EXTRAS_SPEED_OTHER;
    pCmdUI->SetCheck(pCmdUI->m_nID == chosen ? 1 : 0);
}

void CMainFrame::OnFilePrint()
{
    PrintPanel(true);
}

void CMainFrame::OnFilePrintDirect()
{
    PrintPanel(false);
}

void CMainFrame::OnFilePrintPreview()
{
    QPrinter& printer = m_app.GetPrinter();
    printer.setDocName(m_app.DocumentTitle());
    const QRect source = PrintedRect();
    m_app.GetDialogs().ExecPrintPreview(
        this, printer, [this, source](QPrinter* preview) { PrintView(m_pView.get(), *preview, source); });
}

QRect CMainFrame::PrintedRect() const
{
    // With the terminal above it, the page shows the panel strip, not the terminal's empty place.
    if (m_pView->IsPanelAtBottom())
    {
        const CRect strip = m_pView->PanelRect();
        return QRect(strip.left, strip.top, strip.Width(), strip.Height());
    }
    return QRect(QPoint(0, 0), m_pHost->size());
}

bool CMainFrame::PrintPanel(bool withDialog)
{
    QPrinter& printer = m_app.GetPrinter();
    printer.setDocName(m_app.DocumentTitle());
    if (withDialog && !m_app.GetDialogs().ExecPrintDialog(this, printer))
        return false;
    if (!PrintView(m_pView.get(), printer, PrintedRect()))
    {
        const QString text = QStringLiteral("Die Frontplatte kann nicht gedruckt werden: Der Drucker "
                                            "ist nicht bereit.");
        // Printing from the command line has no window to show the box over, and a script that started
        // it may never see the box: the message also goes to the standard error, before the box waits, or
        // only there where no box can be seen.
        m_app.ShowMessage(text, !isVisible());
        return false;
    }
    return true;
}

void CMainFrame::LayOutHidden()
{
    if (isVisible())
        return;
    if (layout())
        layout()->activate();
    m_pContainer->SizeViewHost();
}

void CMainFrame::OpenAtDefaultSize()
{
    const int chrome =
        menuBar()->sizeHint().height() + m_pToolBar->sizeHint().height() + statusBar()->sizeHint().height();
    QSize client = m_pTerminal ? DEFAULT_TERMINAL_CLIENT_SIZE : DEFAULT_CLIENT_SIZE;
    if (const QScreen* screen = this->screen())
    {
        const QSize available = screen->availableGeometry().size() * 9 / 10;
        if (m_pTerminal)
            client = client.boundedTo(QSize(available.width(), available.height() - chrome))
                         .expandedTo(QSize(300, 300));
        else
        {
            const int width =
                std::min({client.width(), available.width(), (available.height() - chrome) * 3 / 2});
            client = QSize(std::max(width, 300), std::max(width, 300) * 2 / 3);
        }
    }
    resize(client.width(), client.height() + chrome);
    if (!m_pDebuggerDock->isHidden())
    {
        MakeRoomForDebugger();
        FitDebuggerDock();
    }
}

bool CMainFrame::RestoreWindowLayout()
{
    const QSettings settings = ProgramSettings();
    const QByteArray geometry = settings.value(SETTING_WINDOW_GEOMETRY).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        return false;
    restoreState(settings.value(SETTING_WINDOW_STATE).toByteArray());
    KeepOnScreen();
    return true;
}

void CMainFrame::KeepOnScreen()
{
    // The screen the window lies on, or where none does (a screen that has gone), the first one.
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || isMaximized() || isFullScreen())
        return;
    const QRect available = screen->availableGeometry();
    QRect placed(geometry().topLeft(), geometry().size().boundedTo(available.size()));
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() + 1 - placed.height()));
    if (placed != geometry())
        setGeometry(placed);
}

void CMainFrame::SaveWindowLayout()
{
    QSettings settings = ProgramSettings();
    settings.setValue(SETTING_WINDOW_GEOMETRY, saveGeometry());
    settings.setValue(SETTING_WINDOW_STATE, saveState());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    SaveWindowLayout();
    SaveDebuggerDock();
    // The machine stops before the view can go.
    m_app.CloseDocument();
    QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // One document at a time: the first local file of the drop is opened; a state file is loaded instead.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
        {
            event->acceptProposedAction();
            activateWindow();
            if (IsStateFile(url.toLocalFile()))
                LoadStateFile(QFile::encodeName(url.toLocalFile()).toStdString());
            else
                m_app.OpenDocumentFile(url.toLocalFile());
            UpdateCommandUI();
            return;
        }
}

void CMainFrame::CreateProgramLoader()
{
    m_pLoader = new CProgramLoader([this](std::shared_ptr<const CProgram> program,
                                          bool reload) { OnProgramLoaded(std::move(program), reload); },
                                   [this](const QString& path) { OnProgramVanished(path); }, this);
    const QSettings settings = ProgramSettings();
    m_pLoader->SetReloadOnChange(settings.value(SETTING_RELOAD_ON_CHANGE, true).toBool());
    AssembleOptions options;
    if (const std::optional<CAssembler> assembler =
            CAssembler::FromText(settings.value(SETTING_ASSEMBLER).toString().toStdString()))
        options.assembler = CAssembler(assembler->Kind());
    m_pLoader->SetOptions(options);
    m_pProgramMessages = new CProgramMessagesDlg(this);
}

void CMainFrame::OnDebugLoadProgram()
{
    QString folder = ProgramSettings().value(SETTING_PROGRAM_FOLDER).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::currentPath();
    const QString path = m_app.GetDialogs().GetOpenFileName(
        this, QStringLiteral("Programm laden"), folder,
        QStringLiteral("Programme (*.hex *.ihx *.asm *.z80 *.s);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    ProgramSettings().setValue(SETTING_PROGRAM_FOLDER, QFileInfo(path).absolutePath());
    m_pLoader->Load(path);
    statusBar()->showMessage(QStringLiteral("„%1“ wird geladen …").arg(QFileInfo(path).fileName()));
}

void CMainFrame::OnDebugLoadSymbols()
{
    QString folder = ProgramSettings().value(SETTING_PROGRAM_FOLDER).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::currentPath();
    const QString path = m_app.GetDialogs().GetOpenFileName(
        this, QStringLiteral("Symbole laden"), folder,
        QStringLiteral("Symboldateien (*.sym *.lbl *.lab);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    const SymbolFile read = ReadSymbolFile(QFile::encodeName(path).toStdString());
    if (!read.Ok())
    {
        m_app.ShowMessage(QString::fromStdString(read.failure));
        return;
    }
    // The names go with the program loaded last (its bytes tell names inside data), or stand alone.
    auto program = std::make_shared<CProgram>(m_pProgram ? *m_pProgram : CProgram());
    program->labels = read.symbols;
    m_pProgram = program;
    m_document.SetTraceSymbols(std::make_shared<CProgramSymbols>(program));
    m_pDebuggerDock->SetProgram(program);
    QString text = QStringLiteral("%1 Symbole aus „%2“ geladen.")
                       .arg(read.symbols.ByName().size())
                       .arg(QFileInfo(path).fileName());
    if (read.skippedLines > 0)
        text += QLatin1Char(' ') +
                QString::fromStdString(SkippedLinesNote(QFile::encodeName(path).toStdString(), read));
    statusBar()->showMessage(text);
    if (m_pDebuggerDock->isVisible())
        m_pDebuggerDock->OnStopped();
}

void CMainFrame::OnDebugReloadProgram()
{
    m_pLoader->Reload();
}

void CMainFrame::OnUpdateDebugReloadProgram(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pLoader->HasFile());
}

void CMainFrame::OnDebugReloadOnChange()
{
    const bool on = !m_pLoader->ReloadOnChange();
    m_pLoader->SetReloadOnChange(on);
    ProgramSettings().setValue(SETTING_RELOAD_ON_CHANGE, on);
}

void CMainFrame::OnUpdateDebugReloadOnChange(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_pLoader->ReloadOnChange() ? 1 : 0);
}

void CMainFrame::OnExtrasAssembler()
{
    CAssemblerDlg dialog(m_pLoader->Options().assembler.Kind(),
                         ProgramSettings().value(SETTING_LAST_COMMAND).toString(), this);
    if (m_app.GetDialogs().ExecModal(dialog) != QDialog::Accepted)
        return;
    AssembleOptions options = m_pLoader->Options();
    options.assembler = CAssembler(dialog.GetKind());
    m_pLoader->SetOptions(options);
    ProgramSettings().setValue(SETTING_ASSEMBLER, QString::fromStdString(options.assembler.Name()));
}

void CMainFrame::OnProgramLoaded(std::shared_ptr<const CProgram> program, bool reload)
{
    const QString name = QFileInfo(QFile::decodeName(program->file.c_str())).fileName();
    if (!program->commandLine.empty())
        ProgramSettings().setValue(SETTING_LAST_COMMAND, QString::fromStdString(program->commandLine));
    statusBar()->clearMessage();
    if (!program->Ok())
    {
        // The machine runs on untouched: the messages say what to change in the source.
        if (program->status == ProgramStatus::SourceErrors)
        {
            m_pProgramMessages->SetProgram(*program);
            m_pProgramMessages->show();
            m_pProgramMessages->raise();
            statusBar()->showMessage(
                QStringLiteral("„%1“ nicht geladen: Fehler beim Assemblieren.").arg(name));
        }
        else
            m_app.ShowMessage(QString::fromStdString(program->failure));
        return;
    }
    std::vector<ProgramBlock> blocks;
    for (const CProgramImage::Range& range : program->image.Ranges())
        blocks.push_back({range.first, program->image.Bytes(range)});
    uint16_t start = 0;
    try
    {
        start = m_document.LoadProgramImage(blocks);
    }
    catch (const CCommandFailure& failure)
    {
        m_app.ShowMessage(Utf8(failure.what()));
        UpdateCommandUI();
        return;
    }
    m_pProgramMessages->hide();
    m_pProgram = program;
    m_document.SetTraceSymbols(std::make_shared<CProgramSymbols>(program));
    m_pDebuggerDock->SetProgram(program);
    QString text = QStringLiteral("„%1“ %2: %3 Bytes ab %4.")
                       .arg(name, reload ? QStringLiteral("neu geladen") : QStringLiteral("geladen"))
                       .arg(program->image.ByteCount())
                       .arg(QStringLiteral("%1").arg(start, 4, 16, QLatin1Char('0')).toUpper());
    if (!program->note.empty())
        text += QLatin1Char(' ') + QString::fromStdString(program->note);
    statusBar()->showMessage(text);
    if (m_pDebuggerDock->isVisible())
        m_pDebuggerDock->OnStopped();
    UpdateCommandUI();
}

void CMainFrame::OnProgramVanished(const QString& path)
{
    statusBar()->showMessage(
        QStringLiteral("„%1“ ist nicht mehr lesbar: nicht neu geladen.").arg(QFileInfo(path).fileName()));
}

void CMainFrame::NoteOpenedDocument(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QStringList PROGRAM_SUFFIXES = {QStringLiteral("hex"), QStringLiteral("ihx"),
                                                 QStringLiteral("asm"), QStringLiteral("z80"),
                                                 QStringLiteral("s")};
    // Shown once the window is: a message shown on a status bar that is not yet visible leaves the prompt
    // beside it visible too, the two texts over each other.
    if (PROGRAM_SUFFIXES.contains(suffix))
        QTimer::singleShot(0, this, [this] { statusBar()->showMessage(Utf8(PROGRAM_HINT)); });
}
