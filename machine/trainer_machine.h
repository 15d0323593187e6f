// The Vek Z80 Trainer as a machine: the processor with its memory map, its ports and the devices behind
// them, ROM and program loading, and the machine's counts of time and instructions. No window, no thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/z80.h"
#include "machine/boundary_user.h"
#include "machine/trainer_panel.h"

class CWnd;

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

// A file loaded into memory, as the machine last loaded it: the name it was found under (for a ROM image the
// path it was read from, for the program file the path as given), its size and the CRC-32 of its bytes
// (a ROM image's: the bytes that went into memory).
struct CLoadedFile
{
    bool loaded = false;
    std::string name;
    uint64_t size = 0;
    uint32_t crc32 = 0;

    bool operator==(const CLoadedFile&) const = default;
};

// The serial interface behind ports 0x18 and 0x19, as the bus reaches it: a telnet client, the terminal
// inside the program, or a headless run's streams. Processor thread.
class CSerialDevice
{
public:
    // Port 0x18 read: the next byte received, or what the device answers without one.
    virtual uint8_t SerialReceive() = 0;
    // Port 0x18 write.
    virtual void SerialTransmit(uint8_t value) = 0;
    // Port 0x19 read: SERIAL_TX_READY and SERIAL_RX_READY.
    virtual uint8_t SerialStatus() = 0;

protected:
    ~CSerialDevice() = default;
};

// Whoever keeps a history of the instructions (the debugger's steps backwards): every port access goes
// through it while it is installed, so that it can note what the reads gave and, while it runs the processor
// from the past, give the recorded values again. Processor thread (or whoever runs Run), called only while
// installed.
class CMachineRecorder
{
public:
    // A port read: the value the processor gets, from the devices (CTrainerMachine::DeviceInput) or from
    // what was recorded.
    virtual uint8_t Input(uint8_t port) = 0;
    // A port write, before the devices see it; false keeps it from them.
    virtual bool Output(uint8_t port, uint8_t value) = 0;

protected:
    ~CMachineRecorder() = default;
};

// Who may touch the machine's state from outside its bus: a processor host answers whether the calling
// thread is the processor's own or the processor is parked. Without one, the owner's thread runs the
// processor itself and any access is its own.
class CProcessorOwnership
{
public:
    virtual bool MayTouchProcessor() const = 0;

protected:
    ~CProcessorOwnership() = default;
};

// The machine's counts of T-states and instructions since power-on or Reset, 64 bits wide so that they
// never wrap. They are folded from the processor's 32-bit counters, which must not wrap twice between two
// calls of Count (at 50 MHz and more that is still seconds): `elapsed` are the T-states including the HALT
// waits, `passes` the processor's CountedPasses (one for each instruction and each pass of a HALT wait) and
// `haltPasses` the HALT wait passes.
class CRunCounts
{
public:
    void Restart(uint32_t elapsed, uint32_t passes, uint32_t haltPasses);
    void Count(uint32_t elapsed, uint32_t passes, uint32_t haltPasses);
    // The counts become the given ones, counted on from the processor's counters as they are now.
    void Restore(uint64_t tStates, uint64_t instructions, uint64_t haltPassCount, uint32_t elapsed,
                 uint32_t passes, uint32_t haltPasses);

    uint64_t TStates() const { return m_nTStates; }
    uint64_t Instructions() const { return m_nInstructions; }
    uint64_t HaltPasses() const { return m_nHaltPasses; }

private:
    uint64_t m_nTStates = 0;
    uint64_t m_nInstructions = 0;
    uint64_t m_nHaltPasses = 0;
    uint32_t m_nLastElapsed = 0;
    uint32_t m_nLastPasses = 0;
    uint32_t m_nLastHaltPasses = 0;
};

