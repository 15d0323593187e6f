// Machine state files in the main window: the Debug menu's save and load, the power switched on for a load,
// the question about other ROM images, refusals, the command line's --state and a dropped state file.
#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>

#include "app_fixture.h"
#include "machine/machine_state.h"
#include "machine/trainer_commands.h"

namespace
{

// At 0000: LD HL,2000h; INC (HL); HALT.
const QByteArray HALT_ROM("\x21\x00\x20\x34\x76", 5);
constexpr uint16_t MARK = 0x3000;

bool DropFile(QWidget& window, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

class StateWindow : public AppFixture
{
protected:
    bool StartWith(QStringList arguments = {})
    {
        WriteRoms(HALT_ROM);
        arguments << Write(QStringLiteral("program.hex"), EMPTY_PROGRAM);
        return Start(arguments);
    }
    // Power on, and wait until the processor, started by power-on's Reset, stands in its HALT.
    bool PowerOnToHalt()
    {
        Command(ID_CONTROL_POWER);
        return Doc().IsPowerOn() && WaitFor([&] { return Doc().SampleProcessor().halted; });
    }
    uint8_t Byte(uint16_t address) const
    {
        CDebugSnapshot snapshot;
        Doc().TakeDebugSnapshot(snapshot);
        return snapshot.memory[address];
    }
    // The RAM byte MARK set while paused; the processor then goes on in its HALT.
    void Mark(uint8_t value)
    {
        Doc().DebugPause();
        ASSERT_TRUE(Doc().SetDebugMemory(MARK, value));
        Doc().DebugContinue();
    }
    // A state with MARK at `value`, at 2 MHz, saved through the menu while the processor runs.
    QString SaveMarked(uint8_t value)
    {
        Command(ID_EXTRAS_SPEED_2MHZ);
        Mark(value);
        const QString path = Path(QStringLiteral("saved.vekstate"));
        m_dialogs.m_saveAnswers = {Path(QStringLiteral("saved"))}; // the suffix is added
        Command(ID_DEBUG_SAVE_STATE);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE(m_dialogs.m_messages.empty()) << m_dialogs.m_messages.front().toStdString();
        return path;
    }
    bool Loaded() const
    {
        return Frame().statusBar()->currentMessage().startsWith(QStringLiteral("Zustand geladen"));
    }
    QSettings Settings() const
    {
        return QSettings(QString::fromLatin1(CVekTrainerApp::REGISTRY_KEY), QStringLiteral("VekTrainer"));
    }
};

} // namespace

// Saving parks the running processor and lets it run on; a load with the power off switches it on, lets
// power-on's Reset run and then loads, with the state's clock in the speed menu and the setting.
TEST_F(StateWindow, SavedWhileRunningAndLoadedWithThePowerOff)
{
    ASSERT_TRUE(StartWith());
    EXPECT_FALSE(State(ID_DEBUG_SAVE_STATE).m_bEnabled) << "nothing to save with the power off";
    EXPECT_TRUE(State(ID_DEBUG_LOAD_STATE).m_bEnabled);
    ASSERT_TRUE(PowerOnToHalt());
    const QString path = SaveMarked(0x77);
    EXPECT_EQ(m_dialogs.m_saveRequests.back().filter,
              QStringLiteral("Zustandsdateien (*.vekstate);;Alle Dateien (*)"));
    EXPECT_FALSE(Doc().IsDebugPaused());
    const uint32_t before = Doc().SampleTStates();
    EXPECT_TRUE(WaitFor([&] { return Doc().SampleTStates() != before; })) << "the processor runs on";
    CMachineState saved;
    std::string message;
    ASSERT_TRUE(ReadStateFile(path.toStdString(), saved, message)) << message;
    EXPECT_EQ(saved.memory[MARK], 0x77);
    EXPECT_EQ(saved.clockHz, 2'000'000u);

    Command(ID_EXTRAS_SPEED_UNLIMITED);
    Command(ID_CONTROL_POWER);
    ASSERT_FALSE(Doc().IsPowerOn());
    m_dialogs.m_openAnswers = {path};
    Command(ID_DEBUG_LOAD_STATE);
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    EXPECT_TRUE(Doc().IsPowerOn());
    EXPECT_TRUE(m_dialogs.m_messages.empty());
    EXPECT_EQ(Byte(MARK), 0x77);
    CDebugSnapshot snapshot;
    Doc().TakeDebugSnapshot(snapshot);
    EXPECT_EQ(snapshot.Register(DebugRegister::PC), saved.cpu.PC);
    EXPECT_TRUE(State(ID_EXTRAS_SPEED_2MHZ).m_nCheck);
    EXPECT_EQ(Settings().value(QStringLiteral("extras/clockHz")).toUInt(), 2'000'000u);

    // Loaded again while it runs: the processor goes on from the state.
    Mark(0x01);
    m_dialogs.m_openAnswers = {path};
    Command(ID_DEBUG_LOAD_STATE);
    EXPECT_EQ(Byte(MARK), 0x77);
    EXPECT_FALSE(Doc().IsDebugPaused());
}

// A file that cannot be loaded is reported with its reason and changes nothing: with the power off it stays
// off. A state of other ROM images is loaded only when the user says yes.
TEST_F(StateWindow, RefusalsAndOtherRomImagesLeaveTheMachineAlone)
{
    ASSERT_TRUE(StartWith());
    ASSERT_TRUE(PowerOnToHalt());
    const QString path = SaveMarked(0x77);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray damaged = file.readAll();
    damaged[40] = static_cast<char>(damaged[40] ^ 1);
    const QString bad = Write(QStringLiteral("bad.vekstate"), damaged);

    Mark(0x11);
    m_dialogs.m_openAnswers = {bad};
    Command(ID_DEBUG_LOAD_STATE);
    ASSERT_EQ(m_dialogs.m_messages.size(), 1u);
    EXPECT_TRUE(m_dialogs.m_messages[0].contains(QStringLiteral("Prüfsumme")))
        << m_dialogs.m_messages[0].toStdString();
    EXPECT_EQ(Byte(MARK), 0x11);

    Command(ID_CONTROL_POWER);
    m_dialogs.m_openAnswers = {bad};
    Command(ID_DEBUG_LOAD_STATE);
    ASSERT_EQ(m_dialogs.m_messages.size(), 2u);
    EXPECT_TRUE(m_dialogs.m_messages[1].startsWith(QStringLiteral("Der Zustand kann nicht geladen werden.")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Doc().IsPowerOn()) << "a bad file does not switch the trainer on";

    // Other terminal firmware now.
    Write(QStringLiteral("term80-a000.bin"), QByteArray(8192, '\x44'));
    ASSERT_TRUE(PowerOnToHalt());
    Mark(0x11);
    m_dialogs.m_openAnswers = {path};
    m_dialogs.m_yesNoAnswers = {false};
    Command(ID_DEBUG_LOAD_STATE);
    ASSERT_EQ(m_dialogs.m_questions.size(), 1u);
    EXPECT_TRUE(m_dialogs.m_questions[0].contains(QStringLiteral("term80-a000.bin")));
    EXPECT_TRUE(m_dialogs.m_questions[0].contains(QStringLiteral("trotzdem laden")));
    EXPECT_EQ(Byte(MARK), 0x11);
    EXPECT_EQ(m_dialogs.m_messages.size(), 2u);
    m_dialogs.m_openAnswers = {path};
    m_dialogs.m_yesNoAnswers = {true};
    Command(ID_DEBUG_LOAD_STATE);
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(Byte(MARK), 0x77);
    EXPECT_EQ(Byte(0xA000), 0x00) << "the state's own ROM contents";
}

// --state and --state= switch the trainer on and load the file; a state file dropped on the window is loaded,
// not opened as the document.
TEST_F(StateWindow, CommandLineAndDropLoadAfterPowerOn)
{
    ASSERT_TRUE(StartWith());
    ASSERT_TRUE(PowerOnToHalt());
    const QString path = SaveMarked(0x77);
    m_app.reset();

    // Power-on at start-up searches the current folder for the ROM images.
    const CCurrentDir here(m_dir.path());
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--state"), path}, QStringList{QStringLiteral("--state=") + path}})
    {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(StartWith(arguments));
        ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
        EXPECT_EQ(Byte(MARK), 0x77);
        m_app.reset();
    }

    ASSERT_TRUE(StartWith());
    Frame().show();
    const QString title = Title();
    EXPECT_TRUE(DropFile(Frame(), path));
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    EXPECT_EQ(Byte(MARK), 0x77);
    EXPECT_EQ(Title(), title) << "the document stays";
    EXPECT_TRUE(m_dialogs.m_messages.empty());
}
