// The debugger's history of the last instructions, so that the machine can be stepped backwards and
// forwards again: whole states now and then, and what the ports answered in between.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/boundary_user.h"
#include "machine/machine_state.h"
#include "machine/trainer_machine.h"
#include "machine/trainer_panel.h"

// While it is on, the history keeps checkpoints of the whole machine (registers, counts, the 64 KiB, the
// panel's devices) now and then, and in between every value a port read gave the processor, with the
// panel's devices wherever a key pressed or released had changed them since the last look. The processor
// is deterministic apart from those reads, so any instruction boundary since the oldest checkpoint is
// reached exactly by putting the checkpoint before it back and running the processor from there with the
// recorded reads: a key read from the FIFO or a byte received on the serial line is the one recorded, and
// nothing is sent on the serial line again. The serial line itself is not turned back: bytes sent stay sent,
// bytes received and read stay read. The panel's outputs (digits, LEDs, user display) are those of the
// boundary.
//
// Recording costs no look at each instruction: the processor runs at full speed and the host takes a
// checkpoint between two runs of it (AfterRun) once `spacing` instructions have run since the last one; a
// ticker asks the processor to return every `tick` so that it has the chance. The history holds at least the
// last `capacity` instructions once that many have run, in at most MAX_CHECKPOINTS checkpoints (64 KiB and
// a little each) and `inputCapacity` port reads (2 bytes each): the oldest go first.
//
// A position is an instruction boundary counted from the oldest checkpoint; Depth() is the present's. While
// stepped back the position is before it; running the processor from there (or an edit, NoteChange) drops
// what lay after it.
//
// Threads: BeforeRun, AfterRun and the port reads run on the processor thread, everything else only while the
// processor is parked or does not run. The ticker only raises the processor's return request.
class CInstructionHistory : private CMachineRecorder
{
public:
    static constexpr uint64_t DEFAULT_CAPACITY = uint64_t(1) << 24;
    static constexpr std::size_t DEFAULT_INPUT_CAPACITY = std::size_t(1) << 22;
    static constexpr uint64_t DEFAULT_SPACING = uint64_t(1) << 16;
    static constexpr std::chrono::microseconds DEFAULT_TICK{1000};
    static constexpr std::size_t MAX_CHECKPOINTS = 256;
    // The panel states noted between checkpoints (keys pressed between two reads of the controller).
    static constexpr std::size_t MAX_PANEL_NOTES = std::size_t(1) << 16;

    // A tick of zero: no ticker (whoever runs the processor returns from Run often enough itself).
    explicit CInstructionHistory(CTrainerMachine& machine, uint64_t capacity = DEFAULT_CAPACITY,
                                 std::size_t inputCapacity = DEFAULT_INPUT_CAPACITY,
                                 uint64_t spacing = DEFAULT_SPACING,
                                 std::chrono::microseconds tick = DEFAULT_TICK);
    ~CInstructionHistory();
    CInstructionHistory(const CInstructionHistory&) = delete;
    CInstructionHistory& operator=(const CInstructionHistory&) = delete;

    // On: records from the present on. Off: forgets everything.
    void SetRecording(bool on);
    bool IsRecording() const { return m_bRecording; }
    // Forgets every instruction (a Reset, a state loaded, the power off); while recording the history
    // starts afresh at the present.
    void Clear();

    // The positions held, and where the machine stands: Position() == Depth() at the present.
    std::size_t Depth() const { return static_cast<std::size_t>(m_nPresent - First()); }
    std::size_t Position() const { return static_cast<std::size_t>(m_nCurrent - First()); }
    bool InPast() const { return m_nCurrent < m_nPresent; }
    // The same two, any thread: as they were at the last return of the processor or change.
    std::size_t PublishedDepth() const { return m_nPublishedDepth.load(std::memory_order_relaxed); }
    std::size_t PublishedPosition() const { return m_nPublishedPosition.load(std::memory_order_relaxed); }

    // One instruction back or forward again; false where there is none. Forward from the past is refused,
    // and what lay ahead dropped, when keys were pressed while stepped back: the recorded reads are then no
    // longer what happens.
    bool StepBack();
    bool StepForward();
    // Back or forward to `position` (0 to Depth()).
    void MoveTo(std::size_t position);
    // Back to the last boundary before the position whose address is in `breakpoints`: true there; false,
    // at the history's start, when there is none (and when the history is empty: nothing moves).
    bool BackToBreakpoint(const CBreakpointSet& breakpoints);
    // Forward to the first boundary after the position whose address is in `breakpoints`: true there;
    // false at the present, or where forward is refused (see StepForward).
    bool ForwardToBreakpoint(const CBreakpointSet& breakpoints);
    // Forgets what lies after the position: what is in effect now is the present.
    void DropFuture();
    // The machine was changed from outside at the position (registers or memory edited, a program loaded):
    // what lay after it is dropped, and the history goes on from the changed machine.
    void NoteChange();

