// The pacer against a clock that the test moves, the processor wait, and the frequency texts.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "machine/pacer.h"
#include "machine/processor_wait.h"

namespace
{

constexpr int64_t MS = 1'000'000;

// Time stands still until a sleep moves it to the deadline (plus a late wake-up, if the test asks for one).
class CFakeClock : public CPacerClock
{
public:
    int64_t now = 1000 * MS;
    int64_t lateness = 0;
    int sleeps = 0;

    int64_t Now() override { return now; }
    bool SleepUntil(int64_t deadline, CProcessorWait& wait) override
    {
        ++sleeps;
        if (wait.IsInterrupted())
            return false;
        now = std::max(now, deadline + lateness);
        return true;
    }
};

// Spends instructions of `tstates` until the slice is spent; returns the T-states the slice took.
uint64_t RunSlice(CPacer& pacer, uint32_t tstates)
{
    uint64_t total = tstates;
    while (pacer.Spend(tstates))
        total += tstates;
    return total;
}

class Pacer : public ::testing::Test
{
protected:
    CFakeClock clock;
    CPacer pacer{clock};
    CProcessorWait wait;
};

} // namespace

TEST_F(Pacer, UnpacedNeverEndsARunNorWaits)
{
    pacer.Start();
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE(pacer.Spend(23));
    EXPECT_TRUE(pacer.WaitForSlice(wait));
    EXPECT_EQ(clock.sleeps, 0);
}

