// The Vek Z80 Trainer as a machine: memory, ports, power, program loading, processor thread, reset, terminal.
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

#include "core/z80.h"
#include "machine/debug_control.h"
#include "machine/pacer.h"
#include "machine/processor_wait.h"
#include "machine/serial_line.h"
#include "machine/trainer_panel.h"
#include "platform/document.h"
#include "platform/socket.h"
#include "platform/thread.h"

class CDialogHost;
class CWnd;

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
    std::array<uint8_t, 65536> memory{};

    uint16_t Register(DebugRegister reg) const { return registers[static_cast<int>(reg)]; }
};

// One line of an Intel HEX program file.
struct HexRecord
{
    uint16_t address;
    uint8_t data[256]; // the first `length` bytes are valid
    int length;
    int type;
    uint8_t checksum;
};

// Why loading a program file stopped, as the user reads it: the line (counted from 1; 0 when the fault
// concerns the whole file) and what is wrong, one or two German sentences.
struct HexFault
{
    long line = 0;
    std::string text;
};

// The document is the emulated board: the processor with its bus. Memory accesses go to m_memory, port
// accesses to the devices of the front panel that the first view carries, or to the serial interface.
//
// Threads: the window thread runs the commands (Power, Reset, Terminal) and the view changes; the processor
// thread runs Run and the bus. The window thread writes memory only while no processor thread exists and
// changes registers only while the thread is parked at an instruction boundary.
class CVekTrainerDoc : public CDocument, public z80, public CTerminalControl
{
public:
    // Memory map: everything outside the RAM is read-only to the processor.
    static constexpr uint16_t MONITOR_ROM_START = 0x0000;
    static constexpr uint16_t RAM_START = 0x1000;
    static constexpr uint16_t RAM_END = 0x9FFF;
    static constexpr uint16_t TERMINAL_ROM_A000 = 0xA000;
    static constexpr uint16_t TERMINAL_ROM_E000 = 0xE000;

    // I/O ports. All eight bits are decoded, except that the controller ignores bit 1.
    static constexpr uint8_t PORT_KEYPAD_DATA = 0x00;    // and 0x02
    static constexpr uint8_t PORT_KEYPAD_CONTROL = 0x01; // and 0x03
    static constexpr uint8_t PORT_BINIO = 0x0C;
    static constexpr uint8_t PORT_USER_DISPLAY = 0x10; // to 0x15, one per digit
    static constexpr int USER_DISPLAY_DIGITS = 6;
    static constexpr uint8_t PORT_SERIAL_DATA = 0x18;
    static constexpr uint8_t PORT_SERIAL_STATUS = 0x19;
    // What a port without a device, and the serial ports without a client, answer.
    static constexpr uint8_t PORT_IDLE = 0x01;
    // The serial status port: the transmitter takes a byte, a received byte is waiting.
    static constexpr uint8_t SERIAL_TX_READY = 0x01;
    static constexpr uint8_t SERIAL_RX_READY = 0x02;
    // The serial data port with a client connected and nothing received.
    static constexpr uint8_t SERIAL_NO_DATA = 0x00;
    // The controller's data port without a panel, and in place of the reset key's code.
    static constexpr uint8_t KEYPAD_NO_KEY = 0xFF;

    // Results of ReadHexRecord.
    static constexpr int HEX_OK = 0;
    static constexpr int HEX_READ_ERROR = -1;
    static constexpr int HEX_END_OF_FILE = -2;
    static constexpr int HEX_MALFORMED = -3;
    static constexpr int HEX_NO_INPUT = -4;
    // A line is read into a buffer of this size; a longer one arrives in pieces.
    static constexpr int HEX_LINE_BUFFER = 768;
    // Record types.
    static constexpr int HEX_DATA = 0;
    static constexpr int HEX_END = 1;
    static constexpr int HEX_START_ADDRESS = 3;

    static constexpr const char* DEFAULT_PROGRAM_FILE = "CAMEL80A.HEX";
    // The second line of the failure text of a ROM image found in no folder, before the folders.
    static constexpr const char* MESSAGE_ROM_SEARCHED = "Gesucht in: ";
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

