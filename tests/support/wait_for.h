// Waiting in tests of threads: the condition is polled while other threads do the work.
#pragma once

#include <chrono>
#include <thread>

#include "tests/support/poll.h"

// Polls `condition` from this thread, sleeping a millisecond between tries, while other threads work.
template <class Condition>
bool WaitFor(Condition&& condition, std::chrono::milliseconds limit = DEFAULT_WAIT_LIMIT)
{
    return PollUntil(condition, PauseOneMillisecond, limit);
}
