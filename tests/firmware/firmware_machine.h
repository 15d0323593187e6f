// The firmware's trainer in tests: the real document and panel view, stepped one instruction at a time in
// the test's own thread, with the serial line inside the program as the terminal.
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

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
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

inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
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

// The trainer's document with its panel view in a window that only records. Power goes on and off as the
// menu's command does, but the processor thread it creates has nothing to do: the test runs the
// processor itself with Step. A posted Reset (the reset key's) is carried out after the instruction that
// asked for it, as the window thread would. The bus calls pass through to the document unchanged; this
// class only watches them, to tell when the firmware waits for input and how it uses the serial port.
class CFirmwareMachine : public CVekTrainerDoc
{
public:
    static constexpr int IDLE_POLLS = 4;

    std::array<uint8_t, 65536>& memory = m_memory;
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
        SetRomDirectory(VEK_FIRMWARE_DIR);
        view.SetWnd(&wnd);
        AddView(&view);
    }
    ~CFirmwareMachine() override
    {
        OnCloseDocument();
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
        // The generic loop, which reaches this class's watching bus through the virtual operations.
        z80::Run();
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
        OnControlReset();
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
                const int value = HexDigit(c);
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

    // The bus, watched on its way to the document.
    uint8_t InPort(uint8_t port) override
    {
        const bool byteWaiting = IsSerialLineAttached() && GetSerialLine().IsReceiveWaiting();
        const uint8_t value = CVekTrainerDoc::InPort(port);
        switch (port)
        {
        case PORT_KEYPAD_DATA:
        case PORT_KEYPAD_DATA | 2:
            if (value != KEYPAD_NO_KEY)
                m_nIdlePolls = 0;
            break;
        case PORT_KEYPAD_CONTROL:
        case PORT_KEYPAD_CONTROL | 2:
            if (FifoCount() <= 0 && !TypedBytesWaiting())
                ++m_nIdlePolls;
            break;
        case PORT_SERIAL_DATA:
            if (!IsSerialLineAttached())
                break;
            if (byteWaiting)
            {
                ++m_nInputTaken;
                m_nIdlePolls = 0;
            }
            else
                ++readsWithoutByte;
            break;
        case PORT_SERIAL_STATUS: m_bPolledSinceSend = true; break;
        default: break;
        }
        return value;
    }

    void OutPort(uint8_t port, uint8_t value) override
    {
        m_nIdlePolls = 0;
        if (port == PORT_BINIO)
            ledLog.push_back(value);
        if (port == PORT_SERIAL_DATA)
        {
            if (!m_bPolledSinceSend)
                ++sendsWithoutPoll;
            m_bPolledSinceSend = false;
        }
        CVekTrainerDoc::OutPort(port, value);
    }

    // A HALT would wait for an interrupt that never comes: let the step return instead.
    void OnHalt(uint16_t) override { RequestStop(); }

protected:
    // The power-on thread of this machine never runs the processor.
    std::unique_ptr<CThread> CreateProcessorThread() override
    {
        return CThread::CreateSuspended([](void*) -> uint32_t { return 0; }, nullptr);
    }

private:
    bool PowerOnWith(const std::string& program, const std::string& content)
    {
        if (!content.empty())
            std::ofstream(program, std::ios::binary) << content;
        if (IsPowerOn())
            OnControlPower();
        SetProgramFile(program);
        try
        {
            OnControlPower();
        }
        catch (const CCommandFailure&)
        {
            return false;
        }
        // Power-on posts a Reset for the window thread, which here is the test: the processor starts at 0.
        for (const int id : wnd.TakePosted())
            if (id == ID_CONTROL_RESET)
                OnControlReset();
        return IsPowerOn();
    }

    bool TypedBytesWaiting()
    {
        return m_nHandedOver < input.size() || (IsSerialLineAttached() && GetSerialLine().IsReceiveWaiting());
    }

    // Attaches or detaches the terminal as `connected` says, and hands it as much typed text as the line
    // takes.
    void SyncTerminal()
    {
        if (connected != IsSerialLineAttached())
        {
            AttachSerialLine(connected);
            m_nHandedOver = input.size();
        }
        if (connected && m_nHandedOver < input.size())
            m_nHandedOver += GetSerialLine().Send(
                reinterpret_cast<const uint8_t*>(input.data() + m_nHandedOver), input.size() - m_nHandedOver);
    }

    void TakeTransmitted()
    {
        if (!IsSerialLineAttached())
            return;
        uint8_t bytes[256];
        while (const std::size_t n = GetSerialLine().TakeTransmitted(bytes, sizeof bytes))
            sent.append(reinterpret_cast<const char*>(bytes), n);
    }

    const std::string m_emptyProgram = (std::filesystem::temp_directory_path() /
                                        ("vek-empty-program-" + std::to_string(::getpid()) + ".hex"))
                                           .string();
    int m_nIdlePolls = 0;
    bool m_bPolledSinceSend = false;
    std::size_t m_nHandedOver = 0;
    std::size_t m_nInputTaken = 0;
};

} // namespace firmware_test
