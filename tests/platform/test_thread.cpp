// The thread facility: created suspended, suspension at checkpoints, resume counts, ending, priority.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

#include "platform/thread.h"
#include "tests/support/wait_for.h"

namespace
{

// A worker that counts its passes between checkpoints. `plain` is written without synchronisation: the
// handshake alone must make the owner's accesses while the thread is suspended safe.
struct Worker
{
    std::atomic<uint64_t> passes{0};
    uint64_t plain = 0;
    std::atomic<int> interrupts{0};
    std::atomic<int> proceeds{0};
    std::atomic<bool> started{false};

    static uint32_t Loop(void* parameter)
    {
        auto* self = static_cast<Worker*>(parameter);
        self->started = true;
        while (CThread::Checkpoint())
        {
            ++self->plain;
            self->passes.fetch_add(1, std::memory_order_relaxed);
        }
        return 42;
    }
    static void Interrupt(void* parameter) { ++static_cast<Worker*>(parameter)->interrupts; }
    static void Proceed(void* parameter) { ++static_cast<Worker*>(parameter)->proceeds; }
};

std::unique_ptr<CThread> StartWorker(Worker& worker)
{
    return CThread::CreateSuspended(&Worker::Loop, &worker, {&Worker::Interrupt, &Worker::Proceed});
}

} // namespace

TEST(Thread, CreatedSuspendedStartsAtTheLastResume)
{
    Worker worker;
    const int before = CThread::GetRunningCount();
    auto thread = StartWorker(worker);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(CThread::GetRunningCount(), before + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(worker.started);

    // Suspend raises the count over the creation's suspension; each Resume reports what remains.
    EXPECT_EQ(thread->Suspend(), 1);
    EXPECT_EQ(thread->Resume(), 1);
    EXPECT_FALSE(worker.started);
    EXPECT_EQ(thread->Resume(), 0);
    EXPECT_EQ(thread->Resume(), 0);
    EXPECT_TRUE(WaitFor([&] { return worker.passes.load() > 100; }));
    EXPECT_EQ(worker.proceeds.load(), 1);

    thread->RequestEnd();
    thread->Wait();
    EXPECT_TRUE(thread->HasEnded());
    EXPECT_EQ(thread->GetExitCode(), 42u);
    EXPECT_EQ(CThread::GetRunningCount(), before);
}

TEST(Thread, SuspendReturnsOnceTheThreadIsParked)
{
    Worker worker;
    auto thread = StartWorker(worker);
    thread->Resume();
    ASSERT_TRUE(WaitFor([&] { return worker.passes.load() > 0; }));
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(thread->Suspend(), 0);
        // The owner may now touch the worker's data: the thread stands still.
        const uint64_t passes = worker.passes.load();
        worker.plain = 0;
        std::this_thread::yield();
        EXPECT_EQ(worker.passes.load(), passes);
        EXPECT_EQ(thread->Resume(), 0);
    }
    // A thread resumed and at once suspended again may never have left its checkpoint in between.
    EXPECT_EQ(worker.interrupts.load(), 200);
    EXPECT_LE(worker.proceeds.load(), 201);
}

TEST(Thread, NestedSuspensionsNeedAsManyResumes)
{
    Worker worker;
    auto thread = StartWorker(worker);
    thread->Resume();
    EXPECT_EQ(thread->Suspend(), 0);
    EXPECT_EQ(thread->Suspend(), 1);
    EXPECT_EQ(thread->Resume(), 1);
    const uint64_t passes = worker.passes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(worker.passes.load(), passes);
    EXPECT_EQ(thread->Resume(), 0);
    EXPECT_TRUE(WaitFor([&] { return worker.passes.load() > passes; }));
}

TEST(Thread, EndingWithoutEverRunning)
{
    Worker worker;
    auto thread = StartWorker(worker);
    thread->RequestEnd();
    thread->Wait();
    EXPECT_FALSE(worker.started);
    EXPECT_EQ(thread->GetExitCode(), 0u);
    // Once ended, suspension does not wait for anything.
    EXPECT_EQ(thread->Suspend(), 1);
}

TEST(Thread, EndingWhileSuspendedOrRunning)
{
    for (bool suspended : {true, false})
    {
        SCOPED_TRACE(suspended ? "suspended" : "running");
        Worker worker;
        const int before = CThread::GetRunningCount();
        auto thread = StartWorker(worker);
        thread->Resume();
        ASSERT_TRUE(WaitFor([&] { return worker.passes.load() > 0; }));
        if (suspended)
            thread->Suspend();
        // Releasing the handle ends the thread and waits for it.
        thread.reset();
        EXPECT_EQ(CThread::GetRunningCount(), before);
    }
}

TEST(Thread, ProcedureThatEndsByItself)
{
    auto thread = CThread::CreateSuspended(
        [](void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); },
        reinterpret_cast<void*>(uintptr_t{7}));
    thread->Resume();
    thread->Wait();
    EXPECT_EQ(thread->GetExitCode(), 7u);
    EXPECT_EQ(CThread::CreateSuspended(nullptr, nullptr), nullptr);
    EXPECT_TRUE(CThread::Checkpoint()); // outside a CThread
}

TEST(Thread, BelowNormalPriorityRaisesTheNiceValue)
{
    Worker worker;
    auto thread = StartWorker(worker);
    errno = 0;
    const int normal = getpriority(PRIO_PROCESS, 0);
    ASSERT_TRUE(thread->SetPriority(CThread::Priority::BelowNormal));
    const int lowered = getpriority(PRIO_PROCESS, static_cast<id_t>(thread->GetNativeId()));
    EXPECT_EQ(lowered, std::min(normal + 5, 19));
    // The owner keeps its own priority.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), normal);
    // Going back up may need a privilege; either it works or the thread keeps the lower priority.
    const bool restored = thread->SetPriority(CThread::Priority::Normal);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(thread->GetNativeId())),
              restored ? normal : lowered);
}
