// The application: start-up, the one document with its frame and view, the command line and file commands.
#include "app/vektrainer_app.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPrinter>
#include <QTranslator>

#include "app/about_dlg.h"
#include "app/app_icons.h"
#include "app/main_frame.h"
#include "app/resource.h"
#include "app/resources.h"
#include "machine/debug_control.h"
#include "machine/firmware_dirs.h"
#include "machine/pacer.h"
#include "machine/trainer_doc.h"
#include "platform/qt/dialog_host.h"
#include "platform/qt/shell_dialogs.h"
#include "platform/regular_file.h"

namespace
{

// Each row holds a command, its handler and an optional handler that updates its menu entry;
// nullptr means the application has none for that command. The recent-file commands must have
// consecutive numbers from ID_FILE_MRU_FILE1 on, because OnUpdateRecentFileMenu subtracts that
// number to get the list index.
constexpr std::array<CCmdEntry<CVekTrainerApp>, 11> COMMAND_TABLE = {{
    {ID_FILE_NEW, &CVekTrainerApp::OnFileNew, nullptr},
    {ID_FILE_OPEN, &CVekTrainerApp::OnFileOpen, nullptr},
    {ID_FILE_SAVE, &CVekTrainerApp::OnFileSave, nullptr},
    {ID_FILE_SAVE_AS, &CVekTrainerApp::OnFileSaveAs, nullptr},
    {ID_FILE_PRINT_SETUP, &CVekTrainerApp::OnFilePrintSetup, nullptr},
    {ID_APP_ABOUT, &CVekTrainerApp::OnAppAbout, nullptr},
    {ID_APP_EXIT, &CVekTrainerApp::OnAppExit, nullptr},
    {ID_FILE_MRU_FILE1, &CVekTrainerApp::OnFileMru1, &CVekTrainerApp::OnUpdateRecentFileMenu},
    {ID_FILE_MRU_FILE1 + 1, &CVekTrainerApp::OnFileMru2, &CVekTrainerApp::OnUpdateRecentFileMenu},
    {ID_FILE_MRU_FILE1 + 2, &CVekTrainerApp::OnFileMru3, &CVekTrainerApp::OnUpdateRecentFileMenu},
    {ID_FILE_MRU_FILE1 + 3, &CVekTrainerApp::OnFileMru4, &CVekTrainerApp::OnUpdateRecentFileMenu},
}};
// The rows for the recent files are written out by hand, while the constructor gives
// RECENT_FILE_COUNT to the list. This check stops the build when the count changes and the rows
// above do not.
static_assert(RECENT_FILE_COUNT == 4, "one recent-file command per entry");

// Decides by the name alone, so the file need not exist. Only the part after the last dot counts,
// in any case: "a.VEK" is a document, "a.vek.hex" is not. The choice of the program file, Save and
// the proposed name all depend on this answer.
bool IsDocumentFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String(CVekTrainerApp::DOCUMENT_SUFFIX),
                                            Qt::CaseInsensitive) == 0;
}

QString Quoted(const QString& path)
{
    return QStringLiteral("„%1“").arg(QDir::toNativeSeparators(path));
}

// The second line of a message about a file: the system's error in German, or NOT_REGULAR_FILE for a FIFO,
// a device or a socket.
QString FileErrorText(int error)
{
    if (error == NOT_REGULAR_FILE)
        return QStringLiteral("Das ist keine gewöhnliche Datei");
    return QString::fromStdString(SystemErrorText(error));
}

// Qt's own options, which QApplication takes out of the command line: with one dash or two, a value as the
// next argument, or for three of them joined by "=".
enum class QtOption
{
    // The kind tells Parse how many arguments to consume. Flag stands alone, the other kinds take
    // the next argument with them. Platform and Display are kept apart from Valued because
    // DisplayProblem needs their values, while those of Valued are only skipped.
    None,
    Flag,
    Platform,
    Display,
    Valued,
};

