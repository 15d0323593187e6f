// The student's own program in the main window: Debug > Programm laden of a HEX file and of a source, loading
// again by the command and on a change of the file, the refusals, and the program's labels and source lines
// in the debugger.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include "app/debugger_dock.h"
#include "app/program_dialogs.h"
#include "app/program_loader.h"
#include "app/resource.h"
#include "app_fixture.h"
#include "machine/trainer_commands.h"
#include "panel/trainer_view.h"
#include "platform/qt/view_host.h"
#include "toolchain/assembler.h"

namespace
{

// An Intel HEX file of data records, 16 bytes to a record, and its end record.
QByteArray HexFile(uint16_t address, const QByteArray& bytes)
{
    QByteArray text;
    for (qsizetype at = 0; at < bytes.size(); at += 16)
    {
        const QByteArray chunk = bytes.mid(at, 16);
        const auto where = static_cast<uint16_t>(address + at);
        QByteArray record;
        record.append(static_cast<char>(chunk.size()));
        record.append(static_cast<char>(where >> 8));
        record.append(static_cast<char>(where & 0xFF));
        record.append('\0');
        record.append(chunk);
        uint8_t sum = 0;
        for (char c : record)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        record.append(static_cast<char>(-sum));
        text += ':' + record.toHex().toUpper() + '\n';
    }
    return text + ":00000001FF\n";
}

// LD A,value; OUT (0Ch),A; JR $, and `padding` NOPs after it.
QByteArray LedBytes(uint8_t value, int padding = 0)
{
    const char code[] = {0x3E, static_cast<char>(value), static_cast<char>(0xD3), 0x0C,
                         0x18, static_cast<char>(0xFE)};
    return QByteArray(code, sizeof code) + QByteArray(padding, '\0');
}

// Calls a routine in a loop that lights the LEDs: labels for the listing, source lines for breakpoints.
constexpr const char* LOOP_SOURCE = "        org 1000h\n"
                                    "start:  ld sp,9C00h\n"
                                    "loop:   call print\n"
                                    "        jr loop\n"
                                    "\n"
                                    "print:  ld a,0A5h\n"
                                    "        out (0Ch),a\n"
                                    "        ret\n";

class ProgramWindow : public AppFixture
{
protected:
    void StartWindow()
    {
        WriteRoms();
        Write(QStringLiteral("empty.hex"), EMPTY_PROGRAM);
        ASSERT_TRUE(Start({Path(QStringLiteral("empty.hex"))}));
        Frame().resize(1400, 860);
        Frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        Frame().activateWindow();
    }
    static void RequireZ80asm()
    {
        if (!CAssembler(AssemblerKind::Z80asm).Find())
            GTEST_SKIP() << "z80asm is not installed (scripts/deps.sh installs it): sources are not tested";
    }
    int Leds() const
    {
        CVekTrainerView& view = Frame().GetView();
        int value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 1 | (view.m_binIO.m_leds[i].m_bOn.load() ? 1 : 0);
        return value;
    }
    QString StatusText() const { return Frame().statusBar()->currentMessage(); }
    // Debug > Programm laden with the file chosen, through its key while the panel has the keyboard; waits
    // until the load has finished.
    void LoadWithKey(const QString& path)
    {
        m_dialogs.m_openAnswers.push_back(path);
        Frame().GetViewHost().setFocus();
        QTest::keyClick(&Frame().GetViewHost(), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return !Frame().GetProgramLoader().IsBusy(); }));
        QCoreApplication::processEvents();
    }
    void Load(const QString& path)
    {
        m_dialogs.m_openAnswers.push_back(path);
        Frame().ExecuteCommand(ID_DEBUG_LOAD_PROGRAM);
        ASSERT_TRUE(WaitFor([&] { return !Frame().GetProgramLoader().IsBusy(); }));
        QCoreApplication::processEvents();
    }
    CDebuggerDock& Dock() const { return Frame().GetDebuggerDock(); }
    void ShowDock()
    {
        if (Dock().isHidden())
            Command(ID_DEBUG_WINDOW);
    }
    uint16_t Label(const char* name) const
    {
        const std::optional<uint16_t> value = Frame().GetProgram()->labels.Find(name);
        EXPECT_TRUE(value) << name;
        return value.value_or(0);
    }
};

