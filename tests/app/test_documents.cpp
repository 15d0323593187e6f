// Command line, New, Open, Save, Save as, dropped files and recent files; the program file stays as it is.
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include "app/resource.h"
#include "app_fixture.h"

namespace
{

// Sends a drag with the files onto the window and drops it; true when the window took the drop.
bool DropFiles(QWidget& window, const QStringList& paths)
{
    // Both events keep only a pointer to this object. It has to outlive both sendEvent calls,
    // which deliver at once and return when the window has handled the event.
    QMimeData data;
    QList<QUrl> urls;
    // With no paths the URL list stays empty but the drag is still sent, so a caller can check
    // that the window refuses it.
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // The events go straight to the window and not through a search for the child below the
    // pointer. The position only has to lie inside: a window of 800 by 600 gets 400, 300.
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // As in a real drag, a window that does not accept the enter event never sees the drop. False
    // therefore means a refusal at either step.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

// A program that stores 0x42 at 0x1000.
constexpr const char* MARKED_PROGRAM = ":0110000042AD\n:00000001FF\n";

} // namespace

using Documents = AppFixture;

// Each row starts the program anew and compares two results that are chosen separately: the
// program file, which Power loads, and the document, which the title shows. A HEX argument sets
// both, a .vek argument only the document, and --program only the program file.
TEST_F(Documents, CommandLineNamesTheProgramFileAndTheDocument)
{
    // The program is installed with its demo and starts in the home folder; CAMEL80A.HEX lies there or not.
    const QString demo = Write(QStringLiteral("share/vektrainer/firmware/demo.hex"), EMPTY_PROGRAM);
    const QString hex = Write(QStringLiteral("prog.hex"), EMPTY_PROGRAM);
    const QString vek = Write(QStringLiteral("paper.vek"), {});
    const QString upperVek = Write(QStringLiteral("NOTES.VEK"), {});
    // Kept for its path: the loop removes this file before each row and writes it again only where
    // the row wants it.
    const QString camel = Write(QStringLiteral("home/CAMEL80A.HEX"), EMPTY_PROGRAM);
    // The rows expect the bare name CAMEL80A.HEX and not a full path, so the home folder has to be
    // the current one while they run.
    const CCurrentDir home(Path(QStringLiteral("home")));
    const std::string inHome = "CAMEL80A.HEX";
    const QString program = QStringLiteral("--program");
    struct Case
    {
        const char* name;
        QStringList arguments;
        // False removes the default program from the current folder, so that a start without a
        // program name has to fall back on the demo.
        bool camelInHome;
        std::string programFile;
        // "Unbenannt" stands for a start without a document. This is how a row tells a file that
        // is only the program from one that is also the document.
        QString title;
    };
    // The order matters at the end: the check of the recent file list after the loop expects the
    // document of the last row, prog.hex, in front. A new last row with another document has to
    // change that check too.
    const Case cases[] = {
        {"nothing: the current folder's CAMEL80A.HEX",
         {},
         true,
         inHome,
         QStringLiteral("Unbenannt - VekTrainer")},
        {"nothing, none in the current folder: the bundled demo",
         {},
         false,
         demo.toStdString(),
         QStringLiteral("Unbenannt - VekTrainer")},
        {"a HEX file is the program and the document",
         {hex},
         true,
         hex.toStdString(),
         QStringLiteral("prog.hex - VekTrainer")},
        {"a .vek file is the document only", {vek}, true, inHome, QStringLiteral("paper.vek - VekTrainer")},
        {"a .VEK file too, and the demo stands in",
         {upperVek},
         false,
         demo.toStdString(),
         QStringLiteral("NOTES.VEK - VekTrainer")},
        {"--program alone",
         {program, hex},
         true,
         hex.toStdString(),
         QStringLiteral("Unbenannt - VekTrainer")},
        {"--program= with a document",
         {program + QLatin1Char('=') + hex, vek},
         false,
         hex.toStdString(),
         QStringLiteral("paper.vek - VekTrainer")},
        {"--program wins over a HEX document",
         {hex, program, demo},
         true,
         demo.toStdString(),
         QStringLiteral("prog.hex - VekTrainer")},
        {"extra names are ignored",
         {hex, QStringLiteral("other")},
         true,
         hex.toStdString(),
         QStringLiteral("prog.hex - VekTrainer")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An earlier row may have left the file there. The result is ignored because a missing
        // file is just as good.
        QFile::remove(camel);
        if (c.camelInHome)
            Write(QStringLiteral("home/CAMEL80A.HEX"), EMPTY_PROGRAM);
        ASSERT_TRUE(Start(c.arguments));
        // The application and the document each hold the name, so both are compared; a start that
        // set only one of them would pass half the check.
        EXPECT_EQ(m_app->m_programFile, c.programFile);
        EXPECT_EQ(Doc().GetProgramFile(), c.programFile);
        EXPECT_EQ(Title(), c.title);
        // The application goes before the next row, so that no document or program file carries
        // over.
        m_app.reset();
    }
    // The opened file went into the recent file list.
    CVekTrainerApp fresh;
    // This second application object is never started; it only reads what the rows left in the
    // settings. Entry 0 is the newest, the prog.hex of the last row.
    fresh.GetRecentFiles().Load();
    EXPECT_EQ(fresh.GetRecentFiles().Get(0), hex);
}

// A command line that cannot be followed ends the program with status 2 before any window: the reason and
// a pointer to --help on the standard error, no message box.
TEST_F(Documents, CommandLineErrorsEndBeforeAnyWindow)
{
    // The file exists, so a row that names it can fail only because of its options.
    const QString hex = Write(QStringLiteral("prog.hex"), EMPTY_PROGRAM);
    const struct
    {
        QStringList arguments;
        // Part of the first line, not the whole of it: the --speed row, for one, gives just the
        // beginning of a longer sentence.
        QString reason;
    } cases[] = {
        {{QStringLiteral("--program")}, QStringLiteral("--program braucht den Namen einer Programmdatei.")},
        {{QStringLiteral("x.vek"), QStringLiteral("--program=")},
         QStringLiteral("--program braucht den Namen einer Programmdatei.")},
        {{QStringLiteral("--program"), QString(), hex},
         QStringLiteral("--program braucht den Namen einer Programmdatei.")},
        {{hex, QStringLiteral("--bogus")}, QStringLiteral("unbekannte Option „--bogus“.")},
        {{QStringLiteral("-x"), hex}, QStringLiteral("unbekannte Option „-x“.")},
        {{QStringLiteral("--print=now")}, QStringLiteral("unbekannte Option „--print=now“.")},
        {{QStringLiteral("--speed")}, QStringLiteral("--speed braucht eine Taktfrequenz")},
        {{QStringLiteral("--state")}, QStringLiteral("--state braucht den Namen einer Zustandsdatei.")},
        {{QStringLiteral("--state=")}, QStringLiteral("--state braucht den Namen einer Zustandsdatei.")},
        {{QStringLiteral("--state"), QString(), hex},
         QStringLiteral("--state braucht den Namen einer Zustandsdatei.")},
        // The first error is the one reported.
        {{QStringLiteral("--first"), QStringLiteral("--second")}, QStringLiteral("„--first“")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // Both captures begin before the start, since the text is written during it. Each row has
        // its own pair, so one row's output cannot count for the next.
        const CStreamCapture out(std::cout);
        const CStreamCapture err(std::cerr);
        EXPECT_FALSE(Start(c.arguments));
        // A start that fails still leaves the application object in place, and the exit status is
        // read from it.
        EXPECT_EQ(m_app->GetExitCode(), 2);
        EXPECT_EQ(m_app->GetMainFrame(), nullptr);
        EXPECT_TRUE(m_dialogs.m_messages.empty());
        EXPECT_TRUE(out.Text().isEmpty());
        // Two lines that each end in a newline split into three parts, the last one empty. The
        // size is asserted because the lines below index into the list.
        const QStringList lines = err.Text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("vektrainer: "))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.reason)) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("„vektrainer --help“ zeigt alle Optionen."));
        m_app.reset();
    }
}