QtOption QtOptionOf(const QString& argument)
{
    // Removes one of two leading dashes, so that "--platform" and "-platform" compare equal to the
    // single-dash names below.
    const QString name = argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
    if (name == QLatin1String("-platform"))
        return QtOption::Platform;
    if (name == QLatin1String("-display"))
        return QtOption::Display;
    for (const char* flag : {"-reverse", "-widgetcount", "-testability", "-nograb", "-dograb", "-sync"})
        if (name == QLatin1String(flag))
            return QtOption::Flag;
    for (const char* valued :
         {"-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-geometry",
          "-qwindowtitle", "-title", "-qwindowicon", "-icon", "-session", "-name", "-style", "-stylesheet"})
        if (name == QLatin1String(valued))
            return QtOption::Valued;
    // These carry their value in the same argument, so they count as flags: after "-style=fusion"
    // the next argument must not be swallowed, as it may be the file name.
    for (const char* joined : {"-style=", "-stylesheet=", "-qmljsdebugger="})
        if (name.startsWith(QLatin1String(joined)))
            return QtOption::Flag;
    return QtOption::None;
}

} // namespace

// Walks through the arguments once from left to right. The texts go into the QString members for
// tests and messages, the file names also into the byte members used to open the files. Errors do
// not stop the loop; the first one is kept for AnswerOnConsole. When an option is repeated, the
// last valid value counts.
CCommandLineInfo CCommandLineInfo::Parse(const QStringList& arguments, const std::vector<std::string>& bytes)
{
    CCommandLineInfo info;
    // Returns argument i as the bytes the system passed, because a file name that does not decode
    // cleanly would be changed by the way through QString. The raw list is used only when it
    // matches the arguments one to one; otherwise the text is encoded again. skip drops an option
    // prefix, 8 for "--state=", and is valid for both forms because the prefix is plain ASCII.
    const auto bytesOf = [&](qsizetype i, qsizetype skip = 0) {
        if (bytes.size() == static_cast<std::size_t>(arguments.size()))
            return bytes[static_cast<std::size_t>(i)].substr(static_cast<std::size_t>(skip));
        return QFile::encodeName(arguments[i].mid(skip)).toStdString();
    };
    // Keeps the first error only, so the user is told about the first cause and not about what may
    // follow from it.
    const auto usageError = [&](const QString& text) {
        if (info.m_strUsageError.isEmpty())
            info.m_strUsageError = QStringLiteral("vektrainer: ") + text;
    };
    const QString programOption = QStringLiteral("--program");
    const auto programNameMissing = [&] {
        usageError(QStringLiteral("%1 braucht den Namen einer Programmdatei.").arg(programOption));
    };
    const QString speedOption = QStringLiteral("--speed");
    // An empty optional means that the option was the last argument and had no value. A value that
    // is present but refused by ParseFrequency is quoted in the message. A frequency read earlier
    // stays in place on failure, but the usage error is recorded all the same.
    const auto readSpeed = [&](const std::optional<QString>& value) {
        const std::optional<uint32_t> hz =
            value ? ParseFrequency(value->toStdString(), true) : std::optional<uint32_t>();
        if (hz)
        {
            info.m_nClockHz = hz;
            return;
        }
        QString text = QStringLiteral("%1 braucht eine Taktfrequenz in MHz: 0 für unbegrenzt oder 0,1 bis 50 "
                                      "(Dezimalkomma oder -punkt)")
                           .arg(speedOption);
        if (value)
            text += QStringLiteral(", nicht „%1“").arg(*value);
        usageError(text + QLatin1Char('.'));
    };
    const QString stateOption = QStringLiteral("--state");
    const auto stateNameMissing = [&] {
        usageError(QStringLiteral("%1 braucht den Namen einer Zustandsdatei.").arg(stateOption));
    };
    bool print = false;
    // Set by "--". From then on each argument is a file name, so "-- -x.vek" opens a file whose
    // name begins with a dash.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString& argument = arguments[i];
        // A single "-" and an empty argument are not options, so they go to the file name branch.
        const bool option = !optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
        if (!option)
        {
            // Only the first name that is not empty is used; further file names are ignored
            // without a message.
            if (info.m_strFileName.isEmpty())
            {
                info.m_strFileName = argument;
                info.m_fileNameBytes = bytesOf(i);
            }
        }
        else if (argument == QLatin1String("--"))
            optionsEnded = true;
        else if (const QtOption qt = QtOptionOf(argument); qt != QtOption::None)
        {
            // A value-taking option at the end of the line takes nothing, as QApplication does.
            const QString value =
                qt == QtOption::Flag || i + 1 >= arguments.size() ? QString() : arguments[++i];
            // The value has already been consumed, so a platform name is never mistaken for the
            // document. With the option at the end of the line the value is empty, which
            // DisplayProblem treats as not given.
            if (qt == QtOption::Platform)
                info.m_strPlatform = value;
            else if (qt == QtOption::Display)
                info.m_strDisplay = value;
        }
        else if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            info.m_bShowHelp = true;
        else if (argument == QLatin1String("--version"))
            info.m_bShowVersion = true;
        else if (argument == speedOption)
            readSpeed(i + 1 < arguments.size() ? std::optional<QString>(arguments[++i]) : std::nullopt);
        else if (argument.startsWith(speedOption + QLatin1Char('=')))
            readSpeed(argument.mid(speedOption.size() + 1));
        else if (argument == QLatin1String("-p") || argument == QLatin1String("--print"))
            print = true;
        else if (argument == programOption)
        {
            // An empty value is treated like a missing one, since an empty m_strProgramFile means
            // that the option was not given.
            if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
            {
                info.m_strProgramFile = arguments[++i];
                info.m_programFileBytes = bytesOf(i);
            }
            else
            {
                // Steps over the empty value so that the loop does not look at it again; at the
                // end of the line it merely moves the index past the end, which finishes the loop.
                ++i;
                programNameMissing();
            }
        }
        else if (argument == stateOption)
        {
            if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
            {
                // The index has to move before bytesOf(i) is called, so that the text and the
                // bytes come from the same argument.
                info.m_strStateFile = arguments[++i];
                info.m_stateFileBytes = bytesOf(i);
            }
            else
            {
                ++i;
                stateNameMissing();
            }
        }
        else if (argument.startsWith(stateOption + QLatin1Char('=')))
        {
            info.m_strStateFile = argument.mid(stateOption.size() + 1);
            // The prefix is cut from the bytes just as from the text: "--state=a.vekstate" leaves
            // "a.vekstate" in both members.
            info.m_stateFileBytes = bytesOf(i, stateOption.size() + 1);
            if (info.m_strStateFile.isEmpty())
                stateNameMissing();
        }
        else if (argument.startsWith(programOption + QLatin1Char('=')))
        {
            info.m_strProgramFile = argument.mid(programOption.size() + 1);
            info.m_programFileBytes = bytesOf(i, programOption.size() + 1);
            if (info.m_strProgramFile.isEmpty())
                programNameMissing();
        }
        else
            usageError(QStringLiteral("unbekannte Option „%1“.").arg(argument));
    }
    // Decided after the loop because the option may stand before or after the file name. Printing
    // takes precedence over opening; InitInstance still opens the named file first. With neither,
    // the command keeps its initial value.
    if (print)
        info.m_nShellCommand = FilePrint;
    else if (!info.m_strFileName.isEmpty())
        info.m_nShellCommand = FileOpen;
    return info;
}