    // The bus. It stays virtual for classes that extend it (the headless runner, test machines).
    // Memory is defined here, so that a class extending the bus inlines it as the document's own loop does.
    // Only the RAM takes writes; the ROM images and the empty range at 0xC000 ignore them.
    void WriteByte(uint16_t address, uint8_t value, int) override
    {
        if (address >= RAM_START && address <= RAM_END)
            m_memory[address] = value;
    }
    uint8_t ReadByte(uint16_t address, int) override { return m_memory[address]; }
    uint8_t InPort(uint8_t port) override;
    void OutPort(uint8_t port, uint8_t value) override;
    void OnHalt(uint16_t pc) override;
    // The processor's boundary hook: each of its users has its say, and the first that ends the run ends it.
    bool OnBoundary(bool halted) override;
    // The processor loop bound to this class (z80::RunAs), which the processor thread runs: it calls the
    // document's own bus directly, never an override. A class that overrides the bus binds its own loop
    // (RunAs with its class) or runs the generic one, z80::Run.
    void Run();
    static constexpr bool DIRECT_BUS = true;

    // Commands. Power failures are raised as CCommandFailure with the text for the user.
    void OnControlPower();
    void OnUpdateControlPower(CCmdUI* pCmdUI);
    void OnControlReset();
    void OnUpdateControlReset(CCmdUI* pCmdUI);
    // Pause while running, continue while paused; enabled while the power is on.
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
    // Listens on m_ipAddress and m_port and waits for one client while the window stays responsive.
    // Returns the client's socket (non-blocking), or INVALID_SOCKET when accepting failed or the user gave
    // up. The listening socket is closed on every path.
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
    // True while m_socket holds a client. Any thread.
    bool IsTerminalConnected() const final
    {
        return m_socket.load(std::memory_order_acquire) != INVALID_SOCKET;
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
    bool IsDebugPaused() const { return m_debug.IsPaused(); }
    DebugStop GetDebugStopReason() const { return m_debug.GetStopReason(); }
    uint16_t GetDebugStopAddress() const { return m_debug.GetStopAddress(); }
    // Returns whether a breakpoint is set at the address afterwards.
    bool ToggleBreakpoint(uint16_t address);
    void SetBreakpoint(uint16_t address, bool on);
    std::vector<uint16_t> GetBreakpoints();
    void SetStopOnInvalid(bool on);
    bool GetStopOnInvalid() const { return m_debug.GetStopOnInvalid(); }
    // Starts writing the trace file (failures raised as CCommandFailure), or ends it: false when a write
    // failed. Power off ends it as well.
    void StartTrace(const std::string& path);
    bool StopTrace();
    // After ID_DEBUG_TRACE_FAILED: closes the trace file and returns the German reason of the failure.
    std::string EndFailedTrace();
    std::string GetTracePath() const { return m_strTracePath; }
    bool IsTracing() const { return m_debug.IsTracing(); }
    // The state at one boundary: with the power on the processor is held there for the copy.
    void TakeDebugSnapshot(CDebugSnapshot& snapshot);
    // Changes a register or a RAM byte while the processor is paused (or the power is off). False, and
    // nothing changed, otherwise: while running, outside the register's range, outside RAM.
    bool SetDebugRegister(DebugRegister reg, unsigned value);
    bool SetDebugMemory(uint16_t address, uint8_t value);

    // The power is on exactly while the processor thread exists.
    bool IsPowerOn() const { return m_hThread != nullptr; }

    // The processor's clock in Hz; 0, the default, runs it as fast as the host allows. Takes effect at
    // once, also while the power is on. Window thread.
    void SetClockFrequency(uint32_t hz);
    uint32_t GetClockFrequency() const { return m_pacer.GetFrequency(); }
    // The time source of the pacing; only while the power is off.
    void SetPacerClock(CPacerClock& clock) { m_pacer.SetClock(clock); }
    // Window thread: the T-states run so far, each pass of a HALT wait counted as four (the real chip runs
    // NOP cycles there); wraps around. Parks the processor for the read; 0 while the power is off.
    uint32_t SampleTStates();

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

    // Reads one line of a program file into a record; returns one of the HEX_ results.
    static int ReadHexRecord(HexRecord* record, std::FILE* file);
    // The Intel HEX checksum of the record's fields.
    static uint8_t HexRecordChecksum(const HexRecord& record);
    // Reads records and acts on them until an end record (result HEX_OK) or the first ReadHexRecord
    // result other than HEX_OK, which it returns; then `fault`, if given, says where and why. Data
    // records go straight into m_memory, wrapping past 0xFFFF; a start address record sets PC. Only
    // while the power is off.
    int LoadHexRecords(std::FILE* file, HexFault* fault = nullptr);

    // The processor thread's procedure; the parameter is the document.
    static uint32_t ProcessorThread(void* parameter);
    // Processor thread, before each Run: holds the processor until it may run (a paced processor until
    // the wall clock has caught up). Returns false when an interrupt ended the wait; the thread then
    // comes to its checkpoint and asks again.
    bool WaitToRun();

    std::array<uint8_t, 65536> m_memory{};
    std::unique_ptr<CThread> m_hThread;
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
    // The terminal's listening address (host byte order, 0 for every interface) and port, as last
    // confirmed in the dialog; kept for the life of the document only.
    uint32_t m_ipAddress = DEFAULT_TERMINAL_ADDRESS;
    unsigned m_port = DEFAULT_TERMINAL_PORT;

protected:
    void OnChangedViewList() override;
    // Creates the processor thread suspended; nullptr when the system refuses.
    virtual std::unique_ptr<CThread> CreateProcessorThread();

private:
    void PowerOn();
    void PowerOff();
    void LoadRomImage(const char* name, uint16_t address, std::size_t size);
    void LoadProgram();

    uint8_t ReadKeypadData();
    CWnd* PanelWnd() const;
    uint8_t SerialReceive();
    void SerialTransmit(uint8_t value);
    uint8_t SerialStatus();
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

    // Brings the processor to a boundary (parks its thread) while `change` runs, then keeps the boundary
    // hook in step with what its users need.
    template <class Change> void WithProcessorParked(Change change);
    // Processor thread, between two runs: notices an invalid opcode, and holds a paused processor.
    bool WaitWhileDebugPaused();
    // Tells the window that the processor stopped, once per stop.
    void AnnounceStop();
    void PostToMainWindow(int command);
    // Folds the processor's counters into the run counts, or starts them afresh (power-on, Reset).
    void CountRun() { m_runCounts.Count(ElapsedTStates(), R, m_nHaltPasses); }
    void RestartRunCounts() { m_runCounts.Restart(ElapsedTStates(), R, m_nHaltPasses); }

    static void InterruptProcessor(void* parameter);
    static void ProceedProcessor(void* parameter);
    // Switches the boundary hook on while any of its users needs it. Only while the processor thread is
    // parked or absent.
    void UpdateBoundaryHook();
    // The count that SampleTStates reports and the pacer is fed from. Processor thread, or while parked.
    uint32_t ElapsedTStates() const { return TStates + 4 * m_nHaltPasses; }

    // Every wait of the processor thread between two runs sleeps on this; the thread facility's interrupt
    // hook ends it, so Suspend, Reset and power-off never wait behind a sleeping processor.
    CProcessorWait m_processorWait;
    // The pacer, fed at each boundary while the machine runs at a chosen clock. The processor thread owns
    // it; the window thread changes it only while the thread is parked or absent.
    CPacer m_pacer;
    uint32_t m_nHaltPasses = 0;      // passes of HALT waits, processor thread
    CRunCounts m_runCounts;          // processor thread, or while parked
    uint32_t m_nBoundaryTStates = 0; // ElapsedTStates at the last boundary the pacer saw

    // The panel of the first view and that view, or both nullptr. Changed by the window thread only while
    // the processor thread is parked or absent.
    std::atomic<CTrainerPanel*> m_pPanel{nullptr};
    std::atomic<CView*> m_pPanelView{nullptr};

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

    CDebugControl m_debug{*this, m_nHaltPasses};
    std::string m_strTracePath;     // the trace file being written, for messages
    uint32_t m_nAnnouncedStops = 0; // processor thread
};
