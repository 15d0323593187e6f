// The processor thread's sleep on a Linux futex: the state word is checked and slept on in one system call.
#include "machine/processor_wait.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex sleeps on the atomic's own word");

uint32_t* FutexWord(std::atomic<uint32_t>& word)
{
    return reinterpret_cast<uint32_t*>(&word);
}

// Sleeps while the word holds `expected`, at most `timeout` (nullptr: without a limit).
void FutexSleep(std::atomic<uint32_t>& word, uint32_t expected, const timespec* timeout)
{
    syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

bool CProcessorWait::WaitUntil(Clock::time_point deadline)
{
    for (;;)
    {
        const uint32_t state = m_nState.load(std::memory_order_acquire);
        if (state & INTERRUPTED)
            return false;
        if (state & WAKE_PENDING)
        {
            m_nState.fetch_and(~WAKE_PENDING, std::memory_order_acq_rel);
            return true;
        }
        if (deadline == Clock::time_point::max())
        {
            FutexSleep(m_nState, state, nullptr);
            continue;
        }
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        FutexSleep(m_nState, state, &timeout);
    }
}

void CProcessorWait::Wake()
{
    Signal(WAKE_PENDING);
}

void CProcessorWait::Interrupt()
{
    Signal(INTERRUPTED);
}

void CProcessorWait::Proceed()
{
    // A wake that came before the interrupt has been seen through it.
    m_nState.store(0, std::memory_order_release);
}

void CProcessorWait::Signal(uint32_t bits)
{
    m_nState.fetch_or(bits, std::memory_order_acq_rel);
    FutexWakeAll(m_nState);
}
