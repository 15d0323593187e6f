// The firmware's trainer in tests: the real machine and panel view, stepped one instruction at a time in the
// test's own thread, with a serial line as the terminal.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/hex_number.h"
#include "machine/serial_line.h"
#include "machine/trainer_commands.h"
#include "machine/trainer_machine.h"
#include "panel/trainer_view.h"
#include "panel/user_display.h"
#include "platform/error_report.h"
#include "tests/support/fake_window.h"

namespace firmware_test
{

inline std::string FirmwarePath(const std::string& name)
{
    return std::string(VEK_FIRMWARE_DIR) + "/" + name;
}

inline std::vector<uint8_t> ReadFirmwareFile(const std::string& name)
{
    std::ifstream in(FirmwarePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An Intel HEX record with its checksum, without a line end: what a user pastes into the terminal.
inline std::string MakeHexRecord(uint16_t address, int type, const std::vector<uint8_t>& data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address), static_cast<uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    bytes.push_back(static_cast<uint8_t>(-sum));
    std::string line = ":";
    for (uint8_t b : bytes)
    {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    return line;
}

// Key codes of the keypad: 8 * row + (7 - column).
namespace key
{
constexpr int RS = 7, SS = 6, RN = 5, MM = 4, EX = 15, BP = 14, TW = 13, TR = 12;
constexpr int RL = 23, IN = 22, MINUS = 21, PLUS = 20, RG = 31, EN = 30, SA = 29, SD = 28;
constexpr int HEX[16] = {27, 26, 25, 24, 19, 18, 17, 16, 11, 10, 9, 8, 3, 2, 1, 0};
} // namespace key

// The trainer's machine with its panel view in a window that only records. Power-on loads as the menu's
// command does, and the test runs the processor itself with Step. A posted Reset (the reset key's) is
// carried out after the instruction that asked for it, as the window thread would. The panel and the
// serial line are reached through this class, which passes every access on unchanged and only watches
// them, to tell when the firmware waits for input and how it uses the serial port.
class CFirmwareMachine : public CTrainerMachine, private CTrainerPanel, private CSerialDevice
{
public:
    static constexpr int IDLE_POLLS = 4;

    // The memory as the tests index it: reads and writes of single bytes (writes also into ROM).
    class CMemoryAccess
    {
    public:
        class CByte
        {
        public:
            CByte(CTrainerMachine& machine, uint16_t address) : m_machine(machine), m_nAddress(address) {}
            operator uint8_t() const { return m_machine.Memory()[m_nAddress]; }
            CByte& operator=(uint8_t value)
            {
                m_machine.StoreMemory(m_nAddress, value);
                return *this;
            }
            CByte& operator=(const CByte& other) { return *this = static_cast<uint8_t>(other); }
            friend std::ostream& operator<<(std::ostream& out, const CByte& byte)
            {
                return out << static_cast<int>(static_cast<uint8_t>(byte));
            }

        private:
            CTrainerMachine& m_machine;
            uint16_t m_nAddress;
        };
        explicit CMemoryAccess(CTrainerMachine& machine) : m_machine(machine) {}
        CByte operator[](std::size_t address) { return {m_machine, static_cast<uint16_t>(address)}; }

    private:
        CTrainerMachine& m_machine;
    };

    CMemoryAccess memory{*this};
    CVekTrainerView view;
    CFakeWindow wnd;

    // Every value the firmware wrote to the LED port, in order.
    std::vector<uint8_t> ledLog;

    // The terminal: whether it is there, what it typed (handed to the line as it takes more), and what
    // the firmware sent to it.
    bool connected = true;
    std::string input;
    std::string sent;
    int sendsWithoutPoll = 0; // data writes without a status read since the previous one
    int readsWithoutByte = 0; // data reads while no byte was waiting

    bool invalidOpcode = false;
    int resets = 0;

    CFirmwareMachine()
    {
        view.SetWnd(&wnd);
        SetPanel(this);
        SetSerialDevice(this);
        SetBoundaryUser(&m_haltStop);
    }
    ~CFirmwareMachine() override
    {
        SetBoundaryUser(nullptr);
        SetSerialDevice(nullptr);
        SetPanel(nullptr);
        view.SetWnd(nullptr);
        std::remove(m_emptyProgram.c_str());
    }

    // Power on with the three ROM images and an empty program; false when power-on failed.
    bool LoadImages() { return PowerOnWith(m_emptyProgram, ":00000001FF\n"); }
    // Power on again with the named program file of the firmware folder, loaded as power-on loads it.
    bool LoadHex(const std::string& name) { return PowerOnWith(FirmwarePath(name), {}); }

    // The keypad: a press and its release, as a click gives them to the controller.
    void QueueKey(int code)
    {
        view.m_keyPad.KeyInput(code, &wnd);
        view.m_keyPad.KeyInput(KEY_CODE_NONE, &wnd);
    }

    // Executes one instruction; false when it was an invalid opcode.
    bool Step()
    {
        SyncTerminal();
        ClearStop();
        Running = 0;
        StopCode = 0;
        Run();
        Running = 1;
        if (StopCode != 0)
        {
            invalidOpcode = true;
            return false;
        }
        for (const int id : wnd.TakePosted())
            if (id == ID_CONTROL_RESET)
                ResetCommand();
        TakeTransmitted();
        return true;
    }

    // The emulator's Reset command, as the RS key posts it.
    void ResetCommand()
    {
        ++resets;
        ResetMachine();
    }

    bool RunSteps(uint64_t count)
    {
        for (uint64_t i = 0; i < count; ++i)
            if (!Step())
                return false;
        return true;
    }

    // Runs until the firmware waits for input: several polls of the keypad in a row, with nothing queued,
    // nothing typed that it has not taken, and no output in between. False when that takes more than
    // `limit` instructions.
    bool RunUntilIdle(uint64_t limit = 5'000'000)
    {
        m_nIdlePolls = 0;
        for (uint64_t i = 0; i < limit; ++i)
        {
            if (!Step())
                return false;
            if (m_nIdlePolls >= IDLE_POLLS)
                return true;
        }
        return false;
    }

    // Keys given as words: function keys by their legends ("MM", "EN", "+", "-", "RG", ...), any other
    // word as a string of hex keys ("2000" is four presses). Each key is handled before the next.
    bool Keys(const std::string& words)
    {
        std::istringstream in(words);
        std::string word;
        while (in >> word)
        {
            const int code = FunctionKey(word);
            if (code >= 0)
            {
                if (!Press(code))
                    return false;
                continue;
            }
            for (char c : word)
            {
                const int value = HexDigitValue(c);
                if (value < 0 || !Press(key::HEX[value]))
                    return false;
            }
        }
        return true;
    }

    bool Press(int code)
    {
        QueueKey(code);
        return RunUntilIdle();
    }

    // Types text on the terminal and runs until the firmware has taken it and waits again.
    bool Send(const std::string& text)
    {
        input += text;
        return RunUntilIdle();
    }

    std::string TakeSent()
    {
        std::string out;
        out.swap(sent);
        return out;
    }

    // How many of the typed bytes the firmware has read.
    std::size_t InputTaken() const { return m_nInputTaken; }
    int FifoCount() const { return view.m_keyPad.m_nFifoCount; }
    // The LEDs as a byte, the leftmost LED bit 7.
    uint8_t Leds() const
    {
        uint8_t leds = 0;
        for (int b = 0; b < 8; ++b)
            if (view.m_binIO.m_leds[7 - b].m_bOn.load() != 0)
                leds = static_cast<uint8_t>(leds | 1 << b);
        return leds;
    }
    bool UserDisplayLit() const { return view.m_userDisplay.m_digits[0].m_bOn.load() != 0; }

    // The eight digits as text: one character a digit, '.' after a lit decimal point, '_' for a dark
    // digit, '?' for a pattern that is no letter or digit of the firmware.
    std::string Digits() const
    {
        std::string text;
        for (const C7SegDisplay& digit : view.m_keyPad.m_digits)
        {
            const auto pattern = static_cast<uint8_t>(digit.m_nSegments.load());
            const bool lit = digit.m_bOn.load() != 0;
            text += lit ? PatternChar(pattern & 0xF7) : '_';
            if (lit && (pattern & 0x08))
                text += '.';
        }
        return text;
    }

    // The six user display digits as the hex digits they show ('?' for any other pattern).
    std::string UserDisplay() const
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string text;
        for (int i = 0; i < USER_DISPLAY_DIGITS; ++i)
        {
            const C7SegDisplay& digit = view.m_userDisplay.m_digits[i];
            const auto pattern = static_cast<uint8_t>(digit.m_nSegments.load());
            const auto* end = std::end(CUserDisplay::HEX_PATTERNS);
            const auto* found = std::find(std::begin(CUserDisplay::HEX_PATTERNS), end, pattern);
            text += found == end ? '?' : hex[found - std::begin(CUserDisplay::HEX_PATTERNS)];
        }
        return text;
    }

    static char PatternChar(uint8_t pattern)
    {
        static const struct
        {
            uint8_t pattern;
            char c;
        } table[] = {
            {0xF3, '0'}, {0x60, '1'},  {0xB5, '2'}, {0xF4, '3'}, {0x66, '4'}, {0xD6, '5'}, {0xD7, '6'},
            {0x70, '7'}, {0xF7, '8'},  {0xF6, '9'}, {0x77, 'A'}, {0xC7, 'b'}, {0x93, 'C'}, {0xE5, 'd'},
            {0x97, 'E'}, {0x17, 'F'},  {0x00, ' '}, {0x04, '-'}, {0x67, 'H'}, {0x83, 'L'}, {0x37, 'P'},
            {0x05, 'r'}, {0x87, 't'},  {0x45, 'n'}, {0x03, 'I'}, {0xE3, 'U'}, {0xB7, 'e'}, {0x57, 'k'},
            {0xE6, 'Y'}, {0x20, '\''}, {0xC5, 'o'},
        };
        for (const auto& entry : table)
            if (entry.pattern == pattern)
                return entry.c;
        return '?';
    }

    static int FunctionKey(const std::string& word)
    {
        static const struct
        {
            const char* name;
            int code;
        } table[] = {
            {"RS", key::RS}, {"SS", key::SS}, {"RN", key::RN},   {"MM", key::MM},
            {"EX", key::EX}, {"BP", key::BP}, {"TW", key::TW},   {"TR", key::TR},
            {"RL", key::RL}, {"IN", key::IN}, {"-", key::MINUS}, {"+", key::PLUS},
            {"RG", key::RG}, {"EN", key::EN}, {"SA", key::SA},   {"SD", key::SD},
        };
        for (const auto& entry : table)
            if (word == entry.name)
                return entry.code;
        return -1;
    }

    // The panel, watched on its way to the view.
    uint8_t ReadData() override
    {
        const uint8_t value = view.ReadData();
        if (value != KEYPAD_NO_KEY)
            m_nIdlePolls = 0;
        return value;
    }
    uint8_t ReadStatus() override
    {
        if (FifoCount() <= 0 && !TypedBytesWaiting())
            ++m_nIdlePolls;
        return view.ReadStatus();
    }
    void WriteData(uint8_t value, CWnd* target) override
    {
        m_nIdlePolls = 0;
        view.WriteData(value, target);
    }
    void WriteCommand(uint8_t value) override
    {
        m_nIdlePolls = 0;
        view.WriteCommand(value);
    }
    void WriteBinIO(uint8_t value, CWnd* target) override
    {
        m_nIdlePolls = 0;
        ledLog.push_back(value);
        view.WriteBinIO(value, target);
    }
    void WriteUserDisplay(int digit, uint8_t value) override
    {
        m_nIdlePolls = 0;
        view.WriteUserDisplay(digit, value);
    }
    uint8_t ReadBinIO() override
    {
        m_nIdlePolls = 0;
        return view.ReadBinIO();
    }
    void ResetPanel() override { view.ResetPanel(); }
    void DarkenPanel() override { view.DarkenPanel(); }
    void SavePanelState(CPanelState& state) const override { view.SavePanelState(state); }
    void RestorePanelState(const CPanelState& state) override { view.RestorePanelState(state); }
    CWnd* PanelWnd() const override { return view.PanelWnd(); }

    // The serial line: the terminal's while it is connected, none otherwise.
    uint8_t SerialReceive() override
    {
        if (!m_bAttached)
            return PORT_IDLE;
        uint8_t byte = SERIAL_NO_DATA;
        if (m_line.Receive(&byte))
        {
            ++m_nInputTaken;
            m_nIdlePolls = 0;
        }
        else
            ++readsWithoutByte;
        return byte;
    }
    void SerialTransmit(uint8_t value) override
    {
        m_nIdlePolls = 0;
        if (!m_bPolledSinceSend)
            ++sendsWithoutPoll;
        m_bPolledSinceSend = false;
        if (m_bAttached)
            m_line.Transmit(value);
    }
    uint8_t SerialStatus() override
    {
        m_bPolledSinceSend = true;
        if (!m_bAttached)
            return PORT_IDLE;
        return (m_line.IsTransmitReady() ? SERIAL_TX_READY : 0) |
               (m_line.IsReceiveWaiting() ? SERIAL_RX_READY : 0);
    }

    // A HALT would wait for an interrupt that never comes: the step returns after its first pass instead.
    class CHaltStop : public CBoundaryUser
    {
    public:
        explicit CHaltStop(z80& cpu) : m_cpu(cpu) {}
        bool NeedsBoundaryHook() const override { return true; }
        bool OnBoundary(bool halted) override
        {
            if (halted)
                m_cpu.RequestStop();
            return true;
        }

    private:
        z80& m_cpu;
    };
    CHaltStop m_haltStop{*this};

private:
    bool PowerOnWith(const std::string& program, const std::string& content)
    {
        if (!content.empty())
            std::ofstream(program, std::ios::binary) << content;
        try
        {
            LoadRomImages({VEK_FIRMWARE_DIR});
            LoadProgramFile(program);
        }
        catch (const CCommandFailure&)
        {
            return false;
        }
        // Power-on's Reset: the processor starts at 0.
        ResetMachine();
        return true;
    }

    bool TypedBytesWaiting()
    {
        return m_nHandedOver < input.size() || (m_bAttached && m_line.IsReceiveWaiting());
    }

    // Attaches or detaches the terminal as `connected` says, and hands it as much typed text as the line
    // takes.
    void SyncTerminal()
    {
        if (connected != m_bAttached)
        {
            m_bAttached = connected;
            m_line.Clear();
            m_nHandedOver = input.size();
        }
        if (connected && m_nHandedOver < input.size())
            m_nHandedOver += m_line.Send(reinterpret_cast<const uint8_t*>(input.data() + m_nHandedOver),
                                         input.size() - m_nHandedOver);
    }

    void TakeTransmitted()
    {
        if (!m_bAttached)
            return;
        uint8_t bytes[256];
        while (const std::size_t n = m_line.TakeTransmitted(bytes, sizeof bytes))
            sent.append(reinterpret_cast<const char*>(bytes), n);
    }

    const std::string m_emptyProgram = (std::filesystem::temp_directory_path() /
                                        ("vek-empty-program-" + std::to_string(::getpid()) + ".hex"))
                                           .string();
    CSerialLine m_line;
    bool m_bAttached = false;
    int m_nIdlePolls = 0;
    bool m_bPolledSinceSend = false;
    std::size_t m_nHandedOver = 0;
    std::size_t m_nInputTaken = 0;
};

} // namespace firmware_test
