// The machine at a chosen clock: slices fed by the processor, HALT, changes while running, and the commands
// that must end a paced wait.
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

#include "machine/pacer.h"
#include "machine/processor_wait.h"
#include "machine_fixture.h"

namespace
{

constexpr int64_t MS = 1'000'000;

// Time moves only when the test moves it. A sleep lasts until then, or until the wait is ended otherwise:
// a processor that sleeps here wakes for an interrupt or not at all.
class CStepClock : public CPacerClock
{
public:
    std::atomic<int64_t> now{0};
    std::atomic<int> sleeps{0};

    int64_t Now() override { return now; }
    bool SleepUntil(int64_t, CProcessorWait& wait) override
    {
        m_pWait = &wait;
        ++sleeps;
        return wait.Wait();
    }
    void Advance(int64_t ns)
    {
        now += ns;
        if (CProcessorWait* wait = m_pWait.load())
            wait->Wake();
    }

private:
    std::atomic<CProcessorWait*> m_pWait{nullptr};
};

const std::vector<uint8_t> ENDLESS_LOOP = {
    0x18, 0xFE, //  JR $ (12 T-states)
};

const std::vector<uint8_t> HALT_AFTER_41_TSTATES = {
    0x3A, 0x00, 0x20, //  LD A,(2000h)  13
    0x3C,             //  INC A          4
    0x32, 0x00, 0x20, //  LD (2000h),A  13
    0xD3, 0x10,       //  OUT (10h),A   11
    0x76,             //  HALT
};

class TrainerSpeed : public MachineTest
{
protected:
    TrainerSpeed()
    {
        doc.SetPacerClock(clock);
        AttachPanel();
    }
    ~TrainerSpeed() override
    {
        if (doc.IsPowerOn())
            Power();
    }
    bool Sleeping(int after = 0)
    {
        return WaitFor([&] { return clock.sleeps > after; });
    }
    uint16_t ParkedPC()
    {
        return doc.WithProcessorParked([](auto& parked) { return parked.Machine().PC; });
    }

    CStepClock clock;
};

} // namespace

// At 1 MHz a slice is 1000 T-states: the loop runs one slice (its last instruction runs past the end, to
// 1008), sleeps, and runs the next once the clock has passed the time those T-states take.
TEST_F(TrainerSpeed, OneSlicePerMillisecond)
{
    WriteFirmware(ENDLESS_LOOP);
    doc.SetClockFrequency(1'000'000);
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(Sleeping());
    EXPECT_EQ(doc.SampleTStates(), 1008u);
    clock.Advance(MS + 8'000);
    ASSERT_TRUE(WaitFor([&] { return doc.SampleTStates() >= 2000; }));
    // The next slice ends 1000 T-states after the last one did.
    EXPECT_EQ(doc.SampleTStates(), 2016u);
    EXPECT_EQ(doc.GetClockFrequency(), 1'000'000u);
}

// Paced, a HALT wait counts four T-states a pass and ends its slice like any instruction: the processor
// sleeps with PC on the HALT instead of spinning.
TEST_F(TrainerSpeed, HaltSleepsUntilTheNextSlice)
{
    WriteFirmware(HALT_AFTER_41_TSTATES);
    doc.SetClockFrequency(1'000'000);
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(Sleeping());
    const uint32_t tstates = doc.SampleTStates();
    EXPECT_GE(tstates, 1000u);
    EXPECT_LE(tstates, 1004u);
    EXPECT_EQ((tstates - 41) % 4, 0u);
    EXPECT_EQ(ParkedPC(), 0x0009);
    EXPECT_EQ(doc.SampleTStates(), tstates);
    clock.Advance(MS + 4'000);
    ASSERT_TRUE(WaitFor([&] { return doc.SampleTStates() >= 2000; }));
    EXPECT_EQ(ParkedPC(), 0x0009);
    EXPECT_EQ(panel.UserDisplayValues(0), std::vector<int>{1});
}

// Reset and power-off come through a sleep that the clock alone would never end.
TEST_F(TrainerSpeed, ResetAndPowerOffEndAPacedWait)
{
    WriteFirmware(ENDLESS_LOOP);
    doc.SetClockFrequency(CPacer::MIN_HZ);
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(Sleeping());

    const int sleeps = clock.sleeps;
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
    // The panel was darkened at power-on and reset twice (power-on's Reset and this one), and the
    // processor went back to its sleep.
    EXPECT_EQ(panel.CallCount(), 3u);
    ASSERT_TRUE(Sleeping(sleeps));

    EXPECT_TRUE(Power());
    EXPECT_FALSE(doc.IsPowerOn());
    EXPECT_EQ(CThread::GetRunningCount(), 0);
}

// The clock changes at once while the power is on, in both directions.
TEST_F(TrainerSpeed, ChangeWhileRunning)
{
    WriteFirmware(ENDLESS_LOOP);
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return doc.SampleTStates() > 1'000'000; }));
    EXPECT_EQ(clock.sleeps, 0);

    doc.SetClockFrequency(2'000'000);
    ASSERT_TRUE(Sleeping());
    const uint32_t paced = doc.SampleTStates();
    EXPECT_EQ(doc.SampleTStates(), paced);

    doc.SetClockFrequency(0);
    EXPECT_TRUE(WaitFor([&] { return doc.SampleTStates() - paced > 1'000'000; }));
    EXPECT_EQ(doc.GetClockFrequency(), 0u);
}

// On the system's clock at the lowest frequency a slice is 100 T-states, and an LDIR of 100 bytes runs
// twenty slices ahead in one instruction. The processor then sleeps the twenty milliseconds those T-states
// take, not a thousand times as long: each round of the loop reaches the LEDs. The test watches the panel
// only, so that no look at the processor cuts a sleep short.
class TrainerSpeedOnTheSystemClock : public MachineTest
{
};

TEST_F(TrainerSpeedOnTheSystemClock, LowestClockSleepsAsLongAsAnInstructionLongerThanASliceTakes)
{
    WriteFirmware({
        0x21, 0x00, 0x10, //  LD HL,1000h    10
        0x11, 0x00, 0x11, //  LD DE,1100h    10
        0x01, 0x64, 0x00, //  LD BC,100      10
        0xED, 0xB0,       //  LDIR           2095
        0xD3, 0x0C,       //  OUT (0Ch),A    11
        0x18, 0xF1,       //  JR 0000h       12
    });
    AttachPanel();
    doc.SetClockFrequency(CPacer::MIN_HZ);
    ASSERT_TRUE(PowerOnAndStart());
    const auto rounds = [&] {
        const std::vector<CRecordingPanel::Call> calls = panel.Calls();
        return std::count_if(calls.begin(), calls.end(), [](const CRecordingPanel::Call& c) {
            return c.kind == CRecordingPanel::WriteBinIOCall;
        });
    };
    EXPECT_TRUE(WaitFor([&] { return rounds() >= 3; }));
    EXPECT_TRUE(Power());
}