// --help and --version answer on the standard output and end with status 0, whatever else the command
// line holds; after "--" they are names like any other, as is a lone "-".
TEST_F(Documents, HelpAndVersionAnswerOnTheStandardOutput)
{
    // The rows mix the two options with errors on purpose: -h wins over the unknown --bogus after
    // it, --version over the bad --speed value before it, and --help over --version although it
    // comes second.
    const struct
    {
        QStringList arguments;
        QString output;
    } cases[] = {
        {{QStringLiteral("--help")}, CCommandLineInfo::UsageText()},
        {{QStringLiteral("-h"), QStringLiteral("--bogus")}, CCommandLineInfo::UsageText()},
        {{QStringLiteral("--speed"), QStringLiteral("x"), QStringLiteral("--version")},
         QStringLiteral("vektrainer " VEK_VERSION "\n")},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, CCommandLineInfo::UsageText()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CStreamCapture out(std::cout);
        const CStreamCapture err(std::cerr);
        EXPECT_FALSE(Start(c.arguments));
        EXPECT_EQ(m_app->GetExitCode(), 0);
        EXPECT_EQ(m_app->GetMainFrame(), nullptr);
        EXPECT_EQ(out.Text(), c.output);
        // An error elsewhere on the line must not be reported beside the answer, so the standard
        // error stays empty in the --bogus and --speed rows too.
        EXPECT_TRUE(err.Text().isEmpty());
        m_app.reset();
    }
    // The help names every option that the parser takes, each as a word of its own, and each does what the
    // help says; and it names no option that the parser does not take.
    const QString help = CCommandLineInfo::UsageText();
    const struct
    {
        const char* option;
        // What has to follow the option for a parse without error; empty for an option that stands
        // alone.
        QStringList value;
        // Looks at the member that the option is to set, so an option that is accepted but has no
        // effect fails. For --speed the value "2,5" is in MHz with a decimal comma and has to
        // arrive as 2500000 Hz.
        std::function<bool(const CCommandLineInfo&)> taken;
    } options[] = {
        {"-h", {}, [](const CCommandLineInfo& info) { return info.m_bShowHelp; }},
        {"--help", {}, [](const CCommandLineInfo& info) { return info.m_bShowHelp; }},
        {"--version", {}, [](const CCommandLineInfo& info) { return info.m_bShowVersion; }},
        {"--program",
         {QStringLiteral("prog.hex")},
         [](const CCommandLineInfo& info) { return info.m_strProgramFile == QLatin1String("prog.hex"); }},
        {"--speed",
         {QStringLiteral("2,5")},
         [](const CCommandLineInfo& info) { return info.m_nClockHz == 2500000u; }},
        {"--state",
         {QStringLiteral("s.vekstate")},
         [](const CCommandLineInfo& info) { return info.m_strStateFile == QLatin1String("s.vekstate"); }},
        {"-p",
         {},
         [](const CCommandLineInfo& info) { return info.m_nShellCommand == CCommandLineInfo::FilePrint; }},
        {"--print",
         {},
         [](const CCommandLineInfo& info) { return info.m_nShellCommand == CCommandLineInfo::FilePrint; }},
        {"--",
         {QStringLiteral("-p")},
         [](const CCommandLineInfo& info) { return info.m_strFileName == QLatin1String("-p"); }},
    };
    // Collects the options of the table for the two checks in the other direction: the words found
    // in the help, and the single letters.
    QStringList named;
    for (const auto& o : options)
    {
        SCOPED_TRACE(o.option);
        const CCommandLineInfo info = CCommandLineInfo::Parse(QStringList{QLatin1String(o.option)} + o.value);
        EXPECT_TRUE(info.m_strUsageError.isEmpty()) << info.m_strUsageError.toStdString();
        EXPECT_TRUE(o.taken(info));
        // The option has to stand between line ends, spaces or commas. Without these borders "-p"
        // would be found inside "--print" or "--program", and a help text that lacks it would
        // pass. The multiline option lets ^ and $ match at every line.
        const QRegularExpression word(
            QStringLiteral("(^|[ ,])%1([ ,\n]|$)").arg(QRegularExpression::escape(QLatin1String(o.option))),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(word.match(help).hasMatch()) << "the help does not name " << o.option;
        named << QLatin1String(o.option);
    }
    // Every option word of the help, as a manual page's check finds them, is one of those.
    QRegularExpressionMatchIterator words =
        QRegularExpression(QStringLiteral("(?:^|[ ,])(--?[a-z][a-z-]*)"), QRegularExpression::MultilineOption)
            .globalMatch(help);
    // Counted because the loop alone would also pass if the pattern found nothing.
    int found = 0;
    while (words.hasNext())
    {
        // Group 1 is the bare option; the whole match can also hold the space or comma before it.
        const QString option = words.next().captured(1);
        EXPECT_TRUE(named.contains(option)) << "the help names " << option.toStdString();
        ++found;
    }
    // The pattern wants a letter after the dashes, so the table's "--" is never among these words.
    // Repeated words count again, which is why this is a lower bound and not an exact number.
    EXPECT_GE(found, 7);
    // The single letters the parser takes are the help's: any other one is an unknown option.
    for (char letter = 'a'; letter <= 'z'; ++letter)
        for (const char c : {letter, static_cast<char>(letter - 'a' + 'A')})
        {
            // The second character of each pair is the capital letter: for 'b' the sum is 1 + 'A',
            // which is 'B'.
            const QString option = QStringLiteral("-") + QLatin1Char(c);
            const bool unknown = CCommandLineInfo::Parse({option}).m_strUsageError.contains(
                QStringLiteral("unbekannte Option"));
            // Of the 52 options tried, only -h and -p are in the list and must be known; the
            // others must be refused. A new short option therefore needs a row in the table above
            // and a word in the help.
            EXPECT_EQ(unknown, !named.contains(option)) << option.toStdString();
        }

    // In the first list "--" turns "--help" into a file name. In the second "-" is itself the file
    // name, and the "--version" after it is still an option.
    for (const QStringList& names : {QStringList{QStringLiteral("--"), QStringLiteral("--help")},
                                     QStringList{QStringLiteral("-"), QStringLiteral("--version")}})
    {
        const CCommandLineInfo info = CCommandLineInfo::Parse(names);
        // The index picks the word that has to become the file name: number 1, "--help", after
        // "--", but number 0 when the list starts with the lone "-".
        EXPECT_EQ(info.m_strFileName, names[names[0] == QLatin1String("--") ? 1 : 0]);
        EXPECT_FALSE(info.m_bShowHelp);
        EXPECT_EQ(info.m_bShowVersion, names[0] == QLatin1String("-"));
        EXPECT_TRUE(info.m_strUsageError.isEmpty());
    }
}

// The program itself checks its whole command line before it asks for the window system: --help and
// --version answer, and a command-line error is reported with its status, also without a display. Without
// one a start ends with a message instead of Qt's abort, as does a display that is named but does not answer.
TEST_F(Documents, TheProgramAnswersItsCommandLineWithoutAWindow)
{
    // An X display that no server holds.
    int unused = 4711;
    // A local X server keeps a socket named X and its display number in this folder. If X4711
    // exists, 4712 is tried, and so on up to the first free number.
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    const QString usageHint = QStringLiteral("„vektrainer --help“ zeigt alle Optionen.\n");
    const QString noDisplay = QStringLiteral(
        "vektrainer: Keine grafische Anzeige: DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt.\n");
    // What the child process finds as its display. The loop first takes the inherited settings
    // away and then adds what the row asks for.
    enum Display
    {
        // Nothing is added, so neither the environment nor the Qt platform offers a display.
        None,
        Offscreen,
        // DISPLAY is set, so the check of the variables passes and only the attempt to connect
        // fails.
        DeadX,
    };
    const struct
    {
        QStringList arguments;
        Display display;
        // 0 for an answer, 2 for a command line that cannot be followed, 1 when the command line
        // is good but there is no display to use.
        int status;
        QString out;
        // The end of the standard error; for a row without a display it is the whole text.
        QString err;
    } cases[] = {
        {{QStringLiteral("--help")}, None, 0, CCommandLineInfo::UsageText(), QString()},
        {{QStringLiteral("--version")}, None, 0, CCommandLineInfo::VersionText(), QString()},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--version")},
         None,
         0,
         CCommandLineInfo::VersionText(),
         QString()},
        {{QStringLiteral("--bogus")},
         None,
         2,
         QString(),
         QStringLiteral("vektrainer: unbekannte Option „--bogus“.\n") + usageHint},
        {{QStringLiteral("--bogus")},
         Offscreen,
         2,
         QString(),
         QStringLiteral("vektrainer: unbekannte Option „--bogus“.\n") + usageHint},
        {{QStringLiteral("--speed"), QStringLiteral("99")},
         None,
         2,
         QString(),
         QStringLiteral(
             "vektrainer: --speed braucht eine Taktfrequenz in MHz: 0 für unbegrenzt oder 0,1 bis 50 "
             "(Dezimalkomma oder -punkt), nicht „99“.\n") +
             usageHint},
        {{QStringLiteral("--speed")},
         None,
         2,
         QString(),
         QStringLiteral(
             "vektrainer: --speed braucht eine Taktfrequenz in MHz: 0 für unbegrenzt oder 0,1 bis 50 "
             "(Dezimalkomma oder -punkt).\n") +
             usageHint},
        {{}, None, 1, QString(), noDisplay},
        {{QStringLiteral("--print")}, None, 1, QString(), noDisplay},
        {{QStringLiteral("-platform"), QStringLiteral("xcb")},
         None,
         1,
         QString(),
         QStringLiteral("vektrainer: Keine grafische Anzeige für die Qt-Plattform „xcb“: DISPLAY ist nicht "
                        "gesetzt.\n")},
        {{},
         DeadX,
         1,
         QString(),
         QStringLiteral("vektrainer: Die grafische Anzeige lässt sich nicht öffnen.\n")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString() + " display " +
                     std::to_string(c.display));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // These would otherwise come from the session or the test run itself and give the child a
        // display that the row does not mean it to have.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        // No Wayland socket where the program would look for one.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        if (c.display == Offscreen)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else if (c.display == DeadX)
            environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(unused));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(m_dir.path());
        program.start(QStringLiteral(VEK_APP_EXECUTABLE), c.arguments);
        // False after a minute without an end, and also when the program could not be started; the
        // checks below would then have nothing to look at.
        ASSERT_TRUE(program.waitForFinished(60000));
        // Qt's abort would end the process by a signal, which counts as a crash exit. The exit
        // code has a meaning only after a normal one.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()), c.out);
        // Qt may say something of its own first, about the session or the display it could not reach.
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        // An empty expected text passes here whatever was written, since every string ends with
        // the empty one. The exact comparison below closes that gap for the rows without a
        // display.
        EXPECT_TRUE(err.endsWith(c.err)) << err.toStdString();
        if (c.display == None)
        {
            EXPECT_EQ(err, c.err);
        }
    }
}

