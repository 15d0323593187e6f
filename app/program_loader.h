// The student's own program in the window: read or assembled off the window thread, its file watched for
// changes, its labels for the debugger and the trace file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "toolchain/program.h"
#include "trace/trace_symbols.h"

class QFileSystemWatcher;
class QTimer;

// A program's labels as the trace and the listing print word operands: a label's own address by its name,
// an address inside the program's bytes as "name+N" after the nearest label below it.
class CProgramSymbols final : public CTraceSymbols
{
public:
    explicit CProgramSymbols(std::shared_ptr<const CProgram> program) : m_pProgram(std::move(program)) {}
    std::string WordName(uint16_t value) const override;

private:
    std::shared_ptr<const CProgram> m_pProgram;
};

// Loads one program file at a time: a HEX file is read and a source assembled in a worker thread, and the
// result comes back to the window thread. The file of the last load is watched: once it has been written
// and then left alone for RELOAD_QUIET_MS it is loaded again, when reloading on change is on.
class CProgramLoader : public QObject
{
public:
    static constexpr int RELOAD_QUIET_MS = 500;

    // `loaded` is called in the window thread with each finished load (`reload`: a load of the same file
    // again, by the command or a change); `vanished` once when the watched file has gone or cannot be read.
    CProgramLoader(std::function<void(std::shared_ptr<const CProgram>, bool reload)> loaded,
                   std::function<void(const QString& path)> vanished, QObject* parent = nullptr);
    // Waits for a load in progress (the assembler's time limit bounds it).
    ~CProgramLoader() override;

    // Starts loading the file; a load still running is finished first and this one follows it.
    void Load(const QString& path);
    // The file of the last load again; nothing before one.
    void Reload();
    bool HasFile() const { return !m_strPath.isEmpty(); }
    QString Path() const { return m_strPath; }
    bool IsBusy() const { return m_worker.joinable(); }

    void SetReloadOnChange(bool on) { m_bReloadOnChange = on; }
    bool ReloadOnChange() const { return m_bReloadOnChange; }
    void SetOptions(const AssembleOptions& options) { m_options = options; }
    const AssembleOptions& Options() const { return m_options; }

private:
    void Start(const QString& path, bool reload);
    void Finished(std::shared_ptr<const CProgram> program, bool reload);
    void Watch();
    void OnFileChanged();
    void OnQuiet();

    std::function<void(std::shared_ptr<const CProgram>, bool)> m_loaded;
    std::function<void(const QString&)> m_vanished;
    AssembleOptions m_options;
    bool m_bReloadOnChange = true;
    QString m_strPath;
    std::thread m_worker;
    static constexpr int RESULT_POLL_MS = 5;
    void TakeResult();
    // What the worker loaded, handed over under the lock; whether it was a reload.
    std::mutex m_resultLock;
    std::shared_ptr<const CProgram> m_pResult;
    bool m_bWorkerReload = false;
    QTimer* m_pResultTimer = nullptr;
    // A load asked for while the worker ran: the path, and whether it is a reload.
    std::optional<std::pair<QString, bool>> m_next;
    QFileSystemWatcher* m_pWatcher = nullptr;
    QTimer* m_pQuietTimer = nullptr;
    // What the file was when it was last loaded: a change event that leaves it so is none.
    QDateTime m_loadedTime;
    qint64 m_nLoadedSize = -1;
    bool m_bVanishedReported = false;
};