// A slice is one millisecond of emulated time; the wait ends when the wall clock has got there.
TEST_F(Pacer, SlicesOfOneMillisecond)
{
    const struct
    {
        uint32_t hz;
        uint64_t slice;
    } cases[] = {
        {100'000, 100}, {1'000'000, 1000}, {4'000'000, 4000}, {3'579'545, 3579}, {50'000'000, 50000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hz);
        pacer.SetFrequency(c.hz);
        pacer.Start();
        const int64_t start = clock.now;
        EXPECT_EQ(RunSlice(pacer, 1), c.slice);
        EXPECT_TRUE(pacer.SliceSpent());
        EXPECT_TRUE(pacer.WaitForSlice(wait));
        EXPECT_EQ(clock.now, start + static_cast<int64_t>(c.slice * 1'000'000'000 / c.hz));
        // The next slice is open: the wait returns at once until it is spent.
        const int sleeps = clock.sleeps;
        EXPECT_TRUE(pacer.Spend(1));
        EXPECT_TRUE(pacer.WaitForSlice(wait));
        EXPECT_EQ(clock.sleeps, sleeps);
    }
}

// T-states that an instruction spends past a slice's end go into the next deadline; late wake-ups do not.
// After ten minutes at an odd frequency the emulated time is still exact to the nanosecond.
TEST_F(Pacer, NoDriftOverMinutes)
{
    const uint32_t hz = 3'579'545;
    pacer.SetFrequency(hz);
    pacer.Start();
    const int64_t start = clock.now;
    clock.lateness = MS / 5;
    uint64_t total = 0;
    for (int slice = 0; slice < 600'000; ++slice)
    {
        total += RunSlice(pacer, 997); // a prime, so that slices end at every offset
        ASSERT_TRUE(pacer.WaitForSlice(wait));
    }
    const int64_t emulated = static_cast<int64_t>(total * 1'000'000'000 / hz);
    EXPECT_GE(emulated, 600'000 * MS);
    EXPECT_EQ(pacer.Deadline(), start + emulated);
    EXPECT_LE(clock.now - (start + emulated), clock.lateness + MS);
}

// Behind by less than the limit, the processor runs slices back to back until it is on time again; behind by
// more, it goes on from the present and the backlog is dropped.
TEST_F(Pacer, CatchesUpAShortLagAndResynchronisesAfterAStall)
{
    const struct
    {
        const char* name;
        int64_t stall;
        int slicesWithoutSleep;
        bool resync;
    } cases[] = {{"short lag", 30 * MS, 30, false},
                 {"limit", CPacer::MAX_LAG_NS, 50, false},
                 {"stall", 51 * MS, 0, true},
                 {"long stall", 60'000 * MS, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pacer.SetFrequency(1'000'000);
        pacer.Start();
        const int64_t start = clock.now;
        RunSlice(pacer, 4);
        clock.now += c.stall + MS;
        const int64_t afterStall = clock.now;
        int withoutSleep = 0;
        const int sleeps = clock.sleeps;
        for (;;)
        {
            ASSERT_TRUE(pacer.WaitForSlice(wait));
            if (clock.sleeps != sleeps)
                break;
            ++withoutSleep;
            RunSlice(pacer, 4);
        }
        EXPECT_EQ(withoutSleep - 1, c.slicesWithoutSleep);
        if (c.resync)
            EXPECT_EQ(clock.now, afterStall + MS); // the slice after the stall, due one millisecond on
        else
            EXPECT_EQ(clock.now, start + (withoutSleep + 1) * MS);
    }
}

// A new frequency goes on from the emulated time reached; the waiting processor still waits it out.
TEST_F(Pacer, FrequencyChangeWhileRunning)
{
    pacer.SetFrequency(1'000'000);
    pacer.Start();
    const int64_t start = clock.now;
    for (int i = 0; i < 5; ++i)
    {
        RunSlice(pacer, 10);
        ASSERT_TRUE(pacer.WaitForSlice(wait));
    }
    EXPECT_EQ(clock.now, start + 5 * MS);

    // Changed in the middle of a slice: 500 T-states at 1 MHz are kept, the slice is one of 4 MHz.
    RunSlice(pacer, 500);
    ASSERT_TRUE(pacer.SliceSpent());
    pacer.SetFrequency(4'000'000);
    EXPECT_TRUE(pacer.SliceSpent());
    EXPECT_TRUE(pacer.WaitForSlice(wait));
    EXPECT_EQ(clock.now, start + 6 * MS);
    EXPECT_EQ(RunSlice(pacer, 1), 4000u);
    EXPECT_TRUE(pacer.WaitForSlice(wait));
    EXPECT_EQ(clock.now, start + 7 * MS);

    // Unpaced, then paced again: the pacing starts from the present.
    pacer.SetFrequency(0);
    EXPECT_FALSE(pacer.SliceSpent());
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE(pacer.Spend(20));
    clock.now += 500 * MS;
    pacer.SetFrequency(2'000'000);
    const int64_t resumed = clock.now;
    EXPECT_EQ(RunSlice(pacer, 1), 2000u);
    EXPECT_TRUE(pacer.WaitForSlice(wait));
    EXPECT_EQ(clock.now, resumed + MS);
}

// An interrupted wait leaves the slice spent; once the interrupt is taken back, the wait goes on.
TEST_F(Pacer, InterruptedWaitKeepsTheSliceSpent)
{
    pacer.SetFrequency(1'000'000);
    pacer.Start();
    const int64_t start = clock.now;
    RunSlice(pacer, 4);
    wait.Interrupt();
    EXPECT_FALSE(pacer.WaitForSlice(wait));
    EXPECT_TRUE(pacer.SliceSpent());
    EXPECT_EQ(clock.now, start);
    wait.Proceed();
    EXPECT_TRUE(pacer.WaitForSlice(wait));
    EXPECT_EQ(clock.now, start + MS);
}

// The real clock: a paced processor that has run far ahead sleeps, and an interrupt from another thread ends
// the sleep at once.
TEST(ProcessorWait, InterruptEndsAPacedSleepOnTheSteadyClock)
{
    CPacer pacer;
    CProcessorWait wait;
    pacer.SetFrequency(CPacer::MIN_HZ);
    pacer.Start();
    pacer.Spend(100'000'000); // 1000 s of emulated time
    bool result = true;
    std::thread processor([&] { result = pacer.WaitForSlice(wait); });
    wait.Interrupt();
    processor.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(pacer.SliceSpent());
}

// A wake ends the current or the next wait, once; an interrupt ends every wait until Proceed.
TEST(ProcessorWait, WakeIsUsedUpAndInterruptStands)
{
    using Clock = CProcessorWait::Clock;
    CProcessorWait wait;
    wait.Wake();
    EXPECT_TRUE(wait.Wait()); // the wake came first and is kept
    const auto before = Clock::now();
    EXPECT_TRUE(wait.WaitUntil(before + std::chrono::milliseconds(5)));
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(5)); // used up: this one ran to its deadline

    std::thread waker([&] { wait.Wake(); });
    EXPECT_TRUE(wait.Wait());
    waker.join();

    wait.Interrupt();
    EXPECT_FALSE(wait.Wait());
    EXPECT_FALSE(wait.WaitUntil(Clock::now() + std::chrono::hours(1)));
    EXPECT_TRUE(wait.IsInterrupted());
    wait.Proceed();
    EXPECT_FALSE(wait.IsInterrupted());
    EXPECT_TRUE(wait.WaitUntil(Clock::now()));
}

TEST(Frequency, ParseAcceptsEitherDecimalSignWithinTheRange)
{
    const struct
    {
        const char* text;
        bool allowUnpaced;
        std::optional<uint32_t> hz;
    } cases[] = {
        {"4", false, 4'000'000},
        {"2,5", false, 2'500'000},
        {"2.5", false, 2'500'000},
        {" 0,1 ", false, 100'000},
        {"50", false, 50'000'000},
        {"3,579545", false, 3'579'545},
        {",5", false, 500'000},
        {"1,", false, 1'000'000},
        {"0", true, 0},
        {"0,0", true, 0},
        {"0", false, std::nullopt},
        {"0,09", false, std::nullopt},
        {"50,01", false, std::nullopt},
        {"", true, std::nullopt},
        {"  ", true, std::nullopt},
        {",", true, std::nullopt},
        {"1,2,3", true, std::nullopt},
        {"1.5.", true, std::nullopt},
        {"-1", true, std::nullopt},
        {"+4", true, std::nullopt},
        {"4MHz", true, std::nullopt},
        {"1e1", true, std::nullopt},
        {"inf", true, std::nullopt},
        {"nan", true, std::nullopt},
        {"0x10", true, std::nullopt},
        {"99999999999999999999", true, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFrequency(c.text, c.allowUnpaced), c.hz);
    }
}

TEST(Frequency, FormatsWithADecimalComma)
{
    const struct
    {
        double hz;
        const char* text;
    } measured[] = {{4e6, "4,00 MHz"},        {3'999'999, "4,00 MHz"}, {9'996'000, "10,0 MHz"},
                    {12'345'678, "12,3 MHz"}, {99'960'000, "100 MHz"}, {372.4e6, "372 MHz"},
                    {0, "0,00 MHz"},          {-5, "0,00 MHz"},        {123'456, "0,12 MHz"}};
    for (const auto& c : measured)
        EXPECT_EQ(FormatFrequency(c.hz), c.text) << c.hz;
    const struct
    {
        uint32_t hz;
        const char* text;
    } chosen[] = {{4'000'000, "4"}, {2'500'000, "2,5"}, {100'000, "0,1"},    {3'579'545, "3,58"},
                  {999'999, "1"},   {50'000'000, "50"}, {1'234'000, "1,234"}};
    for (const auto& c : chosen)
        EXPECT_EQ(FormatMHz(c.hz), c.text) << c.hz;
}