// Qt's own options belong to the QApplication: the command line's check passes over them and keeps the
// platform and the display they name. Whether a window can appear follows from those and the environment.
TEST_F(Documents, QtOptionsArePassedOverAndTheDisplayIsCheckedBeforeAnyWindow)
{
    // The list mixes options that take the next word (-platform, -stylesheet, -display), one
    // without a value (-reverse) and one with its value attached (--style=Fusion). If the parser
    // took -platform for a plain switch, "offscreen" would become the file name instead of
    // prog.hex. The -session at the end has no value left and still must not be an error.
    const CCommandLineInfo qt = CCommandLineInfo::Parse(
        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-reverse"),
         QStringLiteral("--style=Fusion"), QStringLiteral("-stylesheet"), QStringLiteral("panel.qss"),
         QStringLiteral("-display"), QStringLiteral(":3"), QStringLiteral("prog.hex"),
         QStringLiteral("-session")});
    EXPECT_TRUE(qt.m_strUsageError.isEmpty()) << qt.m_strUsageError.toStdString();
    EXPECT_EQ(qt.m_strFileName, QStringLiteral("prog.hex"));
    EXPECT_EQ(qt.m_strPlatform, QStringLiteral("offscreen"));
    EXPECT_EQ(qt.m_strDisplay, QStringLiteral(":3"));
    // After "--" even a Qt option is an ordinary file name.
    EXPECT_EQ(CCommandLineInfo::Parse({QStringLiteral("--"), QStringLiteral("-reverse")}).m_strFileName,
              QStringLiteral("-reverse"));

    QDir(m_dir.path()).mkdir(QStringLiteral("runtime"));
    const QString runtime = Path(QStringLiteral("runtime"));
    const QString wayland = Path(QStringLiteral("wayland-runtime"));
    QDir(m_dir.path()).mkdir(QStringLiteral("wayland-runtime"));
    // An empty regular file takes the socket's place. The row that uses this folder expects no
    // problem, so what counts is that the name exists and not that something answers there.
    Write(QStringLiteral("wayland-runtime/wayland-0"), {});
    const QString missing =
        QStringLiteral("Keine grafische Anzeige: DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt.");
    // Without a platform one of the two display variables, a -display argument or a Wayland socket
    // is enough. A named platform counts only its own variable: xcb fails although WAYLAND_DISPLAY
    // is set. In a list such as "wayland;xcb" one platform that finds its display will do.
    const struct
    {
        const char* name;
        QStringList arguments;
        // Only the variables that the row sets; the look-up reports any other as empty.
        std::map<std::string, QString> environment;
        QString problem; // empty: the window system is tried
    } cases[] = {
        {"nothing set", {}, {}, missing},
        {"an X display", {}, {{"DISPLAY", QStringLiteral(":0")}}, {}},
        {"a Wayland display", {}, {{"WAYLAND_DISPLAY", QStringLiteral("wayland-1")}}, {}},
        {"the Wayland socket in the runtime folder", {}, {{"XDG_RUNTIME_DIR", wayland}}, {}},
        {"an empty runtime folder", {}, {{"XDG_RUNTIME_DIR", runtime}}, missing},
        {"the display on the command line", {QStringLiteral("-display"), QStringLiteral(":1")}, {}, {}},
        {"offscreen", {}, {{"QT_QPA_PLATFORM", QStringLiteral("offscreen")}}, {}},
        {"offscreen with options",
         {},
         {{"QT_QPA_PLATFORM", QStringLiteral("offscreen:fontengine=freetype")}},
         {}},
        {"minimal on the command line", {QStringLiteral("--platform"), QStringLiteral("minimal")}, {}, {}},
        {"xcb without a display",
         {},
         {{"QT_QPA_PLATFORM", QStringLiteral("xcb")}, {"WAYLAND_DISPLAY", QStringLiteral("wayland-0")}},
         QStringLiteral("Keine grafische Anzeige für die Qt-Plattform „xcb“: DISPLAY ist nicht gesetzt.")},
        {"the command line's platform wins",
         {QStringLiteral("-platform"), QStringLiteral("xcb")},
         {{"QT_QPA_PLATFORM", QStringLiteral("offscreen")}},
         QStringLiteral("Keine grafische Anzeige für die Qt-Plattform „xcb“: DISPLAY ist nicht gesetzt.")},
        {"wayland without a display",
         {},
         {{"QT_QPA_PLATFORM", QStringLiteral("wayland")}, {"DISPLAY", QStringLiteral(":0")}},
         QStringLiteral("Keine grafische Anzeige für die Qt-Plattform „wayland“: WAYLAND_DISPLAY ist nicht "
                        "gesetzt.")},
        {"a list: the second one finds its display",
         {},
         {{"QT_QPA_PLATFORM", QStringLiteral("wayland;xcb")}, {"DISPLAY", QStringLiteral(":0")}},
         {}},
        {"a list: neither does",
         {},
         {{"QT_QPA_PLATFORM", QStringLiteral("wayland;xcb")}},
         QStringLiteral(
             "Keine grafische Anzeige für die Qt-Plattform „wayland;xcb“: DISPLAY und WAYLAND_DISPLAY "
             "sind nicht gesetzt.")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CCommandLineInfo info = CCommandLineInfo::Parse(c.arguments);
        ASSERT_TRUE(info.m_strUsageError.isEmpty()) << info.m_strUsageError.toStdString();
        // The check asks for each variable through this function, so the rows run in one process
        // and the real environment neither changes nor plays a part.
        const QString problem = info.DisplayProblem([&](const char* name) {
            const auto value = c.environment.find(name);
            return value == c.environment.end() ? QString() : value->second;
        });
        // The program's name is put in front only when there is a problem. Without one the text
        // has to be empty, and Qt treats a null and an empty string as equal here.
        EXPECT_EQ(problem, c.problem.isEmpty() ? QString() : QStringLiteral("vektrainer: ") + c.problem);
    }
}