QString CCommandLineInfo::UsageText()
{
    return QStringLiteral(
        "Emuliert den Einplatinencomputer Vek Z80 Trainer und zeigt seine Frontplatte in einem Fenster.\n"
        "Aufruf: vektrainer [OPTIONEN] [DATEI]\n"
        "\n"
        "Argumente:\n"
        "  DATEI                       Das Dokument; eine Datei, die nicht auf .vek endet, ist auch die\n"
        "                              Programmdatei\n"
        "\n"
        "Optionen:\n"
        "  -h,--help                   Zeigt diese Hilfe und endet\n"
        "  --version                   Zeigt die Version des Programms und endet\n"
        "  --program DATEI             Die Intel-HEX-Programmdatei, die Power lädt (ohne: DATEI, sonst\n"
        "                              CAMEL80A.HEX im aktuellen Ordner, sonst das mitgelieferte "
        "Demoprogramm)\n"
        "  --speed MHZ                 Takt des Prozessors für diesen Lauf: 0 für unbegrenzt oder 0,1 bis "
        "50\n"
        "  --state DATEI               Schaltet den Trainer ein und lädt dann den Zustand aus der "
        "Zustandsdatei\n"
        "                              (.vekstate)\n"
        "  -p,--print                  Druckt die Frontplatte des Dokuments (ohne DATEI: eines neuen) auf "
        "dem\n"
        "                              Standarddrucker und endet\n"
        "  --                          Was folgt, ist ein Dateiname, auch wenn es mit - beginnt\n");
}

