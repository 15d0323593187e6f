// The debugger in the real main window: the Debug menu's keys with the panel focused, the dock's registers,
// listing and memory, the status bar, the remembered settings and the trace file from the menu.
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>

#include "app/debugger_dock.h"
#include "app_fixture.h"
#include "machine/trainer_commands.h"
#include "platform/qt/view_host.h"

namespace
{

// At 0000: LD A,5; then the loop INC A; NOP; JR 0002.
const QByteArray LOOP_ROM = [] {
    QByteArray rom(4096, '\0');
    const char code[] = {0x3E, 0x05, 0x3C, 0x00, 0x18, static_cast<char>(0xFC)};
    rom.replace(0, sizeof code, QByteArray(code, sizeof code));
    return rom;
}();

class DebuggerWindow : public AppFixture
{
protected:
    void StartShown()
    {
        Write(QStringLiteral("z80-trainer.rom"), LOOP_ROM);
        Write(QStringLiteral("term80-a000.bin"), QByteArray(8192, '\0'));
        Write(QStringLiteral("term80-e000.bin"), QByteArray(8192, '\0'));
        Write(QStringLiteral("program.hex"), EMPTY_PROGRAM);
        ASSERT_TRUE(Start({Path(QStringLiteral("program.hex"))}));
        Frame().resize(1400, 800);
        Frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        Frame().activateWindow();
    }
    CDebuggerDock& Dock() const { return Frame().GetDebuggerDock(); }
    CViewHost& Host() const { return Frame().GetViewHost(); }
    // A key as the user presses it while the panel has the keyboard.
    void PanelKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Host().setFocus();
        QTest::keyClick(&Host(), key, modifiers);
    }
    QString RegisterText(DebugRegister reg) const { return Dock().RegisterEdit(reg)->text(); }
    bool PausedAt(const char* address, const char* reason) const
    {
        return Frame().GetPromptPane().text() == QStringLiteral("Angehalten bei %1 (%2)")
                                                     .arg(QLatin1String(address), QString::fromUtf8(reason));
    }
    void Enter(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    int ListingRow(uint16_t address) const
    {
        QTableWidget* listing = Dock().Listing();
        for (int r = 0; r < listing->rowCount(); ++r)
            if (listing->item(r, 1)->text() ==
                QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper())
                return r;
        return -1;
    }
};

TEST_F(DebuggerWindow, PauseStepEditAndRunToABreakpoint)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    ASSERT_TRUE(Dock().isVisible());
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    ASSERT_TRUE(WaitFor([&] { return Dock().StateLabel()->text() == QStringLiteral("Läuft"); }));

    // F5 with the panel focused pauses; the dock and the status bar show where.
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
    ASSERT_TRUE(
        WaitFor([&] { return Dock().StateLabel()->text().startsWith(QStringLiteral("Angehalten")); }));
    const uint16_t pc = Dock().Snapshot().Register(DebugRegister::PC);
    EXPECT_TRUE(Frame().GetPromptPane().text().startsWith(QStringLiteral("Angehalten bei ")));
    EXPECT_EQ(Frame().GetAction(ID_DEBUG_PAUSE)->text(), QStringLiteral("&Fortsetzen\tF5"));
    EXPECT_TRUE(Frame().GetAction(ID_DEBUG_STEP)->isEnabled());

    // F11: one instruction of the loop.
    const uint16_t next = pc == 0x0000 ? 0x0002 : pc == 0x0002 ? 0x0003 : pc == 0x0003 ? 0x0004 : 0x0002;
    const QString nextText = QStringLiteral("%1").arg(next, 4, 16, QLatin1Char('0')).toUpper();
    PanelKey(Qt::Key_F11);
    ASSERT_TRUE(WaitFor([&] { return RegisterText(DebugRegister::PC) == nextText; }));
    EXPECT_TRUE(WaitFor([&] { return PausedAt(nextText.toLatin1().constData(), "Einzelschritt"); }));

    // An edit takes effect; a wrong entry is refused with a message and changes nothing.
    Enter(Dock().RegisterEdit(DebugRegister::HL), QStringLiteral("beef"));
    EXPECT_EQ(Dock().Snapshot().Register(DebugRegister::HL), 0xBEEF);
    EXPECT_EQ(RegisterText(DebugRegister::HL), QStringLiteral("BEEF"));
    Enter(Dock().RegisterEdit(DebugRegister::HL), QStringLiteral("12345"));
    EXPECT_FALSE(Dock().MessageLabel()->isHidden());
    EXPECT_TRUE(Dock().MessageLabel()->text().contains(QStringLiteral("HL")));
    EXPECT_EQ(RegisterText(DebugRegister::HL), QStringLiteral("BEEF"));
    CDebugSnapshot snapshot;
    Doc().TakeDebugSnapshot(snapshot);
    EXPECT_EQ(snapshot.Register(DebugRegister::HL), 0xBEEF);

