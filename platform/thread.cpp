// Worker threads that are created suspended and can be suspended and resumed by the thread that owns them.
#include "platform/thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace
{

thread_local CThread* t_pCurrentThread = nullptr;
std::atomic<int> g_nRunningThreads{0};

// Nice steps between a normal and a below-normal thread: at 5 the scheduler gives a busy below-normal
// thread about a third of the share of a busy normal one.
constexpr int BELOW_NORMAL_NICE_STEP = 5;
constexpr int LOWEST_NICE = 19;

} // namespace

std::unique_ptr<CThread> CThread::CreateSuspended(Procedure procedure, void* parameter, Hooks hooks)
{
    if (!procedure)
        return nullptr;
    std::unique_ptr<CThread> thread(new CThread(procedure, parameter, hooks));
    g_nRunningThreads.fetch_add(1, std::memory_order_relaxed);
    try
    {
        thread->m_thread = std::thread(&CThread::Main, thread.get());
    }
    catch (const std::system_error&)
    {
        g_nRunningThreads.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    return thread;
}

CThread::CThread(Procedure procedure, void* parameter, Hooks hooks)
    : m_procedure(procedure), m_pParameter(parameter), m_hooks(hooks)
{
}

CThread::~CThread()
{
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
    {
        // Released by the thread itself: nobody is left to wait for it.
        m_thread.detach();
        return;
    }
    RequestEnd();
    m_thread.join();
}

void CThread::Main()
{
    t_pCurrentThread = this;
    {
        std::lock_guard lock(m_mutex);
        m_nNativeId = static_cast<long>(syscall(SYS_gettid));
        m_changed.notify_all();
    }
    uint32_t exitCode = 0;
    if (Park())
        exitCode = m_procedure(m_pParameter);
    {
        std::lock_guard lock(m_mutex);
        m_nExitCode = exitCode;
        m_bParked = false;
        m_bEnded = true;
        m_changed.notify_all();
    }
    g_nRunningThreads.fetch_sub(1, std::memory_order_relaxed);
}

bool CThread::Park()
{
    std::unique_lock lock(m_mutex);
    if (m_nSuspendCount > 0 && !m_bEndRequested)
    {
        m_bParked = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_nSuspendCount == 0 || m_bEndRequested; });
    }
    m_bParked = false;
    if (m_bEndRequested)
        return false;
    // Only here, with the count at zero under the lock, is the procedure's interrupt request taken back;
    // a Suspend that follows raises it again under the same lock.
    m_bAttention.store(false, std::memory_order_relaxed);
    if (m_hooks.proceed)
        m_hooks.proceed(m_pParameter);
    return true;
}

bool CThread::Checkpoint()
{
    CThread* self = t_pCurrentThread;
    if (!self || !self->m_bAttention.load(std::memory_order_acquire))
        return true;
    return self->Park();
}

int CThread::Suspend()
{
    std::unique_lock lock(m_mutex);
    const int previous = m_nSuspendCount++;
    m_bAttention.store(true, std::memory_order_release);
    if (m_hooks.interrupt)
        m_hooks.interrupt(m_pParameter);
    // A thread that suspends itself parks at its next checkpoint; it cannot wait for that here.
    if (t_pCurrentThread != this)
        m_changed.wait(lock, [this] { return m_bParked || m_bEnded; });
    return previous;
}

int CThread::Resume()
{
    std::lock_guard lock(m_mutex);
    if (m_nSuspendCount > 0 && --m_nSuspendCount == 0)
        m_changed.notify_all();
    return m_nSuspendCount;
}

void CThread::RequestEnd()
{
    std::lock_guard lock(m_mutex);
    m_bEndRequested = true;
    m_bAttention.store(true, std::memory_order_release);
    if (m_hooks.interrupt)
        m_hooks.interrupt(m_pParameter);
    m_changed.notify_all();
}

void CThread::Wait()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool CThread::HasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_bEnded;
}

uint32_t CThread::GetExitCode() const
{
    std::lock_guard lock(m_mutex);
    return m_nExitCode;
}

bool CThread::SetPriority(Priority priority)
{
    long id = 0;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_nNativeId != 0 || m_bEnded; });
        if (m_bEnded)
            return false;
        id = m_nNativeId;
    }
    // The calling thread's nice value stands for normal priority.
    errno = 0;
    const int normal = getpriority(PRIO_PROCESS, 0);
    if (normal == -1 && errno != 0)
        return false;
    const int nice =
        priority == Priority::BelowNormal ? std::min(normal + BELOW_NORMAL_NICE_STEP, LOWEST_NICE) : normal;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(id), nice) == 0;
}

long CThread::GetNativeId() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_nNativeId != 0; });
    return m_nNativeId;
}

int CThread::GetRunningCount()
{
    return g_nRunningThreads.load(std::memory_order_relaxed);
}

void Sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