// The trainer: memory accesses go to the machine's 64 KiB, port accesses to the front panel's devices
// (CTrainerPanel) and the serial device. Its bus operations are final, and its Run is the loop bound to
// them (z80::RunAs<CTrainerMachine>): no class can put other bus operations in their place, so what runs
// on the processor thread is always this bus.
//
// Threads: the processor's thread (or whoever runs Run) runs the bus. Everyone else changes the machine's
// state (memory, registers, the devices, the boundary user) only while the processor is parked or does not
// run: debug builds check it through the ownership the host installs.
class CTrainerMachine : public z80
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
    // T-states of each pass of a HALT wait: the real chip goes on executing NOP cycles.
    static constexpr uint32_t HALT_PASS_TSTATES = 4;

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

    // The ROM images, loaded in this order. Each file must hold at least `size` bytes.
    struct RomImage
    {
        const char* name;
        uint16_t address;
        std::size_t size;
    };
    static constexpr std::array<RomImage, 3> ROM_IMAGES = {{
        {"z80-trainer.rom", MONITOR_ROM_START, 4096},
        {"term80-a000.bin", TERMINAL_ROM_A000, 8192},
        {"term80-e000.bin", TERMINAL_ROM_E000, 8192},
    }};
    // The second line of the failure text of a ROM image found in no folder, before the folders.
    static constexpr const char* MESSAGE_ROM_SEARCHED = "Gesucht in: ";

    CTrainerMachine();

    // The bus operations are final: the bound loop calls them directly (and keeps PC in a local).
    static constexpr bool DIRECT_BUS = true;
    // The bus. Only the RAM takes writes; the ROM images and the empty range at 0xC000 ignore them.
    void WriteByte(uint16_t address, uint8_t value, int) final
    {
        if (address >= RAM_START && address <= RAM_END)
            m_memory[address] = value;
    }
    uint8_t ReadByte(uint16_t address, int) final { return m_memory[address]; }
    // Reads have no effect but their value: the core reads two bytes at once. The loop keeps its compare of
    // IntRequest rather than the detour, which measured slower here: the history's replays run with the
    // boundary hook, and its recording of a poll of the keyboard controller lost a fifth of its speed.
    static constexpr bool READS_WITHOUT_EFFECT = true;
    uint16_t ReadWord(uint16_t address) const { return FlatMemoryWord(m_memory, address); }
    uint8_t InPort(uint8_t port) final
    {
        if (m_pRecorder) [[unlikely]]
            return m_pRecorder->Input(port);
        return DeviceInput(port);
    }
    void OutPort(uint8_t port, uint8_t value) final;
    void OnHalt(uint16_t pc) final;
    bool OnBoundary(bool halted) final;
    bool OnBreakpoint() final;
    // The processor loop bound to this bus.
    void Run();

    // The devices: the front panel (nullptr: none) and the serial device (nullptr: the serial ports answer
    // as without a client). Only while the processor is parked or does not run.
    void SetPanel(CTrainerPanel* panel);
    CTrainerPanel* GetPanel() const { return m_pPanel.load(std::memory_order_acquire); }
    // The panel's window, or nullptr.
    CWnd* GetPanelWnd() const
    {
        CTrainerPanel* panel = GetPanel();
        return panel ? panel->PanelWnd() : nullptr;
    }
    void SetSerialDevice(CSerialDevice* device);
    // The user of the boundary hook (nullptr: none), and the hook and the breakpoint test brought in step
    // with what it needs. Only while the processor is parked or does not run, or from its own thread.
    void SetBoundaryUser(CBoundaryUser* user);
    CBoundaryUser* GetBoundaryUser() const { return m_pBoundaryUser; }
    void UpdateBoundaryHook();
    // The history's recorder (nullptr: none, the default). Only while the processor is parked or does not run.
    void SetRecorder(CMachineRecorder* recorder);
    // What the devices answer a port read, as the processor gets it without a recorder (the reset key's code
    // read asks the window for a Reset instead).
    uint8_t DeviceInput(uint8_t port);
    // Who answers MayTouchProcessor for the debug checks; nullptr: the owner runs the processor itself.
    void SetOwnership(const CProcessorOwnership* ownership) { m_pOwnership = ownership; }
    bool MayTouchProcessor() const { return !m_pOwnership || m_pOwnership->MayTouchProcessor(); }

    // The memory as the processor sees it. Reading it while the processor runs gives bytes of no
    // particular moment; a copy taken while it is parked is exact.
    const std::array<uint8_t, 65536>& Memory() const { return m_memory; }
    // Writes bytes into memory, ROM included (wrapping past 0xFFFF). Only while the processor is parked or
    // does not run.
    void StoreMemory(uint16_t address, const uint8_t* bytes, std::size_t count);
    void StoreMemory(uint16_t address, uint8_t value) { StoreMemory(address, &value, 1); }

    // The machine's Reset: the panel's controller, the processor, and the counts start afresh. Only while
    // the processor is parked or does not run.
    void ResetMachine();

    // Loading, while the processor does not run. Each ROM image from the first of the folders that holds a
    // file of its name (an empty path is the current directory). Failures are raised as CCommandFailure
    // with the text for the user: "Open ROM name" and a second line with the file and the reason.
    void LoadRomImages(const std::vector<std::filesystem::path>& searchPath);
    void LoadRomImage(const char* name, uint16_t address, std::size_t size,
                      const std::vector<std::filesystem::path>& searchPath);
    // The Intel HEX program file; "Open ROM" or "Read ROM" and a second line with the file and the reason.
    void LoadProgramFile(const std::string& path);
    // Reads one line of a program file into a record; returns one of the HEX_ results.
    static int ReadHexRecord(HexRecord* record, std::FILE* file);
    // The Intel HEX checksum of the record's fields.
    static uint8_t HexRecordChecksum(const HexRecord& record);
    // Reads records and acts on them until an end record (result HEX_OK) or the first ReadHexRecord
    // result other than HEX_OK, which it returns; then `fault`, if given, says where and why. Data
    // records go straight into memory, wrapping past 0xFFFF; a start address record sets PC.
    int LoadHexRecords(std::FILE* file, HexFault* fault = nullptr);

    // The T-states run so far, each pass of a HALT wait counted as HALT_PASS_TSTATES; wraps around. The
    // processor's thread, or while it is parked.
    uint32_t ElapsedTStates() const { return TStates + HALT_PASS_TSTATES * m_nHaltPasses; }
    uint32_t HaltPasses() const { return m_nHaltPasses; }
    // The counter itself, for a reader on the processor's thread that follows it (the trace file's HALTs).
    const uint32_t& HaltPassCounter() const { return m_nHaltPasses; }
    // Whether the processor stands in a HALT wait: its last count was a pass of the wait (a wait that the
    // host interrupted counts on when the HALT is executed again). The processor's thread, or while parked.
    bool InHaltWait() const { return m_bHaltPassSeen && CountedPasses() == m_nHaltPassMark + 1; }
    // Makes InHaltWait answer `on` from now on (an instruction history put back). Only while the processor is
    // parked or does not run.
    void SetInHaltWait(bool on)
    {
        m_bHaltPassSeen = on;
        m_nHaltPassMark = CountedPasses() - 1;
    }
    // The counts since power-on or the last Reset: CountRun folds the processor's counters into them
    // (after each return of Run, and before every read), RestartRunCounts starts them afresh.
    void CountRun() { m_runCounts.Count(ElapsedTStates(), CountedPasses(), m_nHaltPasses); }
    void RestartRunCounts() { m_runCounts.Restart(ElapsedTStates(), CountedPasses(), m_nHaltPasses); }
    const CRunCounts& RunCounts() const { return m_runCounts; }
    // The instructions run since power-on or Reset as a user counts them: a HALT that the processor waits
    // in is one (R counts it only when the wait ends). Call CountRun first.
    uint64_t InstructionsRun() const { return m_runCounts.Instructions() + (InHaltWait() ? 1 : 0); }

    // The counts become the given ones (a machine state loaded); the processor's own counters go on as they
    // are, so that whoever counts differences of them (the pacer, the debugger) sees no jump. Only while the
    // processor is parked or does not run.
    void RestoreRunCounts(uint64_t tStates, uint64_t instructions, uint64_t haltPasses)
    {
        m_runCounts.Restore(tStates, instructions, haltPasses, ElapsedTStates(), CountedPasses(),
                            m_nHaltPasses);
    }

    // The files in memory: each ROM image of ROM_IMAGES in its order, and the program file, as last loaded
    // (or as a loaded machine state names them). Only while the processor is parked or does not run.
    const std::array<CLoadedFile, ROM_IMAGES.size()>& LoadedRomImages() const { return m_loadedRoms; }
    const CLoadedFile& LoadedProgram() const { return m_loadedProgram; }
    void SetLoadedFiles(const std::array<CLoadedFile, ROM_IMAGES.size()>& roms, const CLoadedFile& program)
    {
        m_loadedRoms = roms;
        m_loadedProgram = program;
    }