    // A click in the listing's margin sets a breakpoint; F5 runs to it.
    const uint16_t target = next == 0x0004 ? 0x0003 : 0x0004;
    const int row = ListingRow(target);
    ASSERT_GE(row, 0);
    QTableWidget* listing = Dock().Listing();
    QTest::mouseClick(listing->viewport(), Qt::LeftButton, {},
                      listing->visualItemRect(listing->item(row, 0)).center());
    EXPECT_EQ(Doc().GetBreakpoints(), std::vector<uint16_t>{target});
    EXPECT_EQ(listing->item(row, 0)->text(), QStringLiteral("●"));
    PanelKey(Qt::Key_F5);
    const QString targetText = QStringLiteral("%1").arg(target, 4, 16, QLatin1Char('0')).toUpper();
    ASSERT_TRUE(WaitFor([&] { return PausedAt(targetText.toLatin1().constData(), "Haltepunkt"); }));
    EXPECT_TRUE(WaitFor([&] { return RegisterText(DebugRegister::PC) == targetText; }));

    // F9 on the selected line clears it again, and sets it once more; a second click in the margin clears it.
    listing->selectRow(ListingRow(target));
    PanelKey(Qt::Key_F9);
    EXPECT_TRUE(Doc().GetBreakpoints().empty());
    PanelKey(Qt::Key_F9);
    ASSERT_EQ(Doc().GetBreakpoints(), std::vector<uint16_t>{target});
    QTest::mouseClick(listing->viewport(), Qt::LeftButton, {},
                      listing->visualItemRect(listing->item(ListingRow(target), 0)).center());
    EXPECT_TRUE(Doc().GetBreakpoints().empty());
    EXPECT_EQ(listing->item(ListingRow(target), 0)->text(), QString());
}

// PC's line stays in view however low the listing is, and a selected line never points F9 at an address the
// user did not choose once the listing has moved on.
// The flags line always names all eight flags in their places; the set ones are bold, the clear ones
// thin in a dimmer colour. The tooltip gives F in hex and binary.
TEST_F(DebuggerWindow, FlagsLineNamesEveryFlagAndMarksTheSetOnes)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
    QLabel* flags = Dock().FlagsLabel();
    EXPECT_EQ(flags->textInteractionFlags(), Qt::NoTextInteraction);
    const QColor textColour = flags->palette().color(QPalette::WindowText);

    const struct
    {
        const char* af;
        QStringList set;
        const char* tooltip;
    } cases[] = {
        {"1200", {}, "F = 00 hexadezimal = 0000 0000 binär\nGesetzt: keine"},
        {"12FF",
         {"S", "Z", "5", "H", "3", "P/V", "N", "C"},
         "F = FF hexadezimal = 1111 1111 binär\nGesetzt: S, Z, 5, H, 3, P/V, N, C"},
        {"12D5",
         {"S", "Z", "H", "P/V", "C"},
         "F = D5 hexadezimal = 1101 0101 binär\nGesetzt: S, Z, H, P/V, C"},
        {"122A", {"5", "3", "N"}, "F = 2A hexadezimal = 0010 1010 binär\nGesetzt: 5, 3, N"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.af);
        Enter(Dock().RegisterEdit(DebugRegister::AF), QLatin1String(c.af));
        ASSERT_EQ(RegisterText(DebugRegister::AF), QLatin1String(c.af));
        // What the label shows, word by word, with the weight and colour of each.
        QTextDocument shown;
        shown.setHtml(flags->text());
        EXPECT_EQ(shown.toPlainText(), QStringLiteral("S Z 5 H 3 P/V N C"));
        QStringList bold;
        for (QTextBlock::iterator it = shown.begin().begin(); !it.atEnd(); ++it)
        {
            const QString word = it.fragment().text().trimmed();
            if (word.isEmpty())
                continue;
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.fontWeight() >= QFont::Bold)
            {
                bold << word;
                EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << word.toStdString();
            }
            else
                EXPECT_NE(format.foreground().color(), textColour) << word.toStdString();
        }
        EXPECT_EQ(bold, c.set);
        EXPECT_EQ(flags->toolTip(), QString::fromUtf8(c.tooltip));
    }
}