// A write past the file size limit fails with an error that the writer handles, and the program goes on:
// here the settings that the recent file list writes, as the trace file's would.
TEST_F(Documents, TheProgramSurvivesAWritePastTheFileSizeLimit)
{
    const QString vek = Write(QStringLiteral("board.vek"), QByteArray());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The settings go into the test's own folder, so the failing write cannot touch those of the
    // user.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    // Names a socket that does not exist, so no print server is found and the outcome does not
    // depend on the printers of the machine.
    environment.insert(QStringLiteral("CUPS_SERVER"), Path(QStringLiteral("no-cups.sock")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(m_dir.path());
    // Runs in the child between fork and exec, so the limit holds for the program and not for the
    // test process. Only plain system calls belong here: a memory allocation could hang on a lock
    // that another thread held at the fork.
    program.setChildProcessModifier([] {
        struct rlimit limit = {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes; the hard one keeps the value read just before, because
        // setrlimit sets both. A write that starts 16 bytes into a file or later brings SIGXFSZ,
        // whose default action ends the process; where the signal is ignored, the write fails with
        // EFBIG instead.
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // Opening the document puts it into the recent file list; the print then fails for want of a printer.
    program.start(QStringLiteral(VEK_APP_EXECUTABLE), {QStringLiteral("--print"), vek});
    ASSERT_TRUE(program.waitForFinished(60000));
    // This is the point of the test: death by SIGXFSZ would be a crash exit, and exitCode would
    // then hold the signal's number.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by signal " << program.exitCode();
    // The status comes from the print that found no printer, which shows that the program ran on
    // past the failed write.
    EXPECT_EQ(program.exitCode(), 1);
}

// The command line itself is good here, so the status is 1 and not the 2 of a usage error, and the
// reason appears in a message box. Comparing the whole list also proves that there is just one
// message.
TEST_F(Documents, AFileThatCannotBeOpenedEndsStartUp)
{
    const QString missing = Path(QStringLiteral("missing.hex"));
    EXPECT_FALSE(Start({missing}));
    EXPECT_EQ(m_app->GetExitCode(), 1);
    EXPECT_EQ(m_dialogs.m_messages,
              std::vector<QString>{QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden.\nDatei oder "
                                                  "Verzeichnis nicht gefunden.")
                                       .arg(missing)});
}

// Whatever is not a regular file is refused at once, without waiting for it: a FIFO (no writer ever
// comes), a folder, a device. The command line, Open, the recent files and drops all go this way.
TEST_F(Documents, OnlyRegularFilesAreOpenedAndNothingWaits)
{
    // The names end in .vek so that the suffix cannot be the ground for the refusal.
    const QString fifo = Path(QStringLiteral("pipe.vek"));
    // Opening a FIFO for reading blocks until a writer comes. A start that opened it in the usual
    // way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Path(QStringLiteral("folder.vek"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The message says why, after the sentence that the file cannot be opened.
    const QString notRegular = QStringLiteral("Das ist keine gewöhnliche Datei.");
    // The devices show two more traps: /dev/tty would wait for input, and /dev/zero never comes to
    // an end when it is read. Both have to give the same reason as the FIFO.
    const struct
    {
        QString path;
        QString reason;
    } refused[] = {
        {fifo, notRegular},
        {folder, QStringLiteral("Das ist ein Verzeichnis.")},
        {QStringLiteral("/dev/tty"), notRegular},
        {QStringLiteral("/dev/zero"), notRegular},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.path.toStdString());
        // Cleared for every row, because the comparison below expects the list to hold exactly
        // this row's message.
        m_dialogs.m_messages.clear();
        EXPECT_FALSE(Start({r.path}));
        EXPECT_EQ(m_app->GetExitCode(), 1);
        EXPECT_EQ(
            m_dialogs.m_messages,
            std::vector<QString>{
                QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden.\n%2").arg(r.path, r.reason)});
        m_app.reset();
    }
    // Started without a document, so an empty path name afterwards shows that the refused file did
    // not become the document.
    ASSERT_TRUE(Start());
    m_dialogs.m_messages.clear();
    m_dialogs.m_openAnswers.push_back(fifo);
    Command(ID_FILE_OPEN);
    EXPECT_EQ(m_dialogs.m_messages.size(), 1u);
    EXPECT_TRUE(Doc().GetPathName().empty());
    DropFiles(Frame(), {fifo});
    // The list is not cleared after Open: the first message is from the dialog's file, the second
    // from the drop.
    EXPECT_EQ(m_dialogs.m_messages.size(), 2u);
    EXPECT_TRUE(Doc().GetPathName().empty());
}

// A name that is not valid UTF-8 keeps its bytes on the way from the command line: as the document, as
// the program file, and when the document is saved again.
TEST_F(Documents, FileNamesThatAreNotUtf8KeepTheirBytes)
{
    const std::string dir = QFile::encodeName(m_dir.path()).toStdString();
    // The bytes FF and FE occur nowhere in UTF-8. A hex escape in C++ runs on as long as hex
    // digits follow, so the character after it has to be something else, here the dot.
    const std::string vek = dir + "/\xff\xfe.vek";
    // E9 starts a sequence of three bytes in UTF-8, but a plain "t" follows, so the name is
    // invalid. The "t" also ends the hex escape, which a letter from a to f would not.
    const std::string hex = dir + "/\xe9t\xe9.hex";
    for (const std::string& name : {vek, hex})
    {
        // Created with the system call because a QString could not carry these bytes. O_EXCL makes
        // sure that each file is new, which the count of the folder's entries below builds on.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Hands over the arguments twice, in the same order: decoded for the parser, and as raw bytes.
    // Decoding can replace invalid bytes for good, so the true name can be had only from the
    // second list.
    const auto startWith = [&](const std::vector<std::string>& bytes) {
        QStringList arguments;
        for (const std::string& b : bytes)
            arguments << QString::fromLocal8Bit(b.c_str());
        m_app = std::make_unique<CVekTrainerApp>();
        // Set before InitInstance, so that a message during the start reaches the test's dialogs.
        m_app->SetDialogs(&m_dialogs);
        return m_app->InitInstance(arguments, bytes);
    };
    ASSERT_TRUE(startWith({vek}));
    EXPECT_EQ(Doc().GetPathName(), vek);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
    Command(ID_FILE_SAVE);
    // The document already has a .vek name, so Save must not ask for one.
    EXPECT_TRUE(m_dialogs.m_saveRequests.empty());
    EXPECT_TRUE(m_dialogs.m_messages.empty());
    struct stat status = {};
    EXPECT_EQ(::stat(vek.c_str(), &status), 0);
    // The file was written under its own name: nothing else appeared beside it.
    const auto entries = std::filesystem::directory_iterator(dir);
    // Just the two files made above. A save under a name with replaced characters would add a
    // third entry, and so would any other file that this test puts into the folder earlier.
    EXPECT_EQ(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)), 2);
    m_app.reset();

    ASSERT_TRUE(startWith({hex}));
    EXPECT_EQ(Doc().GetProgramFile(), hex);
    EXPECT_EQ(Doc().GetPathName(), hex);
    m_app.reset();
    // The name is a word of its own here and has to be taken from the raw list at the right place;
    // the document after it must keep its bytes as well.
    ASSERT_TRUE(startWith({"--program", hex, vek}));
    EXPECT_EQ(Doc().GetProgramFile(), hex);
    EXPECT_EQ(Doc().GetPathName(), vek);
    m_app.reset();
    // Here the name is the rest of a longer argument, so it has to be cut out of the raw bytes and
    // not out of the decoded text.
    ASSERT_TRUE(startWith({"--program=" + hex}));
    EXPECT_EQ(Doc().GetProgramFile(), hex);
}

// The results are first stored and checked only after the old folder is current again: a failed
// ASSERT returns at once and would leave later tests in this test's folder.
TEST_F(Documents, WithoutArgumentsPowerLoadsTheDefaultProgramFromTheCurrentDirectory)
{
    WriteRoms();
    // In the data record 01 is the length, 1000 the address, 00 the type and 42 the byte. The
    // checksum makes the sum zero: 01 + 10 + 00 + 00 + 42 is 53, and 53 + AD is 100, all in hex.
    Write(QStringLiteral("CAMEL80A.HEX"), MARKED_PROGRAM);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const bool started = Start();
    Command(ID_CONTROL_POWER);
    // Read between the two Power commands, since the second one switches the machine off again.
    const bool on = Doc().IsPowerOn();
    Command(ID_CONTROL_POWER);
    QDir::setCurrent(previous);
    ASSERT_TRUE(started);
    EXPECT_TRUE(on);
    // The machine is off by now; the loaded byte is still in memory.
    EXPECT_EQ(Doc().Memory()[0x1000], 0x42);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
}

// The machine is switched on first and must stay on through Open, New and a drop. Each of them
// changes the title, while the program file stays the one from the command line.
TEST_F(Documents, OpenNewAndDropChangeOnlyTheDocument)
{
    WriteRoms();
    const QString hex = Write(QStringLiteral("prog.hex"), MARKED_PROGRAM);
    const QString vek = Write(QStringLiteral("other.vek"), QByteArray());
    const QString dropped = Write(QStringLiteral("dropped.vek"), QByteArray());
    ASSERT_TRUE(Start({hex}));
    Frame().show();
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());

    // The answer has to be in place before the command, because the dialog is answered while the
    // command runs.
    m_dialogs.m_openAnswers = {vek};
    Command(ID_FILE_OPEN);
    ASSERT_EQ(m_dialogs.m_openRequests.size(), 1u);
    EXPECT_EQ(m_dialogs.m_openRequests[0].proposed, m_dir.path()); // the document's folder
    EXPECT_EQ(m_dialogs.m_openRequests[0].filter,
              QStringLiteral("VekTrainer Files (*.vek);;Alle Dateien (*)"));
    EXPECT_EQ(Title(), QStringLiteral("other.vek - VekTrainer"));

    Command(ID_FILE_NEW);
    EXPECT_EQ(Title(), QStringLiteral("Unbenannt - VekTrainer"));

    // Two files are dropped and the first becomes the document. The HEX file behind it opens
    // nothing, or the title would show prog.hex.
    EXPECT_TRUE(DropFiles(Frame(), {dropped, hex}));
    EXPECT_EQ(Title(), QStringLiteral("dropped.vek - VekTrainer"));
    EXPECT_EQ(QString::fromStdString(Doc().GetPathName()), dropped);
    EXPECT_FALSE(DropFiles(Frame(), {})); // nothing to open: the drag is refused

    // The machine ran on throughout, and Power still loads the command line's file.
    EXPECT_TRUE(Doc().IsPowerOn());
    EXPECT_EQ(m_app->m_programFile, hex.toStdString());
    EXPECT_EQ(Doc().GetProgramFile(), hex.toStdString());
    Command(ID_CONTROL_POWER);
    // The machine is off here. Clearing the byte makes sure that the 0x42 found after the next
    // Power comes from a new load and is not left from the first.
    Doc().StoreMemory(0x1000, 0);
    Command(ID_CONTROL_POWER);
    EXPECT_EQ(Doc().Memory()[0x1000], 0x42);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
}

TEST_F(Documents, RecentFileListKeepsFourEntriesNewestFirstInTheSettings)
{
    ASSERT_TRUE(Start());
    QStringList files;
    // One file more than the list holds, so that the oldest has to drop out.
    for (int i = 0; i < 5; ++i)
        files << Write(QStringLiteral("doc%1.vek").arg(i), QByteArray());
    for (const QString& file : files)
        ASSERT_TRUE(m_app->OpenDocumentFile(file));
    ASSERT_TRUE(m_app->OpenDocumentFile(files[2])); // moves to the front

    // After the five opens the list is doc4, doc3, doc2, doc1, and doc0 has gone. Opening doc2
    // again moves it to the front without a second entry: doc2, doc4, doc3, doc1.
    const QStringList expected = {files[2], files[4], files[3], files[1]};
    QSettings settings(QStringLiteral("Varnolt-Software"), QStringLiteral("VekTrainer"));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_app->GetRecentFiles().Get(i), expected[i]);
        // The settings count from 1 and the list from 0: File1 holds entry 0.
        EXPECT_EQ(settings.value(QStringLiteral("Recent File List/File%1").arg(i + 1)).toString(),
                  expected[i]);
    }
    EXPECT_FALSE(settings.contains(QStringLiteral("Recent File List/File5")));

    // The File menu lists them in the place holder's stead, numbered.
    Frame().UpdateRecentFileMenu();
    const std::vector<QAction*>& actions = Frame().GetRecentFileActions();
    ASSERT_EQ(actions.size(), 4u);
    // The number is the position plus one, and the & makes it the key that chooses the entry.
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&1 %1").arg(QDir::toNativeSeparators(files[2])));
    // Each action carries its command number, counted up from ID_FILE_MRU_FILE1, so the fourth has
    // an offset of 3.
    EXPECT_EQ(actions[3]->data().toInt(), ID_FILE_MRU_FILE1 + 3);

    // Choosing an entry opens it; one whose file has gone is reported and leaves the list.
    Command(ID_FILE_MRU_FILE1 + 1);
    // Entry 1 was doc4. Opening it moves it to the front, and the list is now doc4, doc2, doc3,
    // doc1.
    EXPECT_EQ(Title(), QStringLiteral("doc4.vek - VekTrainer"));
    // After that move doc3 is entry 2, which is why the next command uses an offset of 2.
    ASSERT_TRUE(QFile::remove(files[3]));
    Command(ID_FILE_MRU_FILE1 + 2);
    EXPECT_EQ(m_dialogs.m_messages.size(), 1u);
    EXPECT_EQ(m_app->GetRecentFiles().GetSize(), 3);
    // The failed open leaves the current document in place.
    EXPECT_EQ(Title(), QStringLiteral("doc4.vek - VekTrainer"));

    // The next start finds the same list.
    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->GetRecentFiles().GetSize(), 3);
    // The list stored last was doc4, doc2, doc1: the removed entry does not come back, and the
    // order is kept.
    EXPECT_EQ(m_app->GetRecentFiles().Get(0), files[4]);
}

