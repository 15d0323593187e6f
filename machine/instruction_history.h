// The debugger's history of the last instructions: what each one changed, so that the machine can be stepped
// backwards and forwards again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/boundary_user.h"
#include "machine/trainer_machine.h"
#include "machine/trainer_panel.h"

// Records, while it is on, every instruction the processor executes: the registers and counts before it,
// the RAM bytes it overwrote (with an interrupt accepted after it, the bytes that pushed) and, for an
// instruction that reached the front panel's ports, the panel's devices before and after it (digits, LEDs,
// user display, the keyboard controller's FIFO). Stepping back puts one instruction's "before" in place;
// stepping forward again puts its "after" back, so that the devices are not asked again: a key read from
// the FIFO or a byte received on the serial line is the one recorded. The serial line itself is not turned
// back: bytes sent stay sent.
//
// The history holds the last `capacity` instructions, and at most `writeCapacity` overwritten bytes (both
// rounded up to powers of two) and `panelCapacity` panel records: the oldest instructions go first. An
// instruction takes 64 bytes, an overwritten byte 4, a panel record 120: about 110 MiB at most by default. While stepped back, the history's
// position is before its end; running the processor from there (or an edit) drops what lay after it.
//
// Threads: the boundary hook and the recorder's notes run on the processor thread; everything else only
// while the processor is parked or does not run.
class CInstructionHistory : public CBoundaryUser, private CMachineRecorder
{
public:
    static constexpr std::size_t DEFAULT_CAPACITY = std::size_t(1) << 20;
    static constexpr std::size_t DEFAULT_WRITE_CAPACITY = std::size_t(1) << 22;
    static constexpr std::size_t DEFAULT_PANEL_CAPACITY = std::size_t(1) << 18;

    explicit CInstructionHistory(CTrainerMachine& machine, std::size_t capacity = DEFAULT_CAPACITY,
                                 std::size_t writeCapacity = DEFAULT_WRITE_CAPACITY,
                                 std::size_t panelCapacity = DEFAULT_PANEL_CAPACITY);
    ~CInstructionHistory();
    CInstructionHistory(const CInstructionHistory&) = delete;
    CInstructionHistory& operator=(const CInstructionHistory&) = delete;

    // On: records from the next instruction on. Off: forgets everything and asks for no hook. The host
    // brings its hook in step afterwards.
    void SetRecording(bool on);
    bool IsRecording() const { return m_bRecording; }
    // Forgets every instruction (a Reset, a state loaded, the power off, a stop of the processor thread).
    void Clear();

    // The instructions held, and how many of them are in effect: Position() == Depth() at the present.
    std::size_t Depth() const { return m_nCount; }
    std::size_t Position() const { return m_nPosition; }
    bool InPast() const { return m_nPosition < m_nCount; }
    // The same two, any thread: as they were at the last boundary or change.
    std::size_t PublishedDepth() const { return m_nPublishedDepth.load(std::memory_order_relaxed); }
    std::size_t PublishedPosition() const { return m_nPublishedPosition.load(std::memory_order_relaxed); }
    // PC of the instruction at `index` (0 the oldest held), as it was before the instruction.
    uint16_t PcAt(std::size_t index) const;

    // One instruction back or forward again; false where there is none.
    bool StepBack();
    bool StepForward();
    // Back or forward to `position` (0 to Depth()).
    void MoveTo(std::size_t position);
    // Forgets the instructions after the position: what is in effect now is the present.
    void DropFuture();

    bool NeedsBoundaryHook() const override { return m_bRecording; }
    // Records the instruction about to run; never stops the processor.
    bool OnBoundary(bool halted) override;

private:
    // One cache line.
    struct alignas(64) CEntry
    {
        uint8_t A, B, C, D, E, H, L, F;
        uint8_t A_, B_, C_, D_, E_, H_, L_, F_;
        uint16_t IX, IY, SP, PC;
        uint32_t R;
        uint8_t I, IFF;
        uint8_t modes; // IM in bits 0 and 1, the stop code from bit 2 on
        uint8_t flags; // the pending request in bits 0 and 1, then RUNNING, HALTED, PANEL
        uint64_t tStates, instructions, haltPasses;
        uint64_t writeStart; // the first of its overwritten bytes in the write log
    };
    static constexpr uint8_t RUNNING = 4;
    static constexpr uint8_t HALTED = 8; // the processor stood in a HALT wait
    static constexpr uint8_t PANEL = 16; // it reached the panel's ports: a CPanelRecord holds the devices
    struct CPanelRecord
    {
        uint64_t serial; // the entry's number since recording began
        CPanelState before;
        CPanelState after;
        bool afterTaken = false;
    };

    // CMachineRecorder.
    void NoteWrite(uint16_t address, uint8_t old) override;
    void NotePanelAccess() override;

    CEntry& At(std::size_t index) { return m_entries[(m_nFirst + index) & (m_nCapacity - 1)]; }
    const CEntry& At(std::size_t index) const { return m_entries[(m_nFirst + index) & (m_nCapacity - 1)]; }
    uint32_t& WriteAt(uint64_t position) { return m_writes[position & (m_nWriteCapacity - 1)]; }
    // The panel record of the entry at `index`, if it has one.
    CPanelRecord* PanelOf(std::size_t index);
    void Capture(CEntry& entry);
    void Apply(const CEntry& entry);
    void SwapWrites(std::size_t index, bool backwards);
    // The panel's devices as `state`, keeping the switches where the user has them.
    void SetPanel(const CPanelState& state);
    bool PanelIs(const CPanelState& state) const;
    void DropOldest();
    void Publish()
    {
        m_nPublishedDepth.store(m_nCount, std::memory_order_relaxed);
        m_nPublishedPosition.store(m_nPosition, std::memory_order_relaxed);
    }

    CTrainerMachine& m_machine;
    const std::size_t m_nCapacity;
    const std::size_t m_nWriteCapacity;
    const std::size_t m_nPanelCapacity;
    bool m_bRecording = false;

    std::vector<CEntry> m_entries; // a ring of m_nCapacity (a power of two), filled as it is needed
    uint64_t m_nFirst = 0;         // the oldest entry's number since recording began
    std::size_t m_nCount = 0;
    std::size_t m_nPosition = 0;
    // Each overwritten byte as address << 8 | value, in the order of the writes; while stepped back, the
    // values of the undone instructions are those they wrote (stepping forward swaps them back).
    std::vector<uint32_t> m_writes;
    uint64_t m_nWriteBegin = 0;
    uint64_t m_nWriteEnd = 0;
    std::deque<CPanelRecord> m_panels;
    // The present, taken when the first step back leaves it.
    CEntry m_present{};
    CPanelState m_presentPanel;
    bool m_bPresentTaken = false;
    // The devices as the history last set them: another state there is the user's doing.
    CPanelState m_panelSet;
    std::atomic<std::size_t> m_nPublishedDepth{0};
    std::atomic<std::size_t> m_nPublishedPosition{0};
    // An instruction that overwrote more than the write log holds: its writes are no longer kept.
    bool m_bWritesLost = false;
};