QString CCommandLineInfo::VersionText()
{
    return QStringLiteral("vektrainer %1\n").arg(QLatin1String(CVekTrainerApp::VERSION));
}

QString CCommandLineInfo::UsageHint()
{
    return QStringLiteral("„vektrainer --help“ zeigt alle Optionen.");
}

// Gives the exit status when the command line is answered by text alone, or nothing when the
// program should start. Help and version come before errors, so "--help --xyz" prints the help and
// returns 0; help also wins over version. A usage error goes to standard error and returns 2.
std::optional<int> CCommandLineInfo::AnswerOnConsole() const
{
    if (m_bShowHelp || m_bShowVersion)
    {
        std::cout << (m_bShowHelp ? UsageText() : VersionText()).toLocal8Bit().constData() << std::flush;
        return 0;
    }
    if (!m_strUsageError.isEmpty())
    {
        std::cerr << m_strUsageError.toLocal8Bit().constData() << '\n'
                  << UsageHint().toLocal8Bit().constData() << std::endl;
        return 2;
    }
    return std::nullopt;
}

// Returns an empty string when a display seems reachable, otherwise the message to print.
// Variables are read through the function passed in, which must return an empty string for an
// unset one. Nothing is connected to here; only settings and the presence of a socket file are
// looked at.
QString CCommandLineInfo::DisplayProblem(const std::function<QString(const char*)>& environment) const
{
    const bool xDisplay = !m_strDisplay.isEmpty() || !environment("DISPLAY").isEmpty();
    const QString runtime = environment("XDG_RUNTIME_DIR");
    // Without WAYLAND_DISPLAY a Wayland client tries the name "wayland-0" in the runtime
    // directory, so an existing file of that name counts as a display too.
    const bool wayland = !environment("WAYLAND_DISPLAY").isEmpty() ||
                         (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/wayland-0")));
    const QString platforms = m_strPlatform.isEmpty() ? environment("QT_QPA_PLATFORM") : m_strPlatform;
    // With no platform named, either display would do, so both flags start true and the message
    // names both variables. With a platform list they start false and are set by the entries that
    // could not be satisfied.
    bool needsX = platforms.isEmpty();
    bool needsWayland = platforms.isEmpty();
    if (platforms.isEmpty() && (xDisplay || wayland))
        return {};
    // The list holds alternatives, so one usable entry is enough. With "wayland;xcb" and only
    // DISPLAY set, the first entry sets needsWayland and the second returns without a problem.
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    {
        // A platform name may carry parameters after a colon; only the part before it is compared.
        // Names other than xcb and wayland are taken to need neither display.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb"))
        {
            if (xDisplay)
                return {};
            needsX = true;
        }
        else if (name.startsWith(QLatin1String("wayland")))
        {
            if (wayland)
                return {};
            needsWayland = true;
        }
        else if (!name.isEmpty())
            return {};
    }
    // This text remains only when the list is not empty but names nothing, as with ";".
    QString unset = QStringLiteral("keine Qt-Plattform genannt");
    if (needsX && needsWayland)
        unset = QStringLiteral("DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt");
    else if (needsX)
        unset = QStringLiteral("DISPLAY ist nicht gesetzt");
    else if (needsWayland)
        unset = QStringLiteral("WAYLAND_DISPLAY ist nicht gesetzt");
    if (platforms.isEmpty())
        return QStringLiteral("vektrainer: Keine grafische Anzeige: %1.").arg(unset);
    // Both texts are put in by one arg call, so a "%2" inside the platform string is not taken for
    // a placeholder.
    return QStringLiteral("vektrainer: Keine grafische Anzeige für die Qt-Plattform „%1“: %2.")
        .arg(platforms, unset);
}

CVekTrainerApp::CVekTrainerApp()
    : m_pOwnDialogs(std::make_unique<CQtShellDialogs>()),
      m_recentFiles(QString::fromLatin1(REGISTRY_KEY), AppTitle(), RECENT_FILE_COUNT),
      m_exeDir(ExecutableDirectory())
{
    m_pDialogs = m_pOwnDialogs.get();
}

// The order matters: the document is closed while the frame still exists, and the frame goes
// before the document because it was built with a reference to it. The translator is taken out of
// the application before its owner frees it.
CVekTrainerApp::~CVekTrainerApp()
{
    CloseDocument();
    m_pMainFrame.reset();
    m_pDocument.reset();
    if (m_pTranslator)
        QCoreApplication::removeTranslator(m_pTranslator.get());
}

// The caller keeps ownership of the object and must keep it alive while it is set; nullptr
// switches back to the application's own dialogs.
void CVekTrainerApp::SetDialogs(CShellDialogs* dialogs)
{
    m_pDialogs = dialogs ? dialogs : m_pOwnDialogs.get();
}

QString CVekTrainerApp::AppTitle()
{
    return QString::fromUtf8(LoadResourceString(AFX_IDS_APP_TITLE));
}

// Returns true when the window is up and the event loop should run. On false the program is to end
// with m_nExitCode, which is also the normal outcome for help, version and printing.
bool CVekTrainerApp::InitInstance(const QStringList& arguments, const std::vector<std::string>& bytes)
{
    // Assumes failure first, so that each early return below reports 1 unless it has set another
    // status.
    m_nExitCode = 1;
    // The framework's own set-up: Qt's dialogs and buttons speak German, the windows carry the icon. A
    // missing translation leaves Qt's own texts in English and is no reason to stop.
    if (!qApp)
        return false;
    const CCommandLineInfo info = CCommandLineInfo::Parse(arguments, bytes);
    if (const std::optional<int> status = info.AnswerOnConsole())
    {
        m_nExitCode = *status;
        return false;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_pTranslator = std::make_unique<QTranslator>();
    if (m_pTranslator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_pTranslator.get());
    QCoreApplication::setOrganizationName(QString::fromLatin1(REGISTRY_KEY));
    QCoreApplication::setApplicationName(AppTitle());
    QCoreApplication::setApplicationVersion(QString::fromLatin1(VERSION));
    QApplication::setWindowIcon(ApplicationIcon());

    // POSIX sockets need no start-up, and there is no OLE: those steps of the original cannot fail here.

    // The settings live under the organisation's key; the recent file list holds four entries.
    m_recentFiles.Load();

    // The single-document template: one document, its frame and (inside the frame) its view.
    m_pDocument = std::make_unique<CVekTrainerDoc>();
    // The frame takes a reference to the document, so the document must exist first; the default
    // dialog host in turn needs the frame as its parent.
    m_pMainFrame = std::make_unique<CMainFrame>(*this, *m_pDocument);
    // A host that was set before this call is kept; only without one is the Qt host created and
    // owned here.
    if (!m_pDialogHost)
    {
        m_pOwnDialogHost = std::make_unique<CQtDialogHost>(m_pMainFrame.get());
        m_pDialogHost = m_pOwnDialogHost.get();
    }
    m_pDocument->SetDialogHost(m_pDialogHost);
    // The frame has set the remembered clock; the command line's is for this run only.
    if (info.m_nClockHz)
        m_pDocument->SetClockFrequency(*info.m_nClockHz);

    // The ROM images come from the current folder, or else from the firmware installed with the program.
    m_pDocument->SetRomSearchPath(FirmwareSearchPath(m_exeDir));
    // The program file, fixed for the whole run. A ".vek" file is a document and never a program.
    if (!info.m_strProgramFile.isEmpty())
        m_programFile = info.m_programFileBytes;
    else if (!info.m_strFileName.isEmpty() && !IsDocumentFile(info.m_strFileName))
        m_programFile = info.m_fileNameBytes;
    else
        m_programFile = DefaultProgramFile(CVekTrainerDoc::DEFAULT_PROGRAM_FILE, m_exeDir).string();
    // The first match has won: --program, then a file argument that is not a ".vek" file, then the
    // default. "vektrainer test.hex" therefore uses test.hex both as program and as document,
    // while "vektrainer a.vek" gets the default program.
    m_pDocument->SetProgramFile(m_programFile);

    // A file that cannot be opened has already been reported by OpenDocumentPath, so these
    // branches just end with status 1.
    switch (info.m_nShellCommand)
    {
    case CCommandLineInfo::FileNew: NewDocument(); break;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentPath(info.m_fileNameBytes))
            return false;
        break;
    case CCommandLineInfo::FilePrint:
        // Print on the standard printer without showing the window, then end; the exit status says whether
        // the panel was printed. Without a file name a new document's panel is printed.
        if (info.m_strFileName.isEmpty())
            NewDocument();
        else if (!OpenDocumentPath(info.m_fileNameBytes))
            return false;
        // The window is not shown on this path, so its layout has to be requested before the panel
        // is printed.
        m_pMainFrame->LayOutHidden();
        m_nExitCode = m_pMainFrame->PrintPanel(false) ? 0 : 1;
        return false;
    }

    // Only reached without --print, so a state file has no effect on a print run. It is loaded
    // after the window is shown, and its outcome does not change the exit status, which is set to
    // 0 afterwards.
    m_pMainFrame->show();
    m_pMainFrame->UpdateCommandUI();
    if (!info.m_stateFileBytes.empty())
        m_pMainFrame->LoadStateFile(info.m_stateFileBytes);
    m_nExitCode = 0;
    return true;
}

// Created on first use and then kept, so the choices made in the page setup dialog are still there
// for later users of the same object. The reference stays valid as long as the application object.
QPrinter& CVekTrainerApp::GetPrinter()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

QString CVekTrainerApp::DocumentTitle() const
{
    if (!m_pDocument || m_pDocument->GetTitle().empty())
        return QString::fromUtf8(UNTITLED);
    return QString::fromStdString(m_pDocument->GetTitle());
}

// The one place where the document's path, its title, the recent files and the frame title change
// together. An empty path means a new document: it gets the UNTITLED title and is not added to the
// list. The title is the file name without its directory, "panel.vek" for "/home/a/panel.vek".
void CVekTrainerApp::SetDocumentPath(const std::string& path)
{
    if (!m_pDocument)
        return;
    m_pDocument->SetPathName(path);
    m_pDocument->SetTitle(
        path.empty() ? std::string(UNTITLED)
                     : QFile::decodeName(std::filesystem::path(path).filename().c_str()).toStdString());
    // Only a name that survives the way through the settings goes into the list: any other could not be
    // opened from there.
    const QString name = QFile::decodeName(path.c_str());
    if (!path.empty() && QFile::encodeName(name).toStdString() == path)
    {
        m_recentFiles.Add(name);
        if (m_pMainFrame)
            m_pMainFrame->UpdateRecentFileMenu();
    }
    if (m_pMainFrame)
        m_pMainFrame->UpdateFrameTitle();
}

void CVekTrainerApp::ShowMessage(const QString& text, bool toStandardError)
{
    // The answer is taken once and used for both outputs. When boxes cannot be seen the text goes
    // to standard error even if the caller did not ask for it, so it always appears in at least
    // one place.
    const bool seen = m_pDialogs->BoxesCanBeSeen();
    if (toStandardError || !seen)
        std::cerr << "vektrainer: " << text.toLocal8Bit().constData() << std::endl;
    if (seen)
        m_pDialogs->ShowMessage(m_pMainFrame.get(), AppTitle(), text);
}

bool CVekTrainerApp::OpenDocumentFile(const QString& path)
{
    return OpenDocumentPath(QFile::encodeName(path).toStdString());
}

// Takes the name as bytes, so a file whose name does not decode can still be opened. On failure
// the message is shown here and the current path, title and recent files stay as they were.
bool CVekTrainerApp::OpenDocumentPath(const std::string& path)
{
    // The document has no content: opening only proves the file readable; nothing of it is read. A FIFO
    // would hold an ordinary open until some process writes to it, so the file is opened without waiting
    // and must be a regular file.
    // The message says why, on a line of its own.
    int error = 0;
    if (path.empty())
        error = ENOENT;
    else
    {
        // O_NONBLOCK lets the open of a FIFO return at once, so that fstat can then reject it.
        // O_NOCTTY keeps a terminal device from becoming the controlling terminal of the process.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat status = {};
        // ENXIO: a device or socket with nothing behind it.
        if (fd < 0 && errno == ENXIO)
            error = NOT_REGULAR_FILE;
        else if (fd < 0 || ::fstat(fd, &status) != 0)
            error = errno;
        else if (S_ISDIR(status.st_mode))
            error = EISDIR;
        else if (!S_ISREG(status.st_mode))
            error = NOT_REGULAR_FILE;
        // Closed only after errno has been copied into error, because close may change errno.
        if (fd >= 0)
            ::close(fd);
    }
    if (error != 0)
    {
        ShowMessage(QStringLiteral("Die Datei %1 kann nicht geöffnet werden.\n%2.")
                        .arg(Quoted(QFile::decodeName(path.c_str())), FileErrorText(error)));
        return false;
    }
    // The overload with an error code does not throw when the current folder cannot be determined;
    // the path is then used as given.
    std::error_code absoluteError;
    const std::filesystem::path absolute = std::filesystem::absolute(path, absoluteError);
    // The path is made absolute so that it stays valid if the current folder changes. The clean-up
    // works on the text alone: "/a/b/../x.vek" becomes "/a/x.vek" without looking at links.
    SetDocumentPath(absoluteError ? path : absolute.lexically_normal().string());
    if (m_pMainFrame)
        m_pMainFrame->NoteOpenedDocument(QFile::decodeName(path.c_str()));
    return true;
}

// The document has no content to discard, so clearing the path and title is all that is needed.
void CVekTrainerApp::NewDocument()
{
    SetDocumentPath(std::string());
}

// A new document is proposed in the current folder under the UNTITLED name, and a ".vek" document
// under its own path.
QString CVekTrainerApp::ProposedSaveName() const
{
    const QString path = m_pDocument ? QFile::decodeName(m_pDocument->GetPathName().c_str()) : QString();
    const QString suffix = QStringLiteral(".") + QLatin1String(DOCUMENT_SUFFIX);
    if (path.isEmpty())
        return QDir::current().filePath(QString::fromUtf8(UNTITLED) + suffix);
    const QFileInfo info(path);
    if (IsDocumentFile(path))
        return info.absoluteFilePath();
    // Never the file the document was opened from: that one is not a document of this program.
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    // The last suffix is replaced: "test.hex" gives "test.vek" in the same folder. A name such as
    // ".hex" has no base, so the whole name is kept and becomes ".hex.vek".
    return info.dir().filePath(base + suffix);
}

bool CVekTrainerApp::DoFileSave()
{
    // Only a ".vek" file is ever written by Save. A document opened from any other file (the program file
    // named on the command line, say) is saved as Save as does, so that file keeps its content.
    const std::string path = m_pDocument ? m_pDocument->GetPathName() : std::string();
    // A missing file counts as writable since it can be created. A write-protected one has to be
    // caught here, because a rename over it needs only rights to the folder and would succeed. An
    // empty path also yields ENOENT, so the test below still has to check for it.
    const bool writable = ::access(path.c_str(), W_OK) == 0 || (errno == ENOENT);
    if (!path.empty() && IsDocumentFile(QFile::decodeName(path.c_str())) && writable)
    {
        if (!WriteDocument(path))
            return false;
        SetDocumentPath(path);
        return true;
    }
    return DoSaveAs();
}

// Returns false when the user cancels or the writing fails; the document then keeps its old path.
// Refusing to replace a file does not cancel but opens the dialog again.
bool CVekTrainerApp::DoSaveAs()
{
    const QString filter = QString::fromStdString(GetDocString(DocString::FilterName));
    QString proposed = ProposedSaveName();
    QString name;
    for (;;)
    {
        name = m_pDialogs->GetSaveFileName(m_pMainFrame.get(), QStringLiteral("Speichern unter"), proposed,
                                           filter, QLatin1String(DOCUMENT_SUFFIX));
        if (name.isEmpty())
            return false;
        // The suffix is added before the test for an existing file, so the question concerns the
        // name that will really be written: "panel" is checked as "panel.vek".
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".") + QLatin1String(DOCUMENT_SUFFIX);
        if (!QFileInfo::exists(name) ||
            m_pDialogs->AskYesNo(
                m_pMainFrame.get(), AppTitle(),
                QStringLiteral("Die Datei %1 gibt es bereits.\nMöchten Sie sie ersetzen?").arg(Quoted(name))))
            break;
        // The refused name becomes the next proposal, so the user can alter it without typing it
        // again.
        proposed = name;
    }
    if (!WriteDocument(QFile::encodeName(name).toStdString()))
        return false;
    SetDocumentPath(QFile::encodeName(QDir::cleanPath(QFileInfo(name).absoluteFilePath())).toStdString());
    return true;
}

