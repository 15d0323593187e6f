// Waiting in tests: a condition is polled until it holds, never a fixed time; the limit only ends a wait
// for a fault.
#pragma once

#include <chrono>
#include <thread>

// Long enough for a loaded machine running the whole suite at once; reached only when the condition never
// comes true.
constexpr std::chrono::milliseconds DEFAULT_WAIT_LIMIT{10000};

// Tries `condition` until it returns true or `limit` has passed, calling `between` after each failed try.
// Returns whether the condition held in the end.
template <class Condition, class Between>
bool PollUntil(Condition&& condition, Between&& between, std::chrono::milliseconds limit = DEFAULT_WAIT_LIMIT)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        between();
    }
    return true;
}

// The pause between two tries while other threads do the work.
inline void PauseOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