TEST_F(DebuggerWindow, ListingKeepsPcInViewAndTheSelectionOnItsAddress)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
    QTableWidget* listing = Dock().Listing();
    const auto pcInView = [&] {
        const int row = ListingRow(Dock().Snapshot().Register(DebugRegister::PC));
        return row >= 0 &&
               listing->viewport()->rect().contains(listing->visualItemRect(listing->item(row, 1)));
    };
    // Room for about two lines, as in a small window.
    listing->setFixedHeight(listing->horizontalHeader()->height() + 3 * listing->rowHeight(0));
    Enter(Dock().RegisterEdit(DebugRegister::PC), QStringLiteral("1000"));
    EXPECT_TRUE(WaitFor(pcInView));
    listing->setFixedHeight(listing->horizontalHeader()->height() + 2 * listing->rowHeight(0));
    EXPECT_TRUE(WaitFor(pcInView));

    // The line after PC is chosen; a step keeps it on that address.
    listing->selectRow(ListingRow(0x1001));
    PanelKey(Qt::Key_F11);
    ASSERT_TRUE(WaitFor([&] { return PausedAt("1001", "Einzelschritt"); }));
    EXPECT_EQ(Dock().SelectedAddress(), std::optional<uint16_t>(0x1001));
    EXPECT_TRUE(pcInView());

    // Reset moves the listing to 0000: the chosen address is gone from it, so F9 takes PC.
    Command(ID_CONTROL_RESET);
    ASSERT_TRUE(WaitFor([&] { return RegisterText(DebugRegister::PC) == QStringLiteral("0000"); }));
    EXPECT_EQ(Dock().SelectedAddress(), std::nullopt);
    EXPECT_TRUE(WaitFor(pcInView));
    PanelKey(Qt::Key_F9);
    EXPECT_EQ(Doc().GetBreakpoints(), std::vector<uint16_t>{0x0000});
}

// Opening the docked debugger makes room for it instead of squeezing the panel, within the screen; the memory
// view then shows its sixteen bytes and their characters without scrolling sideways.
TEST_F(DebuggerWindow, OpeningTheDockGrowsTheWindowWithinTheScreen)
{
    StartShown();
    const QRect available = Frame().screen()->availableGeometry();
    // Small enough that the screen has room for the panel and the dock side by side.
    Frame().resize(120, 300);
    ASSERT_TRUE(WaitFor([&] { return Frame().height() == 300; }));
    const QSize before = Frame().size();
    const int panelBefore = Frame().centralWidget()->width();
    Command(ID_DEBUG_WINDOW);
    ASSERT_TRUE(WaitFor([&] { return Dock().isVisible() && Frame().width() > before.width(); }));
    const int dockWidth = Dock().width();
    ASSERT_LE(before.width() + dockWidth, available.width());
    EXPECT_GE(Frame().centralWidget()->width(), panelBefore - 8);
    EXPECT_GT(Frame().height(), before.height());
    EXPECT_TRUE(available.contains(Frame().frameGeometry()));
    EXPECT_FALSE(Dock().MemoryView()->horizontalScrollBar()->isVisible());

    // Again, from a window as wide as the screen: it stays on the screen.
    Command(ID_DEBUG_WINDOW);
    Frame().resize(available.width() - (Frame().frameGeometry().width() - Frame().width()), 300);
    Command(ID_DEBUG_WINDOW);
    ASSERT_TRUE(WaitFor([&] { return Dock().isVisible(); }));
    EXPECT_TRUE(available.contains(Frame().frameGeometry()));
}

