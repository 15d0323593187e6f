// The application: start-up, the one document with its frame and view, the command line and file commands.
#include "app/vektrainer_app.h"

#include <array>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPrinter>
#include <QSaveFile>
#include <QTranslator>

#include "app/about_dlg.h"
#include "app/app_icons.h"
#include "app/main_frame.h"
#include "app/resource.h"
#include "app/resources.h"
#include "machine/firmware_dirs.h"
#include "machine/trainer_doc.h"
#include "platform/qt/shell_dialogs.h"
#include "platform/qt/terminal_dialog.h"

namespace
{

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
static_assert(RECENT_FILE_COUNT == 4, "one recent-file command per entry");

bool IsDocumentFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String(CVekTrainerApp::DOCUMENT_SUFFIX),
                                            Qt::CaseInsensitive) == 0;
}

QString Quoted(const QString& path)
{
    return QStringLiteral("„%1“").arg(QDir::toNativeSeparators(path));
}

} // namespace

CCommandLineInfo CCommandLineInfo::Parse(const QStringList& arguments)
{
    CCommandLineInfo info;
    const QString programOption = QStringLiteral("--program");
    const auto programNameMissing = [&] {
        info.m_strError =
            QStringLiteral("Die Option %1 braucht den Namen einer Programmdatei.").arg(programOption);
    };
    bool print = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && (argument == QLatin1String("-p") || argument == QLatin1String("--print")))
            print = true;
        else if (!optionsEnded && argument == programOption)
        {
            if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
                info.m_strProgramFile = arguments[++i];
            else
                programNameMissing();
        }
        else if (!optionsEnded && argument.startsWith(programOption + QLatin1Char('=')))
        {
            info.m_strProgramFile = argument.mid(programOption.size() + 1);
            if (info.m_strProgramFile.isEmpty())
                programNameMissing();
        }
        else if (!optionsEnded && argument.startsWith(QLatin1Char('-')))
            continue;
        else if (info.m_strFileName.isEmpty())
            info.m_strFileName = argument;
    }
    if (!info.m_strFileName.isEmpty())
        info.m_nShellCommand = print ? FilePrint : FileOpen;
    return info;
}

CVekTrainerApp::CVekTrainerApp()
    : m_pOwnDialogs(std::make_unique<CQtShellDialogs>()),
      m_recentFiles(QString::fromLatin1(REGISTRY_KEY), AppTitle(), RECENT_FILE_COUNT),
      m_exeDir(ExecutableDirectory())
{
    m_pDialogs = m_pOwnDialogs.get();
}

CVekTrainerApp::~CVekTrainerApp()
{
    CloseDocument();
    m_pMainFrame.reset();
    m_pDocument.reset();
    if (m_pTranslator)
        QCoreApplication::removeTranslator(m_pTranslator.get());
}

void CVekTrainerApp::SetDialogs(CShellDialogs* dialogs)
{
    m_pDialogs = dialogs ? dialogs : m_pOwnDialogs.get();
}

QString CVekTrainerApp::AppTitle()
{
    return QString::fromUtf8(LoadResourceString(AFX_IDS_APP_TITLE));
}

bool CVekTrainerApp::InitInstance(const QStringList& arguments)
{
    m_nExitCode = 1;
    // The framework's own set-up: Qt's dialogs and buttons speak German, the windows carry the icon. A
    // missing translation leaves Qt's own texts in English and is no reason to stop.
    if (!qApp)
        return false;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_pTranslator = std::make_unique<QTranslator>();
    if (m_pTranslator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_pTranslator.get());
    QCoreApplication::setOrganizationName(QString::fromLatin1(REGISTRY_KEY));
    QCoreApplication::setApplicationName(AppTitle());
    QApplication::setWindowIcon(ApplicationIcon());

    // POSIX sockets need no start-up, and there is no OLE: those steps of the original cannot fail here.

    // The settings live under the organisation's key; the recent file list holds four entries.
    m_recentFiles.Load();

    // The single-document template: one document, its frame and (inside the frame) its view.
    m_pDocument = std::make_unique<CVekTrainerDoc>();
    m_pMainFrame = std::make_unique<CMainFrame>(*this, *m_pDocument);
    if (!m_pDialogHost)
    {
        m_pOwnDialogHost = std::make_unique<CQtDialogHost>(m_pMainFrame.get());
        m_pDialogHost = m_pOwnDialogHost.get();
    }
    m_pDocument->SetDialogHost(m_pDialogHost);

    const CCommandLineInfo info = CCommandLineInfo::Parse(arguments);
    if (!info.m_strError.isEmpty())
    {
        ShowMessage(info.m_strError);
        return false;
    }
    // The ROM images come from the current folder, or else from the firmware installed with the program.
    m_pDocument->SetRomSearchPath(FirmwareSearchPath(m_exeDir));
    // The program file, fixed for the whole run. A ".vek" file is a document and never a program.
    if (!info.m_strProgramFile.isEmpty())
        m_programFile = QFile::encodeName(info.m_strProgramFile).toStdString();
    else if (!info.m_strFileName.isEmpty() && !IsDocumentFile(info.m_strFileName))
        m_programFile = QFile::encodeName(info.m_strFileName).toStdString();
    else
        m_programFile = DefaultProgramFile(CVekTrainerDoc::DEFAULT_PROGRAM_FILE, m_exeDir).string();
    m_pDocument->SetProgramFile(m_programFile);

    switch (info.m_nShellCommand)
    {
    case CCommandLineInfo::FileNew: NewDocument(); break;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentFile(info.m_strFileName))
            return false;
        break;
    case CCommandLineInfo::FilePrint:
        // Print on the standard printer without showing the window, then end.
        if (!OpenDocumentFile(info.m_strFileName))
            return false;
        m_pMainFrame->LayOutHidden();
        m_pMainFrame->ExecuteCommand(ID_FILE_PRINT_DIRECT);
        m_nExitCode = 0;
        return false;
    }

    m_pMainFrame->show();
    m_pMainFrame->UpdateCommandUI();
    m_nExitCode = 0;
    return true;
}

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