bool CVekTrainerApp::WriteDocument(const std::string& path)
{
    // The document's serialisation writes nothing: a saved document is an empty file. It replaces the old
    // file only once it has been written completely: a new file beside it is renamed over it.
    // An existing file keeps its permissions.
    // The message says why, on a line of its own: the first step that failed gives the reason.
    const int error = ReplaceFile(path, nullptr, 0);
    if (error != 0)
    {
        ShowMessage(QStringLiteral("Die Datei %1 kann nicht gespeichert werden.\n%2.")
                        .arg(Quoted(QFile::decodeName(path.c_str())), FileErrorText(error)));
        return false;
    }
    return true;
}

// Runs at most once. The flag is set before the call, so a second call, even one made while the
// document is closing, does nothing.
void CVekTrainerApp::CloseDocument()
{
    if (m_bDocumentClosed || !m_pDocument)
        return;
    m_bDocumentClosed = true;
    m_pDocument->OnCloseDocument();
}

// The application's own table is tried first; the base class sees the message only if no row here
// has handled it.
bool CVekTrainerApp::OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui)
{
    return DispatchCmdTable<CVekTrainerApp>(this, COMMAND_TABLE, id, msg, ui) ||
           CCmdTarget::OnCmdMsg(id, msg, ui);
}