TEST_F(DebuggerWindow, MemoryEditsInRamOnlyAndStepOverAndOutKeys)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    QAbstractItemModel* memory = Dock().MemoryView()->model();
    // While running nothing is editable, and the register fields look so.
    EXPECT_FALSE(memory->flags(memory->index(0x100, 0)) & Qt::ItemIsEditable);
    ASSERT_TRUE(WaitFor([&] { return Dock().RegisterEdit(DebugRegister::HL)->isReadOnly(); }));
    const QPalette running = Dock().RegisterEdit(DebugRegister::HL)->palette();
    EXPECT_EQ(running.color(QPalette::Base), running.color(QPalette::Window));
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(
        WaitFor([&] { return Dock().StateLabel()->text().startsWith(QStringLiteral("Angehalten")); }));
    EXPECT_TRUE(memory->flags(memory->index(0x100, 0)) & Qt::ItemIsEditable);     // 1000
    EXPECT_FALSE(memory->flags(memory->index(0x000, 0)) & Qt::ItemIsEditable);    // 0000, ROM
    EXPECT_FALSE(memory->flags(memory->index(0xA00, 0)) & Qt::ItemIsEditable);    // A000, ROM
    EXPECT_TRUE(memory->setData(memory->index(0x9FF, 15), QStringLiteral("7e"))); // 9FFF
    EXPECT_FALSE(memory->setData(memory->index(0x100, 1), QStringLiteral("xyz")));
    EXPECT_FALSE(Dock().MessageLabel()->isHidden());
    CDebugSnapshot snapshot;
    Doc().TakeDebugSnapshot(snapshot);
    EXPECT_EQ(snapshot.memory[0x9FFF], 0x7E);
    EXPECT_EQ(snapshot.memory[0x1001], 0x00);
    Enter(Dock().MemoryAddressEdit(), QStringLiteral("9ff0"));
    EXPECT_EQ(Dock().MemoryView()->currentIndex().row(), 0x9FF);
    // "Gehe zu" in the listing shows the instructions from there; a wrong address is refused.
    Enter(Dock().ListingAddressEdit(), QStringLiteral("0002"));
    EXPECT_EQ(Dock().Listing()->item(0, 1)->text(), QStringLiteral("0002"));
    EXPECT_EQ(Dock().Listing()->item(0, 3)->text(), QStringLiteral("INC A"));
    EXPECT_EQ(Dock().Listing()->item(2, 3)->text(), QStringLiteral("JR 0002"));
    Enter(Dock().ListingAddressEdit(), QStringLiteral("12345"));
    EXPECT_FALSE(Dock().MessageLabel()->isHidden());
    EXPECT_EQ(Dock().Listing()->item(0, 1)->text(), QStringLiteral("0002"));
    // The stack from SP upwards, a word to a line: SP is 0000 here, so its first word is the one at 0000
    // (3E 05 gives 053E), the next ones those at 0002 and 0004.
    ASSERT_EQ(Dock().StackList()->count(), CDebuggerDock::STACK_WORDS);
    EXPECT_EQ(Dock().StackList()->item(0)->text(), QStringLiteral("0000  053E"));
    EXPECT_EQ(Dock().StackList()->item(1)->text(), QStringLiteral("0002  003C"));
    EXPECT_EQ(Dock().StackList()->item(2)->text(), QStringLiteral("0004  FC18"));
    EXPECT_EQ(Dock().StackList()->item(CDebuggerDock::STACK_WORDS - 1)->text(), QStringLiteral("001E  0000"));

    // F10 and Shift+F11 reach their commands from the panel (the loop has no call: F10 steps).
    const uint64_t before = Dock().Snapshot().instructions;
    PanelKey(Qt::Key_F10);
    ASSERT_TRUE(WaitFor([&] { return Dock().Snapshot().instructions == before + 1; }));
    EXPECT_EQ(Doc().GetDebugStopReason(), DebugStop::StepOver);
    PanelKey(Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_FALSE(Doc().IsDebugPaused()); // no return in the loop: it runs until paused
    PanelKey(Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
}

// After a step, the bytes the step changed are marked; after the next step that changed nothing, none is.
TEST_F(DebuggerWindow, ChangedBytesAreMarkedAfterAStep)
{
    // At 0000: INC A; LD (1000),A; JR 0000.
    QByteArray rom(4096, '\0');
    const char code[] = {0x3C, 0x32, 0x00, 0x10, 0x18, static_cast<char>(0xFA)};
    rom.replace(0, sizeof code, QByteArray(code, sizeof code));
    StartShown();
    Write(QStringLiteral("z80-trainer.rom"), rom);
    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(
        WaitFor([&] { return Dock().StateLabel()->text().startsWith(QStringLiteral("Angehalten")); }));
    const auto pc = [&] { return Dock().Snapshot().Register(DebugRegister::PC); };
    const auto step = [&] {
        const uint64_t before = Dock().Snapshot().instructions;
        PanelKey(Qt::Key_F11);
        return WaitFor([&] { return Dock().Snapshot().instructions == before + 1; });
    };
    for (int i = 0; i < 3 && pc() != 0x0001; ++i)
        ASSERT_TRUE(step());
    ASSERT_EQ(pc(), 0x0001);
    ASSERT_TRUE(step()); // LD (1000),A
    EXPECT_TRUE(Dock().IsMarked(0x1000));
    EXPECT_FALSE(Dock().IsMarked(0x1001));
    ASSERT_TRUE(step()); // JR 0000
    EXPECT_FALSE(Dock().IsMarked(0x1000));
}

TEST_F(DebuggerWindow, ItemsGreyedWithThePowerOffAndWhileRunning)
{
    StartShown();
    for (int id : {ID_DEBUG_PAUSE, ID_DEBUG_STEP, ID_DEBUG_STEP_OVER, ID_DEBUG_STEP_OUT})
        EXPECT_FALSE(Frame().GetAction(id)->isEnabled()) << id;
    for (int id : {ID_DEBUG_BREAKPOINT, ID_DEBUG_WINDOW, ID_DEBUG_STOP_ON_INVALID, ID_DEBUG_TRACE})
        EXPECT_TRUE(Frame().GetAction(id)->isEnabled()) << id;
    Command(ID_CONTROL_POWER);
    EXPECT_TRUE(Frame().GetAction(ID_DEBUG_PAUSE)->isEnabled());
    EXPECT_EQ(Frame().GetAction(ID_DEBUG_PAUSE)->text(), QStringLiteral("&Anhalten\tF5"));
    for (int id : {ID_DEBUG_STEP, ID_DEBUG_STEP_OVER, ID_DEBUG_STEP_OUT})
        EXPECT_FALSE(Frame().GetAction(id)->isEnabled()) << id;
    // Power off while paused ends the pause with the thread; the status bar forgets it.
    Command(ID_DEBUG_PAUSE);
    EXPECT_TRUE(Frame().GetPromptPane().text().startsWith(QStringLiteral("Angehalten bei")));
    // The clock pane shows at once that nothing runs.
    EXPECT_EQ(Frame().GetClockPane().text(), QStringLiteral("Angehalten"));
    Command(ID_CONTROL_POWER);
    EXPECT_FALSE(Doc().IsDebugPaused());
    EXPECT_EQ(Frame().GetPromptPane().text(), QStringLiteral("Bereit"));
}

TEST_F(DebuggerWindow, DockAndStopOnInvalidAreRemembered)
{
    StartShown();
    EXPECT_TRUE(Dock().isHidden());
    EXPECT_EQ(Frame().dockWidgetArea(&Dock()), Qt::RightDockWidgetArea);
    EXPECT_EQ(State(ID_DEBUG_STOP_ON_INVALID).m_nCheck, 0);
    Command(ID_DEBUG_WINDOW);
    Command(ID_DEBUG_STOP_ON_INVALID);
    EXPECT_TRUE(Doc().GetStopOnInvalid());
    Frame().close();
    m_app.reset();

    StartShown();
    EXPECT_FALSE(Dock().isHidden());
    EXPECT_TRUE(Doc().GetStopOnInvalid());
    EXPECT_EQ(State(ID_DEBUG_WINDOW).m_nCheck, 1);
    EXPECT_EQ(State(ID_DEBUG_STOP_ON_INVALID).m_nCheck, 1);
}

// A write that fails while the machine runs (here the file size limit, as a full disk would) ends the trace
// with a line in the status bar and the dock; the machine runs on and nothing waits for an answer.
TEST_F(DebuggerWindow, FailedTraceWriteEndsTheTraceWithAMessage)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    const QString path = Path(QStringLiteral("trace.txt"));
    m_dialogs.m_saveAnswers.push_back(path);
    Command(ID_DEBUG_TRACE);
    ASSERT_TRUE(Doc().IsTracing());

    struct rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    Command(ID_CONTROL_POWER);
    const bool ended = WaitFor([&] { return !Doc().IsTracing(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(ended);

    const QString message =
        QStringLiteral("Trace-Datei „%1“ geschlossen: Schreibfehler (Die Datei ist zu groß).").arg(path);
    EXPECT_EQ(Frame().statusBar()->currentMessage(), message);
    EXPECT_EQ(Dock().MessageLabel()->text(), message);
    EXPECT_EQ(State(ID_DEBUG_TRACE).m_nCheck, 0);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
    EXPECT_TRUE(Doc().IsPowerOn());
    EXPECT_FALSE(Doc().IsDebugPaused());
}

TEST_F(DebuggerWindow, TraceFromTheMenuUntilUnchecked)
{
    StartShown();
    const QString path = Path(QStringLiteral("trace.txt"));
    m_dialogs.m_saveAnswers.push_back(path);
    Command(ID_DEBUG_TRACE);
    EXPECT_EQ(State(ID_DEBUG_TRACE).m_nCheck, 1);
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(WaitFor([&] {
        CDebugSnapshot s;
        Doc().TakeDebugSnapshot(s);
        return s.instructions > 2;
    }));
    Command(ID_DEBUG_PAUSE);
    Command(ID_DEBUG_TRACE);
    EXPECT_EQ(State(ID_DEBUG_TRACE).m_nCheck, 0);
    const QList<QByteArray> lines = Read(QStringLiteral("trace.txt")).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QByteArray("0000  3e 05        LD A,05"));
    EXPECT_EQ(lines[1], QByteArray("0002  3c           INC A"));

    // A file that cannot be created, or is no regular file (a FIFO without a reader must not hold the
    // window), is reported in German, and nothing is recorded.
    const QString fifo = Path(QStringLiteral("trace.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        QString path;
        QString reason;
    } refused[] = {
        {Path(QStringLiteral("no/such/folder/trace.txt")),
         QStringLiteral(": Datei oder Verzeichnis nicht gefunden.")},
        {fifo, QStringLiteral(" ist keine gewöhnliche Datei.")},
    };
    for (const auto& r : refused)
    {
        m_dialogs.m_saveAnswers.push_back(r.path);
        Command(ID_DEBUG_TRACE);
        EXPECT_EQ(State(ID_DEBUG_TRACE).m_nCheck, 0);
        ASSERT_FALSE(m_dialogs.m_messages.empty());
        EXPECT_EQ(m_dialogs.m_messages.back(),
                  QStringLiteral("Die Trace-Datei kann nicht angelegt werden: „%1“%2").arg(r.path, r.reason));
    }

    // The end of the program closes a trace that is still being written, with every line complete.
    m_dialogs.m_saveAnswers.push_back(Path(QStringLiteral("running.txt")));
    CDebugSnapshot atStart;
    Doc().TakeDebugSnapshot(atStart);
    Command(ID_DEBUG_TRACE);
    Command(ID_DEBUG_PAUSE);
    ASSERT_TRUE(WaitFor([&] {
        CDebugSnapshot s;
        Doc().TakeDebugSnapshot(s);
        return s.instructions > atStart.instructions + 1000;
    }));
    m_app.reset();
    const QByteArray running = Read(QStringLiteral("running.txt"));
    EXPECT_GT(running.count('\n'), 1000);
    EXPECT_TRUE(running.endsWith('\n'));
}

// After a stop and an edit of PC, the dock and the status bar both say where the processor now stands. A
// refusal in the dock stays only until the next action: a key of the Debug menu, a click in the margin, an
// edit that is taken.
TEST_F(DebuggerWindow, StatusFollowsAnEditOfPcAndARefusalGoesAtTheNextAction)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    Doc().SetBreakpoint(0x0004, true);
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(WaitFor([&] {
        return PausedAt("0004", "Haltepunkt") &&
               Dock().StateLabel()->text() == QStringLiteral("Angehalten bei 0004 (Haltepunkt)");
    }));
    Enter(Dock().RegisterEdit(DebugRegister::PC), QStringLiteral("0002"));
    EXPECT_TRUE(PausedAt("0002", "Haltepunkt"));
    EXPECT_EQ(Dock().StateLabel()->text(), Frame().GetPromptPane().text());

    QTableWidget* listing = Dock().Listing();
    const auto marginClick = [&] {
        QTest::mouseClick(listing->viewport(), Qt::LeftButton, {},
                          listing->visualItemRect(listing->item(ListingRow(0x0000), 0)).center());
    };
    const struct
    {
        const char* name;
        std::function<void()> act;
    } actions[] = {
        {"F9", [&] { PanelKey(Qt::Key_F9); }},
        {"margin click", marginClick},
        {"F11", [&] { PanelKey(Qt::Key_F11); }},
        {"an edit", [&] { Enter(Dock().RegisterEdit(DebugRegister::BC), QStringLiteral("1234")); }},
        {"F5", [&] { PanelKey(Qt::Key_F5); }},
    };
    for (const auto& a : actions)
    {
        SCOPED_TRACE(a.name);
        ASSERT_TRUE(WaitFor([&] { return Dock().Snapshot().paused; }));
        Enter(Dock().RegisterEdit(DebugRegister::HL), QStringLiteral("12345"));
        ASSERT_FALSE(Dock().MessageLabel()->isHidden());
        a.act();
        EXPECT_TRUE(Dock().MessageLabel()->isHidden());
    }
}

// The listing shows the selected line with a frame: PC's line keeps its yellow when it is the one selected.
TEST_F(DebuggerWindow, SelectionLeavesPcLineYellow)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
    QTableWidget* listing = Dock().Listing();
    const int pcRow = ListingRow(Dock().Snapshot().Register(DebugRegister::PC));
    ASSERT_GE(pcRow, 0);
    const auto pixel = [&](int row, int dy) {
        const QRect cell = listing->visualItemRect(listing->item(row, 0));
        const QImage image = listing->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(QPoint(cell.center().x(), dy < 0 ? cell.center().y() : cell.top() + dy) *
                                ratio);
    };
    const QColor yellow(255, 240, 150);
    EXPECT_EQ(pixel(pcRow, -1), yellow);
    listing->selectRow(pcRow);
    ASSERT_EQ(Dock().SelectedAddress(), Dock().Snapshot().Register(DebugRegister::PC));
    EXPECT_EQ(pixel(pcRow, -1), yellow);
    EXPECT_EQ(pixel(pcRow, 0), listing->palette().color(QPalette::Active, QPalette::Highlight));
    // Another line selected: the frame goes there, PC's line stays as it is.
    const int other = pcRow == 0 ? 1 : 0;
    listing->selectRow(other);
    EXPECT_EQ(pixel(pcRow, 0), yellow);
    EXPECT_EQ(pixel(other, 0), listing->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_NE(pixel(other, -1), listing->palette().color(QPalette::Active, QPalette::Highlight));
}

// What power-on loads is no change: the marks start after it, and the first stop marks what the program has
// written since. So also when the dock was hidden while the power went off and on with another ROM image.
TEST_F(DebuggerWindow, PowerOnMarksNothingAndTheFirstStopWhatTheProgramChanged)
{
    // At 0000: INC A; LD (1000),A; JR 0000.
    QByteArray rom(4096, '\0');
    const char code[] = {0x3C, 0x32, 0x00, 0x10, 0x18, static_cast<char>(0xFA)};
    rom.replace(0, sizeof code, QByteArray(code, sizeof code));
    StartShown();
    Write(QStringLiteral("z80-trainer.rom"), rom);
    Write(QStringLiteral("term80-a000.bin"), QByteArray(8192, '\x22'));
    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    for (uint16_t address : {0x0000, 0x0001, 0xA000, 0xBFFF})
        EXPECT_FALSE(Dock().IsMarked(address)) << address;
    ASSERT_TRUE(WaitFor([&] {
        CDebugSnapshot s;
        Doc().TakeDebugSnapshot(s);
        return s.memory[0x1000] != 0;
    }));
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Dock().Snapshot().paused; }));
    EXPECT_TRUE(Dock().IsMarked(0x1000));
    EXPECT_FALSE(Dock().IsMarked(0x0000));
    EXPECT_FALSE(Dock().IsMarked(0xA000));

    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    Write(QStringLiteral("z80-trainer.rom"), rom.replace(0x0800, 4, QByteArray("\x11\x22\x33\x44")));
    Command(ID_CONTROL_POWER);
    Command(ID_DEBUG_PAUSE);
    ASSERT_TRUE(Doc().IsDebugPaused());
    Command(ID_DEBUG_WINDOW);
    ASSERT_TRUE(Dock().Snapshot().paused);
    EXPECT_EQ(Dock().Snapshot().memory[0x0800], 0x11);
    EXPECT_FALSE(Dock().IsMarked(0x0800));
}

