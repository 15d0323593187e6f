// The Vek Z80 Trainer as a machine: memory, I/O ports, power, program loading, processor thread and reset.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/z80.h"
#include "machine/trainer_panel.h"
#include "platform/document.h"
#include "platform/thread.h"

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

// The document is the emulated board: the processor with its bus. Memory accesses go to m_memory, port
// accesses to the devices of the front panel that the first view carries, or to the serial interface.
//
// Threads: the window thread runs the commands (Power, Reset) and the view changes; the processor thread
// runs Run and the bus. The window thread writes memory only while no processor thread exists and changes
// registers only while the thread is parked at an instruction boundary.
class CVekTrainerDoc : public CDocument, public z80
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
    // The controller's data port without a panel, and in place of the reset key's code.
    static constexpr uint8_t KEYPAD_NO_KEY = 0xFF;
    static constexpr uint8_t KEY_CODE_RESET = 7;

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
    // The failure text when the system refuses to create the processor thread.
    static constexpr const char* MESSAGE_THREAD_FAILED = "Create CPU thread";

    CVekTrainerDoc();
    // Powers the machine off first.
    ~CVekTrainerDoc() override;

    // The bus.
    void WriteByte(uint16_t address, uint8_t value, int kind) override;
    uint8_t ReadByte(uint16_t address, int kind) override;
    uint8_t InPort(uint8_t port) override;
    void OutPort(uint8_t port, uint8_t value) override;
    void OnHalt(uint16_t pc) override;

    // Commands. Power failures are raised as CCommandFailure with the text for the user.
    void OnControlPower();
    void OnUpdateControlPower(CCmdUI* pCmdUI);
    void OnControlReset();
    void OnUpdateControlReset(CCmdUI* pCmdUI);
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override;
    // Powers off before the views are detached.
    void OnCloseDocument() override;

    // The power is on exactly while the processor thread exists.
    bool IsPowerOn() const { return m_hThread != nullptr; }

    // The Intel HEX file that power-on loads after the ROM images (a path; relative to the current directory).
    void SetProgramFile(const std::string& path) { m_programFile = path; }
    const std::string& GetProgramFile() const { return m_programFile; }
    // Where power-on finds the ROM images; empty for the current directory.
    void SetRomDirectory(const std::filesystem::path& directory) { m_romDirectory = directory; }
    // The window that power-on posts its Reset command to; without one, the first view's window.
    void SetMainWnd(CWnd* wnd) { m_pMainWnd = wnd; }

    // Reads one line of a program file into a record; returns one of the HEX_ results.
    static int ReadHexRecord(HexRecord* record, std::FILE* file);
    // The Intel HEX checksum of the record's fields.
    static uint8_t HexRecordChecksum(const HexRecord& record);
    // Reads records and acts on them until an end record (result HEX_OK) or the first ReadHexRecord
    // result other than HEX_OK, which it returns. Data records go straight into m_memory, wrapping past
    // 0xFFFF; a start address record sets PC. Only while the power is off.
    int LoadHexRecords(std::FILE* file);

    // The processor thread's procedure; the parameter is the document.
    static uint32_t ProcessorThread(void* parameter);

    std::array<uint8_t, 65536> m_memory{};
    std::unique_ptr<CThread> m_hThread;
    // The connected terminal's socket, or -1 while no client is connected.
    std::atomic<int> m_socket{-1};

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

    static void InterruptProcessor(void* parameter);
    static void ProceedProcessor(void* parameter);

    // The panel of the first view and that view, or both nullptr. Changed by the window thread only while
    // the processor thread is parked or absent.
    std::atomic<CTrainerPanel*> m_pPanel{nullptr};
    std::atomic<CView*> m_pPanelView{nullptr};

    std::string m_programFile = DEFAULT_PROGRAM_FILE;
    std::filesystem::path m_romDirectory;
    CWnd* m_pMainWnd = nullptr;
};
