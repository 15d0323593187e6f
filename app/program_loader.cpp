// The student's own program in the window: read or assembled off the window thread, its file watched for
// changes, its labels for the debugger and the trace file.
#include "app/program_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>

std::string CProgramSymbols::WordName(uint16_t value) const
{
    if (const std::string* name = m_pProgram->labels.NameAt(value))
        return *name;
    // Only inside the program's own bytes is an offset from a label a place in it; elsewhere a number that
    // happens to lie above a label is just a number.
    if (m_pProgram->image.Has(value))
        return m_pProgram->labels.Describe(value);
    return {};
}

CProgramLoader::CProgramLoader(std::function<void(std::shared_ptr<const CProgram>, bool)> loaded,
                               std::function<void(const QString&)> vanished, QObject* parent)
    : QObject(parent), m_loaded(std::move(loaded)), m_vanished(std::move(vanished))
{
    m_pWatcher = new QFileSystemWatcher(this);
    // An editor that saves by writing a new file and renaming it over the old one leaves the watch on a
    // file that is gone: the folder's change brings the watch back to the new one.
    connect(m_pWatcher, &QFileSystemWatcher::fileChanged, this, [this] { OnFileChanged(); });
    connect(m_pWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { OnFileChanged(); });
    m_pQuietTimer = new QTimer(this);
    m_pQuietTimer->setSingleShot(true);
    m_pQuietTimer->setInterval(RELOAD_QUIET_MS);
    connect(m_pQuietTimer, &QTimer::timeout, this, [this] { OnQuiet(); });
    // The worker's result is taken from the window thread's own timer, under the result's lock: the hand-over
    // stays within synchronisation of ours, which the thread sanitizer follows.
    m_pResultTimer = new QTimer(this);
    m_pResultTimer->setInterval(RESULT_POLL_MS);
    connect(m_pResultTimer, &QTimer::timeout, this, [this] { TakeResult(); });
}

CProgramLoader::~CProgramLoader()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CProgramLoader::Load(const QString& path)
{
    Start(QFileInfo(path).absoluteFilePath(), false);
}

void CProgramLoader::Reload()
{
    if (HasFile())
        Start(m_strPath, true);
}

void CProgramLoader::Start(const QString& path, bool reload)
{
    if (m_worker.joinable())
    {
        m_next = {path, reload};
        return;
    }
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    const AssembleOptions options = m_options;
    m_bWorkerReload = reload;
    m_worker = std::thread([this, file, options] {
        auto program = std::make_shared<const CProgram>(LoadProgramFile(file, options));
        const std::lock_guard lock(m_resultLock);
        m_pResult = std::move(program);
    });
    m_pResultTimer->start();
}

void CProgramLoader::TakeResult()
{
    std::shared_ptr<const CProgram> program;
    {
        const std::lock_guard lock(m_resultLock);
        program.swap(m_pResult);
    }
    if (!program)
        return;
    m_pResultTimer->stop();
    Finished(std::move(program), m_bWorkerReload);
}

void CProgramLoader::Finished(std::shared_ptr<const CProgram> program, bool reload)
{
    m_worker.join();
    m_strPath = QFile::decodeName(program->file.c_str());
    const QFileInfo info(m_strPath);
    m_loadedTime = info.lastModified();
    m_nLoadedSize = info.exists() ? info.size() : -1;
    if (program->status != ProgramStatus::BadFile)
        m_bVanishedReported = false;
    Watch();
    if (m_next)
    {
        // A newer request makes this result stale: only the last one is shown.
        const auto [path, nextReload] = *m_next;
        m_next.reset();
        Start(path, nextReload);
        return;
    }
    // A file that went away while reloading is told once, as the watch tells it; the machine runs on.
    if (reload && program->status == ProgramStatus::BadFile)
    {
        if (!m_bVanishedReported)
        {
            m_bVanishedReported = true;
            m_vanished(m_strPath);
        }
        return;
    }
    m_loaded(std::move(program), reload);
}

void CProgramLoader::Watch()
{
    const QString folder = QFileInfo(m_strPath).absolutePath();
    const QStringList files = m_pWatcher->files();
    for (const QString& watched : files)
        if (watched != m_strPath)
            m_pWatcher->removePath(watched);
    const QStringList folders = m_pWatcher->directories();
    for (const QString& watched : folders)
        if (watched != folder)
            m_pWatcher->removePath(watched);
    if (!m_pWatcher->files().contains(m_strPath) && QFileInfo::exists(m_strPath))
        m_pWatcher->addPath(m_strPath);
    if (!m_pWatcher->directories().contains(folder))
        m_pWatcher->addPath(folder);
}

void CProgramLoader::OnFileChanged()
{
    if (!m_bReloadOnChange || !HasFile())
        return;
    // Each change starts the quiet time again: a writer that is not finished is not read half-way.
    m_pQuietTimer->start();
}

void CProgramLoader::OnQuiet()
{
    if (!m_bReloadOnChange || !HasFile())
        return;
    const QFileInfo info(m_strPath);
    if (!info.exists() || !info.isFile() || !info.isReadable())
    {
        if (!m_bVanishedReported)
        {
            m_bVanishedReported = true;
            m_vanished(m_strPath);
        }
        return;
    }
    Watch();
    // Another file of the folder changed, or the file was only touched in a way that left it as it was.
    if (info.lastModified() == m_loadedTime && info.size() == m_nLoadedSize && !m_bVanishedReported)
        return;
    Reload();
}