// F9 sets a breakpoint where the user chose one: at the selected line, or at PC while the processor stands
// still. Running with no line selected, or with the power off, it says what to do and sets nothing.
TEST_F(DebuggerWindow, BreakpointKeyWantsALineOrAStop)
{
    StartShown();
    const QString runningHint = QString::fromUtf8(CMainFrame::MESSAGE_BREAKPOINT_WHERE_RUNNING);
    PanelKey(Qt::Key_F9);
    EXPECT_TRUE(Doc().GetBreakpoints().empty());
    EXPECT_EQ(Frame().statusBar()->currentMessage(),
              QString::fromUtf8(CMainFrame::MESSAGE_BREAKPOINT_WHERE_OFF));

    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    PanelKey(Qt::Key_F9);
    EXPECT_TRUE(Doc().GetBreakpoints().empty());
    EXPECT_FALSE(Doc().IsDebugPaused());
    EXPECT_EQ(Frame().statusBar()->currentMessage(), runningHint);
    Command(ID_DEBUG_WINDOW);
    ASSERT_EQ(Dock().SelectedAddress(), std::nullopt);
    PanelKey(Qt::Key_F9);
    EXPECT_TRUE(Doc().GetBreakpoints().empty());
    EXPECT_EQ(Frame().statusBar()->currentMessage(), runningHint);

    // The next action ends the hint; paused, F9 takes PC.
    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
    EXPECT_TRUE(Frame().statusBar()->currentMessage().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return Dock().Snapshot().paused; }));
    const uint16_t pc = Dock().Snapshot().Register(DebugRegister::PC);
    PanelKey(Qt::Key_F9);
    EXPECT_EQ(Doc().GetBreakpoints(), std::vector<uint16_t>{pc});
    PanelKey(Qt::Key_F9);
    EXPECT_TRUE(Doc().GetBreakpoints().empty());

    // Running with a line selected, F9 sets it there.
    PanelKey(Qt::Key_F5);
    ASSERT_FALSE(Doc().IsDebugPaused());
    Dock().GoToListing(0x0004);
    ASSERT_EQ(Dock().SelectedAddress(), std::optional<uint16_t>(0x0004));
    PanelKey(Qt::Key_F9);
    EXPECT_EQ(Doc().GetBreakpoints(), std::vector<uint16_t>{0x0004});
    EXPECT_TRUE(Frame().statusBar()->currentMessage().isEmpty());
}