TEST_F(ProgramWindow, HexFileLoadsWithItsKeyPowersOnAndRuns)
{
    StartWindow();
    EXPECT_FALSE(Frame().GetAction(ID_DEBUG_RELOAD_PROGRAM)->isEnabled());
    const QString hex = Write(QStringLiteral("leds.hex"), HexFile(0x1000, LedBytes(0x5A)));
    LoadWithKey(hex);
    EXPECT_EQ(m_dialogs.m_openRequests.back().filter,
              QStringLiteral("Programme (*.hex *.ihx *.asm *.z80 *.s);;Alle Dateien (*)"));
    EXPECT_TRUE(Doc().IsPowerOn());
    EXPECT_TRUE(WaitFor([&] { return Leds() == 0x5A; }));
    EXPECT_EQ(StatusText(), QStringLiteral("„leds.hex“ geladen: 6 Bytes ab 1000."));
    Frame().UpdateCommandUI();
    EXPECT_TRUE(Frame().GetAction(ID_DEBUG_RELOAD_PROGRAM)->isEnabled());
    EXPECT_TRUE(m_dialogs.m_messages.empty());
}

TEST_F(ProgramWindow, SourceIsAssembledAndRunsWhileTheMachineRuns)
{
    RequireZ80asm();
    StartWindow();
    Command(ID_CONTROL_POWER);
    const QString source = Write(QStringLiteral("leds.asm"), LOOP_SOURCE);
    LoadWithKey(source);
    ASSERT_TRUE(Frame().GetProgram());
    EXPECT_TRUE(WaitFor([&] { return Leds() == 0xA5; }));
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("„leds.asm“ geladen: ")))
        << StatusText().toStdString();
    EXPECT_TRUE(StatusText().endsWith(QStringLiteral("Bytes ab 1000."))) << StatusText().toStdString();
    // Nothing is left beside the student's file.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("leds.*")}, QDir::Files),
              QStringList{QStringLiteral("leds.asm")});
}

TEST_F(ProgramWindow, ReloadByKeyAndOnAChangeOfTheFileThenAVanishedFileIsToldOnce)
{
    StartWindow();
    const QString hex = Write(QStringLiteral("leds.hex"), HexFile(0x1000, LedBytes(0x5A)));
    Load(hex);
    ASSERT_TRUE(WaitFor([&] { return Leds() == 0x5A; }));

    // With reloading on change off, the new file waits for Strg+R.
    Command(ID_DEBUG_RELOAD_ON_CHANGE);
    EXPECT_FALSE(Frame().GetProgramLoader().ReloadOnChange());
    Write(QStringLiteral("leds.hex"), HexFile(0x1000, LedBytes(0x3C, 2)));
    QTest::keyClick(&Frame().GetViewHost(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Leds() == 0x3C; }));
    EXPECT_EQ(StatusText(), QStringLiteral("„leds.hex“ neu geladen: 8 Bytes ab 1000."));

    // On again (the default): a save is enough.
    Command(ID_DEBUG_RELOAD_ON_CHANGE);
    Write(QStringLiteral("leds.hex"), HexFile(0x1000, LedBytes(0x81, 4)));
    ASSERT_TRUE(WaitFor([&] { return Leds() == 0x81; }));
    // An editor's save by renaming a new file over the old one.
    Write(QStringLiteral("new.hex"), HexFile(0x1000, LedBytes(0x42, 6)));
    ASSERT_TRUE(QFile::remove(hex));
    ASSERT_TRUE(QFile::rename(Path(QStringLiteral("new.hex")), hex));
    ASSERT_TRUE(WaitFor([&] { return Leds() == 0x42; }));

    ASSERT_TRUE(QFile::remove(hex));
    ASSERT_TRUE(WaitFor([&] { return StatusText().contains(QStringLiteral("nicht mehr lesbar")); }));
    EXPECT_EQ(StatusText(), QStringLiteral("„leds.hex“ ist nicht mehr lesbar: nicht neu geladen."));
    EXPECT_TRUE(Doc().IsPowerOn());
    EXPECT_TRUE(m_dialogs.m_messages.empty());
}