// Opening a HEX file makes it the document too, so a plain Save would write over the program. The
// test checks the bytes of prog.hex after a cancelled and after an accepted Save.
TEST_F(Documents, SaveOfAProgramFileDocumentOffersAVekNameAndLeavesTheProgramAlone)
{
    WriteRoms();
    const QString hex = Write(QStringLiteral("prog.hex"), MARKED_PROGRAM);
    ASSERT_TRUE(Start({hex}));

    // Cancelled: nothing is written anywhere.
    Command(ID_FILE_SAVE);
    // No answer was set, which the dialog treats as cancelled, but the request is still recorded.
    ASSERT_EQ(m_dialogs.m_saveRequests.size(), 1u);
    EXPECT_EQ(m_dialogs.m_saveRequests[0].proposed, Path(QStringLiteral("prog.vek")));
    EXPECT_EQ(m_dialogs.m_saveRequests[0].filter, QStringLiteral("VekTrainer Files (*.vek)"));
    EXPECT_EQ(m_dialogs.m_saveRequests[0].suffix, QStringLiteral("vek"));
    EXPECT_EQ(Read(QStringLiteral("prog.hex")), QByteArray(MARKED_PROGRAM));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("prog.vek"))));

    // Accepted: the ".vek" file is written, empty, and becomes the document.
    m_dialogs.m_saveAnswers = {Path(QStringLiteral("prog.vek"))};
    Command(ID_FILE_SAVE);
    EXPECT_EQ(Read(QStringLiteral("prog.vek")), QByteArray());
    EXPECT_EQ(Title(), QStringLiteral("prog.vek - VekTrainer"));
    // The .vek file did not exist before, so there was nothing to confirm.
    EXPECT_TRUE(m_dialogs.m_questions.empty());

    // Power loads the unchanged program.
    EXPECT_EQ(Read(QStringLiteral("prog.hex")), QByteArray(MARKED_PROGRAM));
    Command(ID_CONTROL_POWER);
    EXPECT_TRUE(Doc().IsPowerOn());
    EXPECT_EQ(Doc().Memory()[0x1000], 0x42);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
}

