// The trainer driven by a program instead of a window: the machine run in slices in the caller's thread, its
// stops, the serial line on bytes read before the run, and a panel window that nobody looks at.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "machine/trainer_machine.h"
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

// The serial interface as a terminal that is always connected: it has sent `input` (a byte is waiting
// while any is left) and takes every byte the firmware sends into `output` (nullptr: dropped) and the first
// `keep` of them into `kept` (nullptr: none).
class CScriptedSerial : public CSerialDevice
{
public:
    CScriptedSerial(std::string input, std::ostream* output, std::string* kept = nullptr,
                    std::size_t keep = 0)
        : m_input(std::move(input)), m_pOutput(output), m_pKept(kept), m_nKeep(keep)
    {
    }

    uint8_t SerialReceive() override;
    void SerialTransmit(uint8_t value) override;
    uint8_t SerialStatus() override;
    // The bytes of `input` the firmware has not read yet.
    std::string Unread() const { return m_input.substr(m_nRead); }

private:
    std::string m_input;
    std::size_t m_nRead = 0;
    std::ostream* m_pOutput;
    std::string* m_pKept;
    std::size_t m_nKeep;
};

// The stops of a headless run, as the user of the machine's boundary hook: a T-state budget for each slice,
// the stop address, and HALT when asked. The hook is on for the whole run: the budget needs every boundary.
class CRunStops : public CBoundaryUser
{
public:
    enum class Stop
    {
        Budget,  // the slice's T-states are spent, or the slice was ended (EndSlice)
        Halt,    // HALT reached (only when SetStopAtHalt)
        Address, // PC reached the stop address
        Invalid, // an invalid opcode stopped the processor
    };

    explicit CRunStops(CTrainerMachine& machine) : m_machine(machine) {}

    void SetStopAddress(std::optional<uint16_t> address) { m_stopAddress = address; }
    void SetStopAtHalt(bool stop) { m_bStopAtHalt = stop; }

    // Runs the machine until `budget` T-states have passed since the call (at the first instruction boundary
    // at or past it; a HALT wait counts its passes), or another stop came first.
    Stop RunSlice(uint32_t budget);
    // Ends the current slice at the next instruction boundary. The processor's (the caller's) thread.
    void EndSlice() { m_machine.RequestStop(); }

    // Whether the last slice ended in a HALT wait, and the PC that the processor holds there: the address
    // after the HALT (the core has put its own PC back on the HALT, to execute it again).
    bool Halted() const { return m_bHalted; }
    uint16_t HaltPC() const { return m_nHaltPC; }

    bool NeedsBoundaryHook() const override { return true; }
    bool OnBoundary(bool halted) override;

private:
    CTrainerMachine& m_machine;
    std::optional<uint16_t> m_stopAddress;
    bool m_bStopAtHalt = false;
    uint32_t m_nSliceStart = 0;
    uint32_t m_nBudget = 0;
    Stop m_stop = Stop::Budget;
    bool m_bHalted = false;
    uint16_t m_nHaltPC = 0;
};
