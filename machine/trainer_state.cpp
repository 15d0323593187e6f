// Saving and loading the whole machine as a state file, with the processor parked at an instruction boundary.
#include "machine/machine_state.h"
#include "machine/trainer_doc.h"

namespace
{

constexpr const char* MESSAGE_POWER_OFF = "Der Trainer ist ausgeschaltet: Ein Zustand lässt sich nur bei "
                                          "eingeschaltetem Trainer speichern oder laden.";

CStateResult Refused(std::string message)
{
    return {CStateResult::Outcome::Refused, std::move(message), false};
}

} // namespace

// Only the capture runs with the processor parked. The file is written from the local copy
// afterwards, so a slow or failing disk does not hold up the machine.
CStateResult CVekTrainerDoc::SaveState(const std::filesystem::path& path)
{
    VEK_ASSERT_WINDOW_THREAD(m_host);
    if (!IsPowerOn())
        return Refused(MESSAGE_POWER_OFF);
    CMachineState state;
    m_host.WithProcessorParked([&](CProcessorHost::CParked& parked) {
        CaptureMachineState(parked.Machine(), state);
        // Either side counts as an attached terminal, but only the serial line has queues to save;
        // with a socket terminal both queues keep their initial contents.
        state.terminalAttached = SerialLineOwnsPorts() || IsTerminalConnected();
        if (SerialLineOwnsPorts())
            m_serialLine.SaveQueues(state.serialToTerminal, state.serialToFirmware);
        state.clockHz = parked.Pacer().GetFrequency();
        state.breakpoints = parked.Debug().Breakpoints();
    });
    std::string message;
    if (!WriteStateFile(path, state, message))
        return Refused("Der Zustand kann nicht gespeichert werden.\n" + message);
    return {};
}

// Every check comes before the processor is parked, so a refusal or a ROM mismatch leaves the
// running machine as it was. After a mismatch the caller can call again with acceptRomMismatch
// set, which reads the file anew.
CStateResult CVekTrainerDoc::LoadState(const std::filesystem::path& path, bool acceptRomMismatch)
{
    VEK_ASSERT_WINDOW_THREAD(m_host);
    CMachineState state;
    std::string message;
    if (!ReadStateFile(path, state, message))
        return Refused("Der Zustand kann nicht geladen werden.\n" + message);
    if (!IsPowerOn())
        return Refused(MESSAGE_POWER_OFF);
    // A queue filled exactly to its capacity still passes.
    if (state.serialToTerminal.size() > CSerialLine::TRANSMIT_CAPACITY ||
        state.serialToFirmware.size() > CSerialLine::RECEIVE_CAPACITY)
        return Refused("Der Zustand kann nicht geladen werden.\nSeine serielle Leitung hält mehr Bytes, als "
                       "die Leitung des Programms fasst.");
    // The images loaded now change only at power-on, in this thread.
    const std::string differing = CompareRomImages(state, *this);
    // The list of differing images travels in the result's message field.
    if (!differing.empty() && !acceptRomMismatch)
        return {CStateResult::Outcome::RomMismatch, differing, false};

    CStateResult result;
    m_host.WithProcessorParked([&](CProcessorHost::CParked& parked) {
        ApplyMachineState(state, parked.Machine());
        parked.History().Clear();
        parked.Pacer().SetFrequency(state.clockHz);
        // The file's breakpoints replace the current ones instead of joining them.
        parked.Debug().ClearBreakpoints();
        for (uint16_t address : state.breakpoints)
            parked.Debug().SetBreakpoint(address, true);
        m_serialLine.RestoreQueues(state.serialToTerminal, state.serialToFirmware);
        // A connected terminal is dropped on every completed load, even if the state was saved
        // with one attached; terminalEnded reports this to the caller.
        const SOCKET s = m_socket.load(std::memory_order_acquire);
        if (s != INVALID_SOCKET)
        {
            DropTerminal(s, true);
            result.terminalEnded = true;
        }
    });
    return result;
}
