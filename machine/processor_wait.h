// The processor thread's sleep: a timed wait that other threads end at once, without taking a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Every wait of the processor thread between two runs (a paced processor waiting for the wall clock, a
// held processor waiting to be let go) sleeps here, so one interrupt ends any of them.
//
// Two signals end a wait. Wake ends the current wait, or the next one if none is in progress, and is then
// used up: the waiter looks again at whatever it waits for. Interrupt asks the processor thread to come to
// its checkpoint: every wait returns false at once until Proceed takes the request back. The thread
// facility's interrupt and proceed hooks call Interrupt and Proceed, so a Suspend, a Reset or the power-off
// never waits behind a sleeping processor.
//
// Wake and Interrupt take no lock and may be called from any thread, also from the thread facility's hooks.
// Wait and WaitUntil belong to the processor thread.
class CProcessorWait
{
public:
    using Clock = std::chrono::steady_clock;

    // Sleeps until woken or interrupted. Returns false when interrupted, true otherwise (also on an early
    // return that the system causes: the caller checks its condition again).
    bool Wait() { return WaitUntil(Clock::time_point::max()); }
    // As Wait, and returns true once the deadline has passed.
    bool WaitUntil(Clock::time_point deadline);

    void Wake();
    void Interrupt();
    void Proceed();
    bool IsInterrupted() const { return (m_nState.load(std::memory_order_acquire) & INTERRUPTED) != 0; }

private:
    static constexpr uint32_t WAKE_PENDING = 1;
    static constexpr uint32_t INTERRUPTED = 2;

    void Signal(uint32_t bits);

    // The state is also the word the system sleeps on: a change between the check and the sleep makes the
    // sleep return at once, so no signal is lost.
    std::atomic<uint32_t> m_nState{0};
};
