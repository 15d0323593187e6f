// The trainer driven by a program instead of a window: the processor in the caller's thread, run in slices.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "machine/trainer_doc.h"
#include "platform/window.h"

// The view's window when nobody looks at it: repaint requests are dropped (a firmware that rewrites its
// display in a loop would otherwise pile them up), posted commands wait until the owner takes them.
class CHeadlessWindow : public CWnd
{
public:
    void InvalidateRect(const CRect*, bool) override {}
    void PostCommand(int id) override;

    // Called by PostCommand after it has queued the command; runs in the processor's thread.
    void SetPostListener(void (*listener)(void* parameter), void* parameter)
    {
        m_pListener = listener;
        m_pListenerParameter = parameter;
    }
    bool HasPosted() const { return !m_posted.empty(); }
    // Removes and returns the queued commands, oldest first.
    std::vector<int> TakePosted();

private:
    std::vector<int> m_posted;
    void (*m_pListener)(void*) = nullptr;
    void* m_pListenerParameter = nullptr;
};

// The document with two changes for a host that runs the processor itself:
// - RunSlice runs Run in the calling thread and returns at the first of: a T-state budget spent, a posted
//   command, the stop address, HALT (when asked), an invalid opcode. The processor thread that power-on
//   creates has nothing to do and ends as soon as the Reset starts it.
// - The serial interface is a pair of streams in place of the TCP terminal, as a terminal that is always
//   connected: a byte from the input is waiting while the stream has one, and every byte sent is written.
//
// The budget is looked at on each opcode fetch, which the bus sees anyway: once it is spent, the fetched
// instruction still runs and the slice ends before the next one. Only a stop address needs the boundary
// hook, which costs a call before every instruction, so the runner turns it on only for one.
class CRunnerMachine : public CVekTrainerDoc
{
public:
    enum class Stop
    {
        Budget,  // the slice's T-states are spent, or a command was posted
        Halt,    // HALT executed (only when SetStopAtHalt)
        Address, // PC reached the stop address
        Invalid, // an invalid opcode stopped the processor
    };

    void SetStopAddress(std::optional<uint16_t> address) { m_stopAddress = address; }
    void SetStopAtHalt(bool stop) { m_bStopAtHalt = stop; }
    // Either stream may be nullptr; with both nullptr the serial ports answer as without a client.
    void SetSerialLine(std::istream* in, std::ostream* out);
    // Ends the current slice at the next instruction boundary. The processor's (the caller's) thread.
    void EndSlice() { RequestStop(); }

    // Returns once `budget` T-states have passed (give or take the last instruction) or another stop came
    // first.
    Stop RunSlice(uint32_t budget);

    // Instructions executed since construction; an invalid opcode is not counted.
    uint64_t Instructions() const { return m_nInstructions; }
    // Whether the last slice ended in a HALT wait, and the PC that the processor holds there: the address
    // after the HALT (the core has put its own PC back on the HALT, to execute it again).
    bool Halted() const { return m_bHalted; }
    uint16_t HaltPC() const { return m_nHaltPC; }

    uint8_t ReadByte(uint16_t address, int kind) final;
    uint8_t InPort(uint8_t port) final;
    void OutPort(uint8_t port, uint8_t value) final;
    void OnHalt(uint16_t pc) final;
    // Chains to the document's own boundary work first, so that whatever it does there still happens.
    bool OnBoundary(bool halted) final;
    // The processor loop bound to this class, so that the bus above is called directly.
    void Run();

protected:
    std::unique_ptr<CThread> CreateProcessorThread() override;

private:
    std::optional<uint16_t> m_stopAddress;
    bool m_bStopAtHalt = false;
    std::istream* m_pSerialIn = nullptr;
    std::ostream* m_pSerialOut = nullptr;

    uint32_t m_nSliceStart = 0;
    uint32_t m_nBudget = 0;
    Stop m_stop = Stop::Budget;
    uint64_t m_nInstructions = 0;
    bool m_bHalted = false;
    uint16_t m_nHaltPC = 0;
    // The slice before ended inside the wait of the HALT at this address: the next slice fetches that HALT
    // again, which is no new instruction.
    bool m_bResumingHalt = false;
    uint16_t m_nResumingHalt = 0;
};
