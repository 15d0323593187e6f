// Real-time pacing of the processor: slices of emulated time held against the wall clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CProcessorWait;

// The pacer's view of time: a monotonic clock in nanoseconds and a sleep that the processor wait ends.
class CPacerClock
{
public:
    virtual ~CPacerClock() = default;
    virtual int64_t Now() = 0;
    // Sleeps until Now() reaches the deadline, or less; returns what the wait returned (false: interrupted).
    virtual bool SleepUntil(int64_t deadline, CProcessorWait& wait) = 0;
};

// The steady clock of the system, shared by every pacer that is given no other.
class CSteadyPacerClock : public CPacerClock
{
public:
    static CSteadyPacerClock& Instance();
    int64_t Now() override;
    bool SleepUntil(int64_t deadline, CProcessorWait& wait) override;
};

// Holds a processor to a clock frequency. The processor reports its T-states to Spend, which says when a
// slice (one millisecond of emulated time) is spent; WaitForSlice then sleeps until the wall clock has
// reached the end of that slice and opens the next one.
//
// Every deadline is computed from the exact count of T-states since a reference point, so rounding never
// accumulates into drift. A processor that falls behind (a busy host, a stalled thread) runs its slices
// back to back until it has caught up; one that is more than MAX_LAG_NS behind starts afresh from the
// present instead of racing through the backlog.
//
// Not thread-safe: the processor thread calls Spend and WaitForSlice; another thread may change the
// frequency only while the processor thread is parked (or absent).
class CPacer
{
public:
    static constexpr int64_t NS_PER_SECOND = 1'000'000'000;
    static constexpr int64_t SLICE_NS = 1'000'000;
    static constexpr int64_t MAX_LAG_NS = 50'000'000;
    // The frequencies a user may choose; 0 runs the processor as fast as the host allows.
    static constexpr uint32_t MIN_HZ = 100'000;
    static constexpr uint32_t MAX_HZ = 50'000'000;

    explicit CPacer(CPacerClock& clock = CSteadyPacerClock::Instance()) : m_pClock(&clock) {}

    // Only while no slice is in progress elsewhere: before the processor starts, or while it is parked.
    void SetClock(CPacerClock& clock) { m_pClock = &clock; }

    // The processor's frequency in Hz (0: unpaced). A change keeps the emulated time already run: the next
    // deadlines continue from where the old frequency had brought the processor.
    void SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const { return m_nHz; }
    bool IsPaced() const { return m_nHz != 0; }

    // Starts afresh from the present, with a full slice: at power-on and after a long stop.
    void Start();

    // Counts T-states; false once the current slice is spent. Unpaced it always returns true.
    bool Spend(uint32_t tstates)
    {
        m_nCycles += tstates;
        return m_nCycles < m_nSliceEnd;
    }
    bool SliceSpent() const { return m_nCycles >= m_nSliceEnd; }

    // Returns true at once while the slice has T-states left. Otherwise sleeps until the wall clock has
    // reached the emulated time, opens the next slice and returns true; returns false when the wait was
    // interrupted, with the slice still spent.
    bool WaitForSlice(CProcessorWait& wait);

    // The wall-clock time at which the T-states spent so far are due.
    int64_t Deadline() const;

private:
    void OpenSlice();

    CPacerClock* m_pClock;
    uint32_t m_nHz = 0;
    // The wall-clock time (ns) of the reference point and the T-states spent since it.
    int64_t m_nEpoch = 0;
    uint64_t m_nCycles = 0;
    // The count of T-states at which the current slice ends.
    uint64_t m_nSliceEnd = UINT64_MAX;
};

// Reads a clock frequency in MHz as the user types it: a decimal number with a dot or a comma. Returns
// it in Hz (rounded to whole Hz), or nothing when the text is no number or lies outside MIN_HZ to MAX_HZ;
// with allowUnpaced, "0" means unpaced and gives 0.
std::optional<uint32_t> ParseFrequency(const std::string& text, bool allowUnpaced);

// A measured clock as the status bar shows it: "4,00 MHz", "12,3 MHz", "372 MHz".
std::string FormatFrequency(double hz);
// A chosen frequency for a menu or a dialog: "4", "2,5", "0,1" (without the unit, at most three decimals).
std::string FormatMHz(uint32_t hz);