// A byte that takes no value says why when it is asked for one: a ROM byte, and any byte while the processor
// runs. Typed digits never jump elsewhere: paused they start the entry of the byte, running they do nothing.
TEST_F(DebuggerWindow, MemoryViewSaysWhyAByteTakesNoValueAndTypingStartsAnEntry)
{
    StartShown();
    Command(ID_DEBUG_WINDOW);
    Command(ID_CONTROL_POWER);
    QTableView* view = Dock().MemoryView();
    QAbstractItemModel* memory = view->model();
    const auto at = [&](uint16_t address) { return memory->index(address / 16, address % 16); };
    const auto doubleClick = [&](uint16_t address) {
        view->scrollTo(at(address));
        // A double-click as the window system delivers it: a click, then the second press as a double-click.
        const QPoint point = view->visualRect(at(address)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    };
    // Keys go where the keyboard is: the first to the view, the next to the entry it may have opened.
    const auto type = [&](uint16_t address, const char* keys) {
        Dock().GoToMemory(address);
        view->setFocus();
        for (const char* key = keys; *key; ++key)
            QTest::keyClick(QApplication::focusWidget(), *key);
    };
    ASSERT_TRUE(WaitFor([&] { return Dock().Snapshot().powered && !Dock().Snapshot().paused; }));

    // Running: typing changes nothing, not even which byte is current; a double-click says to stop first.
    type(0x1000, "3");
    EXPECT_EQ(view->currentIndex(), at(0x1000));
    EXPECT_TRUE(Dock().MessageLabel()->isHidden());
    doubleClick(0x1000);
    EXPECT_FALSE(Dock().MessageLabel()->isHidden());
    EXPECT_TRUE(Dock().MessageLabel()->text().startsWith(QStringLiteral("Erst anhalten")));

    PanelKey(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Dock().Snapshot().paused; }));
    EXPECT_TRUE(Dock().MessageLabel()->isHidden());
    // Paused, a ROM byte is read-only however it is asked.
    const QString readOnly =
        QStringLiteral("ROM ist nur lesbar: %1 liegt außerhalb des RAM (1000 bis 9FFF).");
    doubleClick(0x0000);
    EXPECT_EQ(Dock().MessageLabel()->text(), readOnly.arg(QStringLiteral("0000")));
    type(0xA001, "3");
    EXPECT_EQ(view->currentIndex(), at(0xA001));
    EXPECT_EQ(Dock().MessageLabel()->text(), readOnly.arg(QStringLiteral("A001")));

    // A RAM byte takes what is typed (the entry is taken once the event loop runs).
    type(0x1000, "7e");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] {
        CDebugSnapshot snapshot;
        Doc().TakeDebugSnapshot(snapshot);
        return snapshot.memory[0x1000] == 0x7E;
    }));
    EXPECT_EQ(view->currentIndex(), at(0x1000));
    EXPECT_TRUE(Dock().MessageLabel()->isHidden());
}

} // namespace