    // The processor thread's runs: before each, a run from the past drops what lay after it; after each the
    // present moves on and, when due, a checkpoint is taken.
    void BeforeRun();
    void AfterRun();
    // Whether the history has run the processor since the last call: its own counters went on.
    bool TakeReplayed()
    {
        const bool replayed = m_bReplayed;
        m_bReplayed = false;
        return replayed;
    }

private:
    // The whole machine at a boundary.
    struct CCheckpoint
    {
        uint64_t index = 0;         // the boundary: InstructionsRun there
        uint64_t inputPosition = 0; // the port reads recorded before it
        CProcessorState cpu;
        uint64_t tStates = 0, instructions = 0, haltPasses = 0; // the machine's counts
        bool halted = false;                                    // the processor stood in a HALT wait
        std::vector<uint8_t> memory;
        CPanelState panel;
        uint32_t keyInputs = 0; // the panel's count of key inputs, read before its state was taken
    };
    // The panel's devices as they were just before (or just after) the port read at `inputPosition`.
    struct CPanelNote
    {
        uint64_t inputPosition;
        bool after;
        CPanelState state;
    };
    enum class ReplayMode
    {
        ToTarget,         // up to the target
        StopAtBreakpoint, // up to the first boundary after the start at a breakpoint, or the target
        NoteBreakpoints,  // up to the target, noting the last boundary at a breakpoint
    };
    // The history's own look at every boundary while it runs the processor from a checkpoint.
    class CReplayUser : public CBoundaryUser
    {
    public:
        explicit CReplayUser(CInstructionHistory& history) : m_history(history) {}
        bool NeedsBoundaryHook() const override { return true; }
        bool OnBoundary(bool halted) override { return m_history.OnReplayBoundary(halted); }

    private:
        CInstructionHistory& m_history;
    };

    // CMachineRecorder.
    uint8_t Input(uint8_t port) override;
    bool Output(uint8_t port, uint8_t value) override;
    uint8_t RecordInput(uint8_t port);
    uint8_t RecordKeypadInput(uint8_t port, const CTrainerPanel& panel);
    uint8_t ReplayInput(uint8_t port);
    // Room for a read and `notes` panel notes; false while the journal has run full (m_bOverflow).
    bool MakeRoom(std::size_t notes);

    uint64_t First() const { return m_checkpoints.empty() ? m_nPresent : m_checkpoints.front().index; }
    uint64_t Now();
    void TakeCheckpoint(CCheckpoint& checkpoint);
    void AddCheckpoint();
    void DropOldestCheckpoint();
    // The machine as the checkpoint has it; the panel's devices too unless `panel` is false.
    void Restore(const CCheckpoint& checkpoint, bool panel = true);
    // The present, taken when a step back first leaves it.
    void LeavePresent();
    void ReturnToPresent();
    bool PresentTaken() const { return !m_present.memory.empty(); }
    // Brings the machine to boundary `target` (First() to m_nPresent).
    void GoTo(uint64_t target);
    // Runs the processor from the position with the recorded reads up to `target`, as `mode` says. False
    // when the run could not follow the recording: the history is then given up (the machine back at the
    // present, the history afresh there).
    bool Replay(uint64_t target, ReplayMode mode, const CBreakpointSet* breakpoints = nullptr);
    bool OnReplayBoundary(bool halted);
    void GiveUp();
    bool KeysPressedSinceSet() const;

    // The panel's devices as `state`, keeping the switches where the user has them.
    void SetPanel(const CPanelState& state);
    const CPanelNote* NoteAt(uint64_t inputPosition, bool after) const;
    uint16_t& InputAt(uint64_t position) { return m_inputs[position & (m_nInputCapacity - 1)]; }
    void StartTicker();
    void StopTicker();
    void Publish()
    {
        m_nPublishedDepth.store(Depth(), std::memory_order_relaxed);
        m_nPublishedPosition.store(Position(), std::memory_order_relaxed);
    }

    CTrainerMachine& m_machine;
    const uint64_t m_nCapacity;
    const std::size_t m_nInputCapacity; // a power of two
    const uint64_t m_nSpacing;
    const std::chrono::microseconds m_tick;
    bool m_bRecording = false;

    std::deque<CCheckpoint> m_checkpoints; // oldest first; the first is the history's start
    // Every port read as port << 8 | value, in their order, from m_nInputBegin to m_nInputEnd (a ring).
    std::vector<uint16_t> m_inputs;
    uint64_t m_nInputBegin = 0;
    uint64_t m_nInputEnd = 0;
    std::deque<CPanelNote> m_panelNotes; // in the order of their reads
    uint32_t m_nKeyInputsSeen = 0;       // the panel's key inputs at the last look while recording
    // The journal ran full with nothing to drop: the history starts afresh after this run.
    bool m_bOverflow = false;

    uint64_t m_nPresent = 0;      // the present's boundary
    uint64_t m_nCurrent = 0;      // where the machine stands
    CCheckpoint m_present;        // the present, while the machine stands in the past
    uint32_t m_nKeyInputsSet = 0; // the panel's key inputs when the history last set it

    // A run of the processor from the past.
    CReplayUser m_replayUser{*this};
    bool m_bReplaying = false;
    bool m_bReplayed = false;
    bool m_bReplayFault = false;
    ReplayMode m_replayMode = ReplayMode::ToTarget;
    uint64_t m_nReplayTarget = 0;
    uint64_t m_nReplayStart = 0;
    // The processor's counters at the start of the replay's current Run (m_nCurrent its boundary).
    uint32_t m_nReplayBasePasses = 0;
    uint32_t m_nReplayBaseHaltPasses = 0;
    bool m_bReplayBaseInWait = false;
    uint64_t m_nInputCursor = 0; // the next recorded read
    const CBreakpointSet* m_pReplayBreakpoints = nullptr;
    bool m_bBreakpointFound = false;
    uint64_t m_nBreakpointIndex = 0;

    std::atomic<std::size_t> m_nPublishedDepth{0};
    std::atomic<std::size_t> m_nPublishedPosition{0};

    // The ticker: raises the processor's return request every m_tick while recording.
    std::thread m_ticker;
    std::mutex m_tickerLock;
    std::condition_variable m_tickerWake;
    bool m_bTickerEnd = false;
};
