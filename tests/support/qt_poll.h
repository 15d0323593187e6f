// Waiting in tests of windows: the condition is polled while this thread's event loop runs.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include "tests/support/poll.h"

// Polls `condition`, running the pending events (timers, paints, posted calls) between tries.
template <class Condition>
bool WaitForEvents(Condition&& condition, std::chrono::milliseconds limit = DEFAULT_WAIT_LIMIT)
{
    return PollUntil(
        condition, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }, limit);
}