// A .vek document is written straight away under its own name, and what it held before is replaced
// by nothing.
TEST_F(Documents, SaveOfAVekDocumentWritesItWithoutAsking)
{
    // The suffix counts in any case.
    for (const QString& name : {QStringLiteral("board.vek"), QStringLiteral("BOARD.VEK")})
    {
        SCOPED_TRACE(name.toStdString());
        // The application of the first pass still exists in the second one and is closed before
        // the next file is made.
        m_app.reset();
        // The content is there to be lost: with an empty file the test could not tell a save from
        // none.
        const QString vek = Write(name, QByteArray("left over"));
        ASSERT_TRUE(Start({vek}));
        Command(ID_FILE_SAVE);
        EXPECT_TRUE(m_dialogs.m_saveRequests.empty());
        EXPECT_TRUE(m_dialogs.m_questions.empty());
        EXPECT_EQ(Read(name), QByteArray());
        EXPECT_EQ(Title(), name + QStringLiteral(" - VekTrainer"));
    }
}

TEST_F(Documents, SaveOfAReadOnlyVekDocumentAsksForANameAndLeavesTheFile)
{
    // Permission bits do not stop the superuser, so Save would succeed without asking and the test
    // would fail for the wrong reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes read-only files; run as an ordinary user";
    const QString vek = Write(QStringLiteral("board.vek"), QByteArray("keep"));
    ASSERT_TRUE(QFile::setPermissions(vek, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    ASSERT_TRUE(Start({vek}));
    Command(ID_FILE_SAVE);
    // Save falls back on the dialog of Save as. No answer is set, so it counts as cancelled, and
    // the file and the title stay as they were.
    ASSERT_EQ(m_dialogs.m_saveRequests.size(), 1u);
    EXPECT_EQ(m_dialogs.m_saveRequests[0].caption, QStringLiteral("Speichern unter"));
    EXPECT_EQ(Read(QStringLiteral("board.vek")), QByteArray("keep"));
    EXPECT_EQ(Title(), QStringLiteral("board.vek - VekTrainer"));
}

TEST_F(Documents, SaveProposesTheProgramNameWithOnlyItsLastSuffixReplaced)
{
    // Two dots in the name: cutting at the first one would propose prog.vek and lose the ".v2".
    const QString hex = Write(QStringLiteral("prog.v2.hex"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({hex}));
    Command(ID_FILE_SAVE);
    ASSERT_EQ(m_dialogs.m_saveRequests.size(), 1u);
    EXPECT_EQ(m_dialogs.m_saveRequests[0].proposed, Path(QStringLiteral("prog.v2.vek")));
}

TEST_F(Documents, SaveAsConfirmsReplacingAnExistingFileNamingIt)
{
    const QString hex = Write(QStringLiteral("prog.hex"), EMPTY_PROGRAM);
    const QString notes = Write(QStringLiteral("notes.txt"), QByteArray("keep"));
    ASSERT_TRUE(Start({hex}));

    // No: the dialog comes back with the refused name; then cancelled.
    m_dialogs.m_saveAnswers = {hex};
    m_dialogs.m_yesNoAnswers = {false};
    Command(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_dialogs.m_questions.size(), 1u);
    EXPECT_TRUE(m_dialogs.m_questions[0].contains(QDir::toNativeSeparators(hex)));
    // The first request comes from the command, the second after the No. The single answer is used
    // up by then, so the second dialog is cancelled, which ends the exchange.
    ASSERT_EQ(m_dialogs.m_saveRequests.size(), 2u);
    EXPECT_EQ(m_dialogs.m_saveRequests[1].proposed, hex);
    EXPECT_EQ(Read(QStringLiteral("prog.hex")), QByteArray(EMPTY_PROGRAM));
    EXPECT_EQ(Title(), QStringLiteral("prog.hex - VekTrainer"));

    // Yes: the user's explicit choice replaces the file.
    m_dialogs.m_saveAnswers = {notes};
    // An extension that the user typed is kept, even one other than .vek: notes.txt is written as
    // it is.
    m_dialogs.m_yesNoAnswers = {true};
    Command(ID_FILE_SAVE_AS);
    // The questions add up over the whole test: one for prog.hex and one for notes.txt.
    EXPECT_EQ(m_dialogs.m_questions.size(), 2u);
    EXPECT_EQ(Read(QStringLiteral("notes.txt")), QByteArray());

    // A name without an extension becomes a ".vek" file; a new name needs no confirmation.
    m_dialogs.m_saveAnswers = {Path(QStringLiteral("fresh"))};
    Command(ID_FILE_SAVE_AS);
    // Still two: neither "fresh" nor "fresh.vek" existed, so the third Save as asked nothing.
    EXPECT_EQ(m_dialogs.m_questions.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("fresh.vek"))));
    EXPECT_EQ(Title(), QStringLiteral("fresh.vek - VekTrainer"));
}

TEST_F(Documents, SaveOfAnUntitledDocumentProposesUnbenanntInTheCurrentFolder)
{
    ASSERT_TRUE(Start());
    Command(ID_FILE_SAVE);
    ASSERT_EQ(m_dialogs.m_saveRequests.size(), 1u);
    // An untitled document has no folder of its own to propose, so the current one is used.
    EXPECT_EQ(m_dialogs.m_saveRequests[0].proposed,
              QDir::current().filePath(QStringLiteral("Unbenannt.vek")));
    EXPECT_EQ(m_dialogs.m_saveRequests[0].caption, QStringLiteral("Speichern unter"));
}

// A save that fails says why, as a failed open does, and keeps the document as it was.
TEST_F(Documents, AFailedWriteIsReportedWithItsReasonAndKeepsTheDocument)
{
    const QString vek = Write(QStringLiteral("board.vek"), QByteArray());
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.vek"));
    ASSERT_EQ(::mkfifo(Path(QStringLiteral("pipe.vek")).toLocal8Bit().constData(), 0600), 0);
    QDir(m_dir.path()).mkdir(QStringLiteral("locked"));
    // True only if the permissions were set and also take effect: for the superuser access still
    // allows writing, and the row is then left out.
    const bool locked =
        QFile::setPermissions(Path(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner) &&
        ::access(Path(QStringLiteral("locked")).toLocal8Bit().constData(), W_OK) != 0;
    const struct
    {
        const char* name;
        // An existing target brings up the question about replacing it, which has to be answered
        // with Yes before the write is tried at all.
        bool exists;
        QString reason;
    } cases[] = {
        {"folder.vek", true, QStringLiteral("Das ist ein Verzeichnis")},
        {"pipe.vek", true, QStringLiteral("Das ist keine gewöhnliche Datei")},
        {"missing/board.vek", false, QStringLiteral("Datei oder Verzeichnis nicht gefunden")},
        {"locked/board.vek", false, QStringLiteral("Zugriff verweigert")},
    };
    // One start serves all rows, so the title check after each of them also shows that no earlier
    // failure has changed the document.
    ASSERT_TRUE(Start({vek}));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!locked && QLatin1String(c.name).startsWith(QLatin1String("locked")))
            continue; // the superuser writes into any folder
        const QString path = Path(QLatin1String(c.name));
        m_dialogs.m_messages.clear();
        m_dialogs.m_saveAnswers = {path};
        // For a path that does not exist no question is expected. If one came, the No would stop
        // the save, and the missing message would give it away.
        m_dialogs.m_yesNoAnswers = {c.exists};
        Command(ID_FILE_SAVE_AS);
        EXPECT_EQ(
            m_dialogs.m_messages,
            std::vector<QString>{
                QStringLiteral("Die Datei „%1“ kann nicht gespeichert werden.\n%2.").arg(path, c.reason)});
        EXPECT_EQ(Title(), QStringLiteral("board.vek - VekTrainer"));
    }
    // Undoes the change to the folder. The loop uses EXPECT and not ASSERT, so a failed row does
    // not skip this step.
    QFile::setPermissions(Path(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