void CVekTrainerApp::SetDocumentPath(const QString& path)
{
    if (!m_pDocument)
        return;
    m_pDocument->SetPathName(path.toStdString());
    m_pDocument->SetTitle(path.isEmpty() ? std::string(UNTITLED) : QFileInfo(path).fileName().toStdString());
    if (!path.isEmpty())
    {
        m_recentFiles.Add(path);
        if (m_pMainFrame)
            m_pMainFrame->UpdateRecentFileMenu();
    }
    if (m_pMainFrame)
        m_pMainFrame->UpdateFrameTitle();
}

void CVekTrainerApp::ShowMessage(const QString& text)
{
    m_pDialogs->ShowMessage(m_pMainFrame.get(), AppTitle(), text);
}

bool CVekTrainerApp::OpenDocumentFile(const QString& path)
{
    // The document has no content: opening only proves the file readable; nothing of it is read.
    const QFileInfo info(path);
    QFile file(path);
    if (path.isEmpty() || info.isDir() || !file.open(QIODevice::ReadOnly))
    {
        ShowMessage(QStringLiteral("Die Datei %1 kann nicht geöffnet werden.").arg(Quoted(path)));
        return false;
    }
    file.close();
    SetDocumentPath(QDir::cleanPath(info.absoluteFilePath()));
    return true;
}

void CVekTrainerApp::NewDocument()
{
    SetDocumentPath(QString());
}

QString CVekTrainerApp::ProposedSaveName() const
{
    const QString path = m_pDocument ? QString::fromStdString(m_pDocument->GetPathName()) : QString();
    const QString suffix = QStringLiteral(".") + QLatin1String(DOCUMENT_SUFFIX);
    if (path.isEmpty())
        return QDir::current().filePath(QString::fromUtf8(UNTITLED) + suffix);
    const QFileInfo info(path);
    if (IsDocumentFile(path))
        return info.absoluteFilePath();
    // Never the file the document was opened from: that one is not a document of this program.
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + suffix);
}

bool CVekTrainerApp::DoFileSave()
{
    // Only a ".vek" file is ever written by Save. A document opened from any other file (the program file
    // named on the command line, say) is saved as Save as does, so that file keeps its content.
    const QString path = m_pDocument ? QString::fromStdString(m_pDocument->GetPathName()) : QString();
    const QFileInfo info(path);
    if (!path.isEmpty() && IsDocumentFile(path) && (!info.exists() || info.isWritable()))
    {
        if (!WriteDocument(path))
            return false;
        SetDocumentPath(path);
        return true;
    }
    return DoSaveAs();
}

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
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".") + QLatin1String(DOCUMENT_SUFFIX);
        if (!QFileInfo::exists(name) ||
            m_pDialogs->AskYesNo(
                m_pMainFrame.get(), AppTitle(),
                QStringLiteral("Die Datei %1 gibt es bereits.\nMöchten Sie sie ersetzen?").arg(Quoted(name))))
            break;
        proposed = name;
    }
    if (!WriteDocument(name))
        return false;
    SetDocumentPath(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
    return true;
}

bool CVekTrainerApp::WriteDocument(const QString& path)
{
    // The document's serialisation writes nothing: a saved document is an empty file. It replaces the old
    // file only once it has been written completely.
    QSaveFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::WriteOnly) || !file.commit())
    {
        ShowMessage(QStringLiteral("Die Datei %1 kann nicht gespeichert werden.").arg(Quoted(path)));
        return false;
    }
    return true;
}

void CVekTrainerApp::CloseDocument()
{
    if (m_bDocumentClosed || !m_pDocument)
        return;
    m_bDocumentClosed = true;
    m_pDocument->OnCloseDocument();
}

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
    const QString current = m_pDocument ? QString::fromStdString(m_pDocument->GetPathName()) : QString();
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
    m_pDialogs->ExecModal(dialog);
}

void CVekTrainerApp::OnAppExit()
{
    if (m_pMainFrame)
        m_pMainFrame->close();
}

void CVekTrainerApp::OnOpenRecentFile(int index)
{
    const QString path = m_recentFiles.Get(index);
    if (path.isEmpty())
        return;
    // A file that can no longer be opened leaves the list.
    if (!OpenDocumentFile(path))
    {
        m_recentFiles.Remove(index);
        if (m_pMainFrame)
            m_pMainFrame->UpdateRecentFileMenu();
    }
}

void CVekTrainerApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(pCmdUI->m_nID - ID_FILE_MRU_FILE1 < m_recentFiles.GetSize());
}
