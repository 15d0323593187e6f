// The trainer's document: the machine with its processor host, power and Reset, the debugger's commands, the
// terminal connection and the terminal inside the program.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/debug_control.h"
#include "machine/processor_host.h"
#include "machine/serial_line.h"
#include "machine/trainer_machine.h"
#include "machine/trainer_panel.h"
#include "platform/document.h"
#include "platform/socket.h"
#include "platform/thread.h"

class CDialogHost;
class CTraceSymbols;
class CWnd;

// A run of a program's bytes, loaded from `address` on.
struct ProgramBlock
{
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

// What a debugger shows of the machine: the registers, the whole memory and the debug state, all taken
// at one instruction boundary.
struct CDebugSnapshot
{
    bool powered = false;
    bool paused = false;
    DebugStop reason = DebugStop::None;
    uint32_t stops = 0; // the count of stops so far: a new value is a new stop
    std::array<uint16_t, DEBUG_REGISTER_COUNT> registers{};
    uint8_t flags = 0; // F
    // Since power-on or the last Reset. T-states include the HALT waits; instructions do not count the
    // passes of a HALT wait (R does).
    uint64_t tStates = 0;
    uint64_t instructions = 0;
    bool halted = false; // the processor stands in a HALT wait
    std::array<uint8_t, 65536> memory{};