void CVekTrainerApp::OnFileNew()
{
    NewDocument();
}

void CVekTrainerApp::OnFileOpen()
{
    const QString current = m_pDocument ? QFile::decodeName(m_pDocument->GetPathName().c_str()) : QString();
    // The dialog starts in the current document's folder, or in the current folder for a new
    // document.
    const QString directory = current.isEmpty() ? QDir::currentPath() : QFileInfo(current).absolutePath();
    const QString filter =
        QString::fromStdString(GetDocString(DocString::FilterName)) + QStringLiteral(";;Alle Dateien (*)");
    const QString path =
        m_pDialogs->GetOpenFileName(m_pMainFrame.get(), QStringLiteral("Öffnen"), directory, filter);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

void CVekTrainerApp::OnFileSave()
{
    DoFileSave();
}

void CVekTrainerApp::OnFileSaveAs()
{
    DoSaveAs();
}

void CVekTrainerApp::OnFilePrintSetup()
{
    m_pDialogs->ExecPageSetupDialog(m_pMainFrame.get(), GetPrinter());
}

void CVekTrainerApp::OnAppAbout()
{
    CAboutDlg dialog(m_pMainFrame.get());
    // The dialog runs through m_pDialogs, as the file dialogs do, so an object given to SetDialogs
    // takes charge of it as well.
    m_pDialogs->ExecModal(dialog);
}

void CVekTrainerApp::OnAppExit()
{
    if (m_pMainFrame)
        m_pMainFrame->close();
}

// The index counts from 0; an entry without a path is ignored.
void CVekTrainerApp::OnOpenRecentFile(int index)
{
    const QString path = m_recentFiles.Get(index);
    if (path.isEmpty())
        return;
    // A file that can no longer be opened leaves the list.
    if (!OpenDocumentFile(path))
    {
        // The index still fits here, because a failed open has not touched the list. After a
        // successful one SetDocumentPath has already updated the list and the menu.
        m_recentFiles.Remove(index);
        if (m_pMainFrame)
            m_pMainFrame->UpdateRecentFileMenu();
    }
}

void CVekTrainerApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    // The difference is the zero-based entry. With two files in the list, entries 0 and 1 are
    // enabled and entries 2 and 3 are not.
    pCmdUI->Enable(pCmdUI->m_nID - ID_FILE_MRU_FILE1 < m_recentFiles.GetSize());
}