TEST_F(ProgramWindow, RefusalsLoadNothing)
{
    StartWindow();
    // A record reaching into the monitor's ROM, with the power off: it stays off.
    Load(Write(QStringLiteral("rom.hex"), HexFile(0x0FFE, LedBytes(0x5A))));
    ASSERT_EQ(m_dialogs.m_messages.size(), 1u);
    EXPECT_EQ(m_dialogs.m_messages[0],
              QStringLiteral("Das Programm wird nicht geladen: Seine Bytes von 0FFE bis "
                             "1003 liegen nicht ganz im RAM (1000 bis 9FFF). Nichts "
                             "wurde geschrieben."));
    EXPECT_FALSE(Doc().IsPowerOn());
    EXPECT_EQ(Doc().Memory()[0x1000], 0);

    // The same while running: the machine runs on untouched.
    Command(ID_CONTROL_POWER);
    Load(Write(QStringLiteral("top.hex"), HexFile(0x9FFC, LedBytes(0x5A))));
    ASSERT_EQ(m_dialogs.m_messages.size(), 2u);
    EXPECT_TRUE(m_dialogs.m_messages[1].contains(QStringLiteral("9FFC bis A001")));
    EXPECT_EQ(Doc().Memory()[0x9FFC], 0);
    EXPECT_TRUE(Doc().IsPowerOn());

    // A broken HEX file.
    Load(Write(QStringLiteral("bad.hex"), ":0600000"));
    ASSERT_EQ(m_dialogs.m_messages.size(), 3u);
    EXPECT_EQ(Doc().Memory()[0x1000], 0);
}

TEST_F(ProgramWindow, SourceWithErrorsListsEachMessageAndLoadsNothing)
{
    RequireZ80asm();
    StartWindow();
    const QString source = Write(QStringLiteral("broken.asm"),
                                 "        org 1000h\n        ld a,5\n        frob a,b\n        jr $\n");
    Load(source);
    EXPECT_FALSE(Doc().IsPowerOn());
    EXPECT_EQ(Doc().Memory()[0x1000], 0);
    EXPECT_FALSE(Frame().GetProgram());
    CProgramMessagesDlg& messages = Frame().GetProgramMessages();
    ASSERT_TRUE(messages.isVisible());
    ASSERT_GE(messages.GetList().count(), 1);
    EXPECT_TRUE(messages.GetList().item(0)->text().startsWith(QStringLiteral("broken.asm:3: ")))
        << messages.GetList().item(0)->text().toStdString();
    // Once the source is right, the next load closes the list.
    Write(QStringLiteral("broken.asm"), "        org 1000h\n        ld a,5\n        jr $\n");
    Load(source);
    EXPECT_TRUE(Doc().IsPowerOn());
    EXPECT_FALSE(messages.isVisible());
}

TEST_F(ProgramWindow, LoadWhilePausedStaysPausedAtTheStart)
{
    StartWindow();
    ShowDock();
    Command(ID_CONTROL_POWER);
    Command(ID_DEBUG_PAUSE);
    ASSERT_TRUE(Doc().IsDebugPaused());
    Doc().SetDebugRegister(DebugRegister::SP, 0x9B00);
    Load(Write(QStringLiteral("leds.hex"), HexFile(0x2000, LedBytes(0x5A))));
    EXPECT_TRUE(Doc().IsDebugPaused());
    EXPECT_EQ(Doc().GetDebugStopAddress(), 0x2000);
    EXPECT_EQ(Dock().Snapshot().Register(DebugRegister::PC), 0x2000);
    EXPECT_EQ(Dock().Snapshot().Register(DebugRegister::SP), 0x9B00);
    EXPECT_TRUE(Dock().StateLabel()->text().startsWith(QStringLiteral("Angehalten bei 2000")));
    EXPECT_EQ(Leds(), 0);
    Command(ID_DEBUG_PAUSE); // continue
    EXPECT_TRUE(WaitFor([&] { return Leds() == 0x5A; }));
}