    uint16_t Register(DebugRegister reg) const { return registers[static_cast<int>(reg)]; }
};

// How saving or loading a machine state file went. Refused and RomMismatch leave the machine as it was.
struct CStateResult
{
    enum class Outcome
    {
        Done,
        RomMismatch, // the file is right, but was saved with other ROM images: load it again accepting that
        Refused,
    };
    Outcome outcome = Outcome::Done;
    // German, for the user: why it was refused, or the warning about the ROM images; empty when done.
    std::string message;
    // The load ended the connection of a telnet client: the state keeps no network connection.
    bool terminalEnded = false;
};

// The document is the emulated board: the trainer machine (the processor with its memory and ports) that its
// processor host runs, with the front panel of its first view and the serial line of a telnet client or of
// the terminal inside the program.
//
// Threads: the window thread runs the commands (Power, Reset, Terminal, the debugger's) and the view changes;
// the processor thread runs Run and the bus. The window thread changes the machine only through the host,
// with the processor parked at an instruction boundary, or while the power is off.
class CVekTrainerDoc : public CDocument,
                       public CTrainerMachine,
                       public CTerminalControl,
                       private CSerialDevice,
                       private CProcessorEvents
{
public:
    static constexpr const char* DEFAULT_PROGRAM_FILE = "CAMEL80A.HEX";
    // The failure text when the system refuses to create the processor thread.
    static constexpr const char* MESSAGE_THREAD_FAILED = "Create CPU thread";
    // The failure texts of the terminal connection.
    static constexpr const char* MESSAGE_BIND_FAILED = "Kann das Socket nicht \"binden\"";
    static constexpr const char* MESSAGE_LISTEN_FAILED = "Fehler bei listen";
    // Where the terminal listens until the user chooses otherwise: this computer only. Any other address
    // reaches the firmware's monitor from the network without a check of who connects; the user who
    // wants that enters 0.0.0.0.
    static constexpr uint32_t DEFAULT_TERMINAL_ADDRESS = 0x7F000001;
    static constexpr unsigned DEFAULT_TERMINAL_PORT = 1234;
    // After the client has ended its sending side, the connection lasts while the firmware keeps sending,
    // and ends once the firmware has sent nothing for this long.
    static constexpr int TERMINAL_QUIET_MS = 1000;

    CVekTrainerDoc();
    // Powers the machine off first.
    ~CVekTrainerDoc() override;

    // Commands. Power failures are raised as CCommandFailure with the text for the user.
    void OnControlPower();
    void OnUpdateControlPower(CCmdUI* pCmdUI);
    void OnControlReset();
    void OnUpdateControlReset(CCmdUI* pCmdUI);
    // Pause while running, continue while paused; enabled while the power is on, checked while paused.
    void OnDebugPause();
    void OnUpdateDebugPause(CCmdUI* pCmdUI);
    // The steps: enabled while paused.
    void OnUpdateDebugStep(CCmdUI* pCmdUI);
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override;
    // Powers off before the views are detached.
    void OnCloseDocument() override;

    // The Terminal command, which the view forwards. Asks for address and port (CTerminalSession), waits
    // for one client there and makes it the serial line. While a client is connected it does nothing; a
    // client that has gone is let go first, so a new one can connect at once. Bind and listen failures
    // are raised as CCommandFailure.
    void OpenTerminal() final;
    // Listens on the terminal's address and port and waits for one client while the window stays
    // responsive. Returns the client's socket (non-blocking), or INVALID_SOCKET when accepting failed or the
    // user gave up. The listening socket is closed on every path.
    SOCKET WaitForTerminal();
    // Ends the connected client's connection at once, with the processor thread parked; nothing without a
    // client. The serial ports then go back to the attached line, or answer as without a terminal.
    void CloseTerminal() final;
    // The terminal inside the program. While it is attached and no client is connected, the serial ports
    // are its line; a client that connects takes them over, and they return to the line when the client
    // ends. Attaching and detaching drop whatever the line still held. Window thread.
    void AttachSerialLine(bool attach);
    bool IsSerialLineAttached() const { return m_bSerialLineAttached.load(std::memory_order_acquire); }
    // True while the serial ports belong to the attached line. Any thread.
    bool SerialLineOwnsPorts() const { return IsSerialLineAttached() && !IsTerminalConnected(); }
    CSerialLine& GetSerialLine() { return m_serialLine; }
    // True while a client is connected. Any thread.
    bool IsTerminalConnected() const final
    {
        return m_socket.load(std::memory_order_acquire) != INVALID_SOCKET;
    }
    // The connected client's socket, or INVALID_SOCKET. Any thread; only for a look at it.
    SOCKET GetTerminalSocket() const { return m_socket.load(std::memory_order_acquire); }
    // The terminal's listening address (host byte order, 0 for every interface) and port, as last confirmed
    // in the dialog; kept for the life of the document only. Window thread.
    uint32_t GetTerminalAddress() const { return m_ipAddress; }
    unsigned GetTerminalPort() const { return m_port; }
    void SetTerminalEndpoint(uint32_t address, unsigned port)
    {
        m_ipAddress = address;
        m_port = port;
    }
    // Shows the Terminal command's dialog and the wait for a client. Without one the command does nothing.
    void SetDialogHost(CDialogHost* host) { m_pDialogHost = host; }
    // How long the firmware may stay silent after the client's end before the connection ends.
    void SetTerminalQuietTime(int milliseconds) { m_nTerminalQuietMs = milliseconds; }

    // The debugger, in the window thread. Each call brings the processor to an instruction boundary, acts
    // there and lets it go on. The commands need the power on; the rest also works with it off.
    void DebugPause();
    void DebugContinue();
    void DebugStep();
    void DebugStepOver();
    void DebugStepOut();
    bool IsDebugPaused() const { return m_host.Debug().IsPaused(); }
    DebugStop GetDebugStopReason() const { return m_host.Debug().GetStopReason(); }
    uint16_t GetDebugStopAddress() const { return m_host.Debug().GetStopAddress(); }
    // Returns whether a breakpoint is set at the address afterwards.
    bool ToggleBreakpoint(uint16_t address);
    void SetBreakpoint(uint16_t address, bool on);
    std::vector<uint16_t> GetBreakpoints();
    void SetStopOnInvalid(bool on);
    bool GetStopOnInvalid() const { return m_host.Debug().GetStopOnInvalid(); }
    // Starts writing the trace file (failures raised as CCommandFailure), or ends it: false when a write
    // failed. Power off ends it as well.
    void StartTrace(const std::string& path);
    bool StopTrace();
    // The names the next trace file prints word operands by (a loaded program's labels); nullptr: none.
    void SetTraceSymbols(std::shared_ptr<const CTraceSymbols> symbols)
    {
        m_pTraceSymbols = std::move(symbols);
    }
    // After ID_DEBUG_TRACE_FAILED: closes the trace file and returns the German reason of the failure.
    std::string EndFailedTrace();
    std::string GetTracePath() const { return m_strTracePath; }
    bool IsTracing() const { return m_host.Debug().IsTracing(); }
    // The state at one boundary: with the power on the processor is held there for the copy.
    void TakeDebugSnapshot(CDebugSnapshot& snapshot);
    // Changes a register or a RAM byte while the processor is paused (or the power is off). False, and
    // nothing changed, otherwise: while running, outside the register's range, outside RAM.
    bool SetDebugRegister(DebugRegister reg, unsigned value);
    bool SetDebugMemory(uint16_t address, uint8_t value);

    // The instruction history, for the debugger's steps backwards: recorded while on (the debugger's window
    // is shown; off at first), also across power cycles; a Reset, a state loaded and the power off start
    // it afresh. While the history stands in the past, a step (DebugStep) and Continue replay what was
    // recorded (Continue up to a breakpoint, then on from the present); an edit makes the past the
    // present. Window thread.
    void SetHistoryRecording(bool on);
    bool IsHistoryRecording() const { return m_host.History().IsRecording(); }
    // The instructions held and how many of them are in effect (the two equal at the present). Any thread.
    std::size_t GetHistoryDepth() const { return m_host.History().PublishedDepth(); }
    std::size_t GetHistoryPosition() const { return m_host.History().PublishedPosition(); }
    // The depth is read first: while the processor runs live both grow together, and a position read after
    // the depth is never behind it by an instruction recorded in between.
    bool IsInHistoryPast() const
    {
        const std::size_t depth = GetHistoryDepth();
        return GetHistoryPosition() < depth;
    }
    // While paused: one instruction back; back to the last breakpoint met (or the history's start); to a
    // position of the history (0 to the depth).
    void DebugStepBack();
    void DebugBackToBreakpoint();
    void DebugMoveInHistory(std::size_t position);
    // Enabled while paused with an instruction to go back to.
    void OnUpdateDebugStepBack(CCmdUI* pCmdUI);
    // Step over and step out: enabled while paused at the present.
    void OnUpdateDebugStepLive(CCmdUI* pCmdUI);

    // Machine state files, in the window thread, with the power on (refused otherwise). Saving takes the whole
    // machine at one instruction boundary with the processor parked; it runs on. Loading checks the whole
    // file first; a file saved with other ROM images than the ones loaded now is RomMismatch unless
    // `acceptRomMismatch`. Then, parked, the machine, its panel, the serial line's queues, the clock and the
    // breakpoints become the file's, a telnet client's connection is ended, and the processor runs on from
    // there (a paused one stays paused). Power-on posts a Reset: load only once that has run.
    CStateResult SaveState(const std::filesystem::path& path);
    CStateResult LoadState(const std::filesystem::path& path, bool acceptRomMismatch);

    // Runs `change` with the processor parked at an instruction boundary, as the debugger's commands do
    // (CProcessorHost::WithProcessorParked). Window thread.
    template <class Change> decltype(auto) WithProcessorParked(Change&& change)
    {
        return m_host.WithProcessorParked(std::forward<Change>(change));
    }

    // Loads a student's program while the machine runs: with the processor parked at an instruction
    // boundary its bytes go into RAM and PC to its start, the lowest address; the other registers, the
    // panel and the serial line stay as they are, and the processor goes on (a paused one stays paused,
    // at the start). With the power off it is switched on first, with the normal power-on loading, and the
    // program is written at the Reset that starts the processor. Returns the start. A block that reaches
    // outside RAM, or no bytes at all, is refused with CCommandFailure and nothing is written; so are the
    // failures of power-on.
    uint16_t LoadProgramImage(const std::vector<ProgramBlock>& blocks);

    // The power is on exactly while the processor thread exists.
    bool IsPowerOn() const { return m_host.IsRunning(); }
    // The processor's host, for a look at its thread.
    const CProcessorHost& GetProcessorHost() const { return m_host; }

    // The processor's clock in Hz; 0, the default, runs it as fast as the host allows. Takes effect at
    // once, also while the power is on. Window thread.
    void SetClockFrequency(uint32_t hz);
    uint32_t GetClockFrequency() const { return m_host.Pacer().GetFrequency(); }
    // The time source of the pacing; only while the power is off.
    void SetPacerClock(CPacerClock& clock);
    // Window thread: the T-states run so far, each pass of a HALT wait counted as four (the real chip runs
    // NOP cycles there); wraps around. Parks the processor for the read; 0 while the power is off.
    uint32_t SampleTStates() { return m_host.SampleTStates(); }
    // The same, and whether the processor stands in a HALT wait (paced or not).
    CProcessorHost::CSample SampleProcessor() { return m_host.SampleProcessor(); }

    // The Intel HEX file that power-on loads after the ROM images (a path; relative to the current directory).
    void SetProgramFile(const std::string& path) { m_programFile = path; }
    const std::string& GetProgramFile() const { return m_programFile; }
    // Where power-on finds the ROM images: each image is read from the first of these folders that holds
    // a file of its name; an empty path is the current directory. By default the current directory only.
    void SetRomSearchPath(std::vector<std::filesystem::path> directories)
    {
        m_romSearchPath = std::move(directories);
    }
    const std::vector<std::filesystem::path>& GetRomSearchPath() const { return m_romSearchPath; }
    // Searches this one folder only.
    void SetRomDirectory(const std::filesystem::path& directory) { m_romSearchPath = {directory}; }
    // The window that power-on posts its Reset command to; without one, the first view's window.
    void SetMainWnd(CWnd* wnd) { m_pMainWnd = wnd; }

protected:
    void OnChangedViewList() override;
    // Starts the processor host's thread; false when the system refuses it. Tests put a refusal in its place.
    virtual bool StartProcessor() { return m_host.Start(); }

private:
    void PowerOn();
    void PowerOff();

    // CSerialDevice: the client's socket, or the attached line.
    uint8_t SerialReceive() override;
    void SerialTransmit(uint8_t value) override;
    uint8_t SerialStatus() override;
    // CProcessorEvents: posted to the main window.
    void OnProcessorStopped() override;
    void OnTraceFailed() override;
    void PostToMainWindow(int command);
    CWnd* PanelWnd() const { return GetPanelWnd(); }

    uint8_t SocketReceive();
    void SocketTransmit(uint8_t value);
    uint8_t SocketStatus();
    // The status bits of a connection, or -1 once it has been let go because its client is gone.
    int ProbeTerminal(SOCKET s);
    // Acts on a failed transfer: lets the connection go when the error means it is gone.
    void OnTerminalError(SOCKET s, SocketError error);
    // Clears m_socket if it still holds s, and closes s unless the system said it is no socket (then the
    // number may already belong to another file).
    void DropTerminal(SOCKET s, bool close);
    // Window thread: whether the client is still there, letting a gone one go with the processor parked.
    bool CheckTerminal();
    // The client of the connection has ended its sending side: from now on the quiet time counts.
    void NoteClientEnd();
    // Whether the client has ended and the firmware has been silent for the quiet time since.
    bool QuietAfterClientEnd() const;

    // The processor's thread, its pacer and its debugger; declared after the machine it runs (a base).
    CProcessorHost m_host{*this};

    // The connected terminal's socket, or INVALID_SOCKET while no client is connected; closed with the
    // document. The window thread stores a client only while none is connected, or changes it while the
    // processor thread is parked; the processor thread clears it when the client has gone.
    class CTerminalSocket : public std::atomic<SOCKET>
    {
    public:
        CTerminalSocket() : std::atomic<SOCKET>(INVALID_SOCKET) {}
        ~CTerminalSocket() { SocketClose(exchange(INVALID_SOCKET)); }
    };
    CTerminalSocket m_socket;
    uint32_t m_ipAddress = DEFAULT_TERMINAL_ADDRESS;
    unsigned m_port = DEFAULT_TERMINAL_PORT;

    CSerialLine m_serialLine;
    std::atomic<bool> m_bSerialLineAttached{false};

    CDialogHost* m_pDialogHost = nullptr;
    bool m_bTerminalBusy = false; // the Terminal command's dialog or wait is up
    // The end of the client's sending side, for the connection in m_socket. Set by whichever thread
    // meets the end in a serial access; cleared by the window thread before it stores a new client.
    std::atomic<bool> m_bClientEnded{false};
    // Steady-clock milliseconds of the client's end, or of the last byte the firmware sent after it.
    std::atomic<int64_t> m_nQuietSince{0};
    int m_nTerminalQuietMs = TERMINAL_QUIET_MS;

    std::string m_programFile = DEFAULT_PROGRAM_FILE;
    std::vector<std::filesystem::path> m_romSearchPath{std::filesystem::path()};
    CWnd* m_pMainWnd = nullptr;

    std::string m_strTracePath; // the trace file being written, for messages
    std::shared_ptr<const CTraceSymbols> m_pTraceSymbols;

    // Power-on has created the processor thread and its Reset has not come yet: a program loaded meanwhile
    // waits for it in m_pendingProgram.
    bool m_bFirstResetPending = false;
    std::vector<ProgramBlock> m_pendingProgram;
};
