// The application: start-up, the one document with its frame and view, the command line and file commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/command.h"
#include "platform/qt/recent_file_list.h"

class CDialogHost;
class CMainFrame;
class CQtDialogHost;
class CShellDialogs;
class CVekTrainerDoc;
class QPrinter;
class QTranslator;
class QWidget;

// What the command line asks for: an optional file name, whether to print that document and end, and the
// program file that Power loads.
struct CCommandLineInfo
{
    enum Shell
    {
        FileNew,   // no file name
        FileOpen,  // open the file as the document
        FilePrint, // -p or --print: open the file (or a new document), print it on the standard printer, end
    };
    Shell m_nShellCommand = FileNew;
    QString m_strFileName;
    // "--program FILE" or "--program=FILE"; empty when not given (the last one counts).
    QString m_strProgramFile;
    // The same two names as the system gave them, byte for byte (a name need not be valid UTF-8).
    std::string m_fileNameBytes;
    std::string m_programFileBytes;
    // "--speed MHZ" or "--speed=MHZ": the processor's clock for this run in Hz, 0 for unlimited; nothing
    // when not given (the last one counts). A value that is no such clock is a usage error.
    std::optional<uint32_t> m_nClockHz;
    // "--state FILE" or "--state=FILE": a machine state file that the window loads after Power on (which it
    // switches on for it); empty when not given (the last one counts). The second name is the system's bytes.
    QString m_strStateFile;
    std::string m_stateFileBytes;
    // A usage error (an unknown option, an option without its value, a bad value): the program writes it
    // and UsageHint to the standard error and ends with status 2, before any window. The first one counts.
    QString m_strUsageError;
    // "-h" or "--help", "--version": the program writes UsageText or VersionText to the standard output
    // and ends with status 0, before anything else, also before a usage error.
    bool m_bShowHelp = false;
    bool m_bShowVersion = false;
    // Qt's own options ("-platform NAME", "-display HOST:N", "-style=NAME", "-reverse", ...) are the
    // QApplication's: they are passed over here, which matters for the check made before it exists. The
    // platform and the X display they name are kept for the display check (the last one counts).
    QString m_strPlatform;
    QString m_strDisplay;

    // The arguments after the program's own name. The first one that is not an option names the file,
    // also one after "--" and a lone "-"; further names are ignored. `bytes`, when given, holds the same
    // arguments as the system passed them; otherwise the names are encoded from `arguments`.
    static CCommandLineInfo Parse(const QStringList& arguments, const std::vector<std::string>& bytes = {});

    // What "--help" prints: how to call the program and each option.
    static QString UsageText();
    // What "--version" prints: the program's name and version.
    static QString VersionText();
    // The line after a usage error that points to "--help".
    static QString UsageHint();
    // Answers "--help" and "--version" on the standard output and usage errors on the standard error;
    // the exit status when one of them was given, nothing when the program is to go on.
    std::optional<int> AnswerOnConsole() const;
    // Why the window cannot appear, or an empty text when the window system can be tried: Qt's default
    // platform needs an X display (DISPLAY, or -display) or a Wayland display (WAYLAND_DISPLAY, or the
    // socket "wayland-0" in XDG_RUNTIME_DIR); "xcb" needs the first, "wayland" the second, and any other
    // platform ("offscreen", "vnc", ...) is tried as it is. The platforms are QT_QPA_PLATFORM's, or the
    // command line's -platform, a list separated by ";". `environment` gives a variable's value, empty
    // when it is not set. Without this check Qt would end the program by an abort.
    QString DisplayProblem(const std::function<QString(const char*)>& environment) const;
};

// The one application object of the program. It owns the document and the main frame (which owns the view)
// and handles the commands that belong to the application: New, Open, the recent files, Print setup, About,
// Exit, and on the document's behalf Save and Save as.
//
// The document holds no data: opening a file reads nothing of it, and saving writes an empty ".vek" file.
// None of the file commands touches the machine or the program file.
class CVekTrainerApp : public CCmdTarget
{
public:
    static constexpr const char* REGISTRY_KEY = "Varnolt-Software";
    static constexpr const char* UNTITLED = "Unbenannt";
    static constexpr const char* DOCUMENT_SUFFIX = "vek";
    // The file and product version of the program: the project's version, which the manual pages and the
    // package carry too.
    static constexpr const char* VERSION = VEK_VERSION;

