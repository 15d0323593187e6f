// Worker threads that are created suspended and can be suspended and resumed by the thread that owns them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// How a thread procedure is brought to its next checkpoint; see CThread. Each hook takes the parameter.
struct CThreadHooks
{
    void (*interrupt)(void* parameter) = nullptr;
    void (*proceed)(void* parameter) = nullptr;
};

// A thread runs a procedure with one parameter. It is created suspended: the procedure starts at the
// first Resume that brings the suspend count to zero.
//
// A thread cannot be stopped at an arbitrary point, so suspension is a handshake with the procedure: the
// procedure calls Checkpoint at the boundaries of its work (between two instructions, say), and a
// suspended thread parks there. Suspend returns only once the thread is parked, so the owner can then
// change the procedure's data until it resumes the thread. A procedure that spends long stretches between
// checkpoints supplies hooks: `interrupt` asks it to come to its next checkpoint soon and `proceed` takes
// that request back before it goes on. Both run with the thread's lock held and must take no other lock.
//
// Suspend, Resume, RequestEnd, Wait and the destructor belong to the owning thread; Checkpoint to the
// thread itself.
class CThread
{
public:
    using Procedure = uint32_t (*)(void* parameter);
    using Hooks = CThreadHooks;

    enum class Priority
    {
        Normal,
        BelowNormal,
    };

    // Starts a suspended thread (suspend count 1), or returns nullptr when the system cannot create one.
    static std::unique_ptr<CThread> CreateSuspended(Procedure procedure, void* parameter, Hooks hooks = {});

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    // Releases the thread. One that has not ended yet is asked to end and waited for first, so no thread
    // outlives its handle.
    ~CThread();

    // Raises the suspend count and returns its previous value. Once it returns, the thread is parked at a
    // checkpoint, has not started its procedure yet, or has ended.
    int Suspend();
    // Lowers the suspend count (not below zero) and returns the count that remains; at zero the thread goes on.
    int Resume();

    // Asks the thread to end: a parked thread wakes up, and the next Checkpoint returns false.
    void RequestEnd();
    // Waits until the thread has ended. Call RequestEnd first unless the procedure ends by itself.
    void Wait();
    bool HasEnded() const;
    // The procedure's result once the thread has ended, 0 before (also when it never ran).
    uint32_t GetExitCode() const;

    // Lowers (or restores) the thread's scheduling priority. On Linux this is the nice value of the
    // thread; a system that refuses the change leaves the priority as it was and the call returns false.
    bool SetPriority(Priority priority);
    // The system's identifier of the thread (its Linux task id).
    long GetNativeId() const;

    // Called by a procedure at each boundary of its work. Parks while the thread is suspended; returns
    // false once the thread has been asked to end. Outside a CThread it returns true at once.
    static bool Checkpoint();

    // The number of CThread threads that have started and not yet ended, in the whole process.
    static int GetRunningCount();

private:
    CThread(Procedure procedure, void* parameter, Hooks hooks);
    void Main();
    bool Park();

    const Procedure m_procedure;
    void* const m_pParameter;
    const Hooks m_hooks;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_nSuspendCount = 1;
    bool m_bEndRequested = false;
    bool m_bParked = true; // a thread that has not run its procedure yet counts as parked
    bool m_bEnded = false;
    long m_nNativeId = 0;
    uint32_t m_nExitCode = 0;
    // Set while the thread is suspended or asked to end: the checkpoint's fast path reads only this.
    std::atomic<bool> m_bAttention{true};

    std::thread m_thread;
};

// Sleeps the calling thread for the given number of milliseconds.
void Sleep(unsigned milliseconds);