private:
    uint8_t ReadKeypadData();

    std::array<uint8_t, 65536> m_memory{};
    // The panel, or nullptr. Changed only while the processor is parked or absent.
    std::atomic<CTrainerPanel*> m_pPanel{nullptr};
    CSerialDevice* m_pSerial = nullptr;
    CBoundaryUser* m_pBoundaryUser = nullptr;
    CMachineRecorder* m_pRecorder = nullptr;
    const CProcessorOwnership* m_pOwnership = nullptr;
    uint32_t m_nHaltPasses = 0; // passes of HALT waits
    // CountedPasses at the last pass of a HALT wait, before the pass counted; false after a Reset.
    bool m_bHaltPassSeen = false;
    uint32_t m_nHaltPassMark = 0;
    CRunCounts m_runCounts;
    std::array<CLoadedFile, ROM_IMAGES.size()> m_loadedRoms{};
    CLoadedFile m_loadedProgram;
};

// Debug builds check the thread rules where they matter; release builds check nothing.
#ifdef NDEBUG
#define VEK_ASSERT_MAY_TOUCH_PROCESSOR(machine) ((void)0)
#else
#include <cassert>
#define VEK_ASSERT_MAY_TOUCH_PROCESSOR(machine)                                                              \
    assert((machine).MayTouchProcessor() && "only the processor's thread, or while it is parked")
#endif