TEST_F(ProgramWindow, LabelsInTheListingAndGoToALabel)
{
    RequireZ80asm();
    StartWindow();
    ShowDock();
    Load(Write(QStringLiteral("loop.asm"), LOOP_SOURCE));
    ASSERT_TRUE(Frame().GetProgram());
    const uint16_t print = Label("print");
    Command(ID_DEBUG_PAUSE);

    QLineEdit* address = Dock().ListingAddressEdit();
    address->setText(QStringLiteral("loop"));
    QTest::keyClick(address, Qt::Key_Return);
    QTableWidget* listing = Dock().Listing();
    EXPECT_EQ(Dock().CodeTabs()->currentIndex(), 0);
    // The label's own line, then its instruction with the routine by name.
    EXPECT_TRUE(Dock().IsLabelLine(0));
    EXPECT_EQ(listing->item(0, 2)->text(), QStringLiteral("loop:"));
    EXPECT_EQ(Dock().SelectedAddress(), Label("loop"));
    EXPECT_EQ(listing->item(1, 3)->text(), QStringLiteral("CALL print"));
    EXPECT_EQ(
        listing->item(1, 3)->toolTip(),
        QStringLiteral("print = %1").arg(print, 4, 16, QLatin1Char('0')).toUpper().replace("PRINT", "print"));
    EXPECT_EQ(listing->item(2, 3)->text(), QStringLiteral("JR loop"));

    // "name+N" is taken too, and a name that is none is refused.
    address->setText(QStringLiteral("print+2"));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(Dock().SelectedAddress(), print + 2);
    address->setText(QStringLiteral("nirgends"));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_TRUE(Dock().MessageLabel()->text().contains(QStringLiteral("Marken des Programms")));

    // The breakpoint field takes a label.
    Dock().BreakpointEdit()->setText(QStringLiteral("print"));
    QTest::keyClick(Dock().BreakpointEdit(), Qt::Key_Return);
    EXPECT_EQ(Doc().GetBreakpoints(), std::vector<uint16_t>{print});
}

// A HEX program without a symbol file beside it gets its names from one chosen with Debug > Symbole laden;
// bad lines are skipped and counted, a file that cannot be read is refused with its message.
TEST_F(ProgramWindow, SymbolsChosenByTheUserNameTheListing)
{
    StartWindow();
    ShowDock();
    LoadWithKey(Write(QStringLiteral("leds.hex"), HexFile(0x1000, LedBytes(0x5A))));
    m_dialogs.m_openAnswers.push_back(
        Write(QStringLiteral("names.sym"), "start: equ $1000\nthis is no symbol\nlight EQU 01002H\n"));
    Command(ID_DEBUG_LOAD_SYMBOLS);
    EXPECT_EQ(m_dialogs.m_openRequests.back().filter,
              QStringLiteral("Symboldateien (*.sym *.lbl *.lab);;Alle Dateien (*)"));
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("2 Symbole aus „names.sym“ geladen.")))
        << StatusText().toStdString();
    Command(ID_DEBUG_PAUSE);
    QLineEdit* address = Dock().ListingAddressEdit();
    address->setText(QStringLiteral("start"));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(Dock().SelectedAddress(), 0x1000);
    EXPECT_TRUE(Dock().IsLabelLine(0));
    EXPECT_EQ(Dock().Listing()->item(0, 2)->text(), QStringLiteral("start:"));

    m_dialogs.m_openAnswers.push_back(Path(QStringLiteral("missing.sym")));
    Command(ID_DEBUG_LOAD_SYMBOLS);
    ASSERT_EQ(m_dialogs.m_messages.size(), 1u);
}