    CVekTrainerApp();
    // Powers the machine off and closes the document, then takes the window, the view and the document down.
    ~CVekTrainerApp() override;

    // Start-up with the arguments after the program name. A QApplication must exist. Returns false when the
    // program is to end at once: a failure, already reported in a message box, or a finished print job;
    // GetExitCode tells which.
    // `bytes` are the same arguments as the system passed them, so that file names keep their bytes.
    bool InitInstance(const QStringList& arguments, const std::vector<std::string>& bytes = {});
    int GetExitCode() const { return m_nExitCode; }

    // The dialogs the program shows; the standard ones unless replaced (before InitInstance).
    void SetDialogs(CShellDialogs* dialogs);
    CShellDialogs& GetDialogs() const { return *m_pDialogs; }
    // The folder the bundled firmware is found from (the ROM images and the demo program); the running
    // executable's own unless replaced (before InitInstance).
    void SetExecutableDirectory(const std::filesystem::path& directory) { m_exeDir = directory; }
    // The host of the Terminal command's dialog and wait; the Qt one, modal to the main window, unless
    // replaced (before InitInstance).
    void SetDialogHost(CDialogHost* host) { m_pDialogHost = host; }

    CVekTrainerDoc* GetDocument() const { return m_pDocument.get(); }
    CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
    CRecentFileList& GetRecentFiles() { return m_recentFiles; }
    // The printer that Print, Print preview and Print setup share.
    QPrinter& GetPrinter();

    // The Intel HEX file that Power loads, fixed at start-up: the one "--program" names; else the command
    // line's file unless that is a ".vek" document; else "CAMEL80A.HEX" where the current folder holds it;
    // else the bundled demo program.
    std::string m_programFile;

    // Opens a file as the document (the command line, Open, a recent file, a dropped file): the file must be
    // readable; it becomes the document's path and title and goes to the top of the recent files. A
    // failure is shown to the user and returns false.
    bool OpenDocumentFile(const QString& path);
    // The same for a name in the system's bytes. Only a regular file is opened, and never with a wait: a
    // FIFO, a device or a folder gets the message that the file cannot be opened.
    bool OpenDocumentPath(const std::string& path);
    // Makes the document a new, untitled one.
    void NewDocument();
    // Save: writes the document's ".vek" file; a document without one is saved as Save as does.
    bool DoFileSave();
    // Save as: asks for a ".vek" name (proposed: the document's name with ".vek", in the same folder),
    // confirms replacing an existing file, then writes it. False when cancelled or failed.
    bool DoSaveAs();
    // The name Save as proposes first.
    QString ProposedSaveName() const;
    // Closes the document: powers the machine off and detaches the view. Happens once; the main window
    // calls it when it closes.
    void CloseDocument();

    // Commands.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFilePrintSetup();
    void OnAppAbout();
    void OnAppExit();
    void OnFileMru1() { OnOpenRecentFile(0); }
    void OnFileMru2() { OnOpenRecentFile(1); }
    void OnFileMru3() { OnOpenRecentFile(2); }
    void OnFileMru4() { OnOpenRecentFile(3); }
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override;

    // Shows a message in a box over the main window. Where no box can be seen (a platform without a screen)
    // the message goes to the standard error in its place, since nobody could close the box; with
    // `toStandardError` (a print from the command line, whose window is never shown) it goes there too.
    void ShowMessage(const QString& text, bool toStandardError = false);

    // The application title, "VekTrainer".
    static QString AppTitle();
    // "Unbenannt", or the file name of the document's path.
    QString DocumentTitle() const;

private:
    void OnOpenRecentFile(int index);
    bool WriteDocument(const std::string& path);
    // The document's file (the system's bytes; empty for a new document), its title and the recent files.
    void SetDocumentPath(const std::string& path);

    CShellDialogs* m_pDialogs;
    std::unique_ptr<CShellDialogs> m_pOwnDialogs;
    std::unique_ptr<QTranslator> m_pTranslator;
    CDialogHost* m_pDialogHost = nullptr;
    std::unique_ptr<CQtDialogHost> m_pOwnDialogHost;
    CRecentFileList m_recentFiles;
    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<CVekTrainerDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::filesystem::path m_exeDir;
    bool m_bDocumentClosed = false;
    int m_nExitCode = 0;
};