TEST_F(ProgramWindow, BreakpointFromASourceLineStopsThereAndSteppingFollowsTheSource)
{
    RequireZ80asm();
    StartWindow();
    ShowDock();
    Load(Write(QStringLiteral("loop.asm"), LOOP_SOURCE));
    ASSERT_TRUE(Frame().GetProgram());
    ASSERT_EQ(Dock().CodeTabs()->currentWidget(), Dock().Source());
    QTableWidget* source = Dock().Source();
    ASSERT_EQ(source->rowCount(), 8);
    EXPECT_EQ(source->item(6, 2)->text(), QStringLiteral("        out (0Ch),a"));

    // A line without code takes no breakpoint; the margin of "out (0Ch),a" does.
    QTest::mouseClick(source->viewport(), Qt::LeftButton, {},
                      source->visualItemRect(source->item(4, 0)).center());
    EXPECT_TRUE(Doc().GetBreakpoints().empty());
    QTest::mouseClick(source->viewport(), Qt::LeftButton, {},
                      source->visualItemRect(source->item(6, 0)).center());
    const uint16_t out = static_cast<uint16_t>(Label("print") + 2);
    EXPECT_EQ(Doc().GetBreakpoints(), std::vector<uint16_t>{out});
    ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
    EXPECT_EQ(Doc().GetDebugStopAddress(), out);
    EXPECT_EQ(Doc().GetDebugStopReason(), DebugStop::Breakpoint);
    ASSERT_TRUE(WaitFor([&] { return Dock().SourcePcLine() == 7; }));
    EXPECT_EQ(source->item(6, 0)->text(), QStringLiteral("●"));

    // A step goes to the next line; F9 on the selected source line clears the breakpoint.
    Command(ID_DEBUG_STEP);
    ASSERT_TRUE(WaitFor([&] { return Dock().SourcePcLine() == 8; }));
    source->selectRow(6);
    Command(ID_DEBUG_BREAKPOINT);
    EXPECT_TRUE(Doc().GetBreakpoints().empty());
}

TEST_F(ProgramWindow, AProgramOpenedAsADocumentGetsTheHint)
{
    StartWindow();
    const QString hex = Write(QStringLiteral("leds.hex"), HexFile(0x1000, LedBytes(0x5A)));
    m_dialogs.m_openAnswers.push_back(hex);
    Command(ID_FILE_OPEN);
    QCoreApplication::processEvents();
    EXPECT_EQ(StatusText(), QString::fromUtf8(CMainFrame::PROGRAM_HINT));
    EXPECT_EQ(StatusText(), QStringLiteral("Programme lädt Debug > Programm laden (Strg+L)"));
    // A document of its own kind gets none.
    m_dialogs.m_openAnswers.push_back(Write(QStringLiteral("board.vek"), ""));
    Command(ID_FILE_OPEN);
    QCoreApplication::processEvents();
    EXPECT_TRUE(StatusText().isEmpty());
}

// Named on the command line, the program file is the document too: the hint shows once the window does,
// in place of the prompt, not over it.
TEST_F(ProgramWindow, TheHintAtTheStartTakesThePromptsPlace)
{
    const QString hex = Write(QStringLiteral("leds.hex"), HexFile(0x1000, LedBytes(0x5A)));
    ASSERT_TRUE(Start({hex}));
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    EXPECT_TRUE(WaitFor([&] { return StatusText() == QString::fromUtf8(CMainFrame::PROGRAM_HINT); }, 2000));
    EXPECT_FALSE(Frame().GetPromptPane().isVisible());
}

TEST_F(ProgramWindow, AssemblerIsChosenAndRemembered)
{
    StartWindow();
    QString command;
    m_dialogs.m_modal = [&](QDialog& dialog) {
        auto& chooser = static_cast<CAssemblerDlg&>(dialog);
        chooser.SetKind(AssemblerKind::Pasmo);
        command = chooser.GetCommandEdit().text();
    };
    Command(ID_EXTRAS_ASSEMBLER);
    ASSERT_EQ(m_dialogs.m_modalTitles.size(), 1u);
    EXPECT_EQ(m_dialogs.m_modalTitles[0], QStringLiteral("Assembler"));
    EXPECT_TRUE(command.startsWith(QStringLiteral("pasmo "))) << command.toStdString();
    EXPECT_EQ(Frame().GetProgramLoader().Options().assembler.Kind(), AssemblerKind::Pasmo);
    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().GetProgramLoader().Options().assembler.Kind(), AssemblerKind::Pasmo);
}

} // namespace
