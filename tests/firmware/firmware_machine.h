// A small trainer for firmware tests: the memory map, the controller subset, user display, LEDs, serial line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80.h"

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

struct HexRecordLine
{
    bool valid = false; // well formed with a matching checksum
    uint16_t address = 0;
    int type = -1;
    std::vector<uint8_t> data;
};

// Parses one Intel HEX line without its line end.
inline HexRecordLine ParseHexLine(const std::string& line)
{
    HexRecordLine record;
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
        return record;
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i + 1 < line.size(); i += 2)
    {
        const int high = HexDigit(line[i]);
        const int low = HexDigit(line[i + 1]);
        if (high < 0 || low < 0)
            return record;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    if (bytes.size() != bytes[0] + 5u)
        return record;
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    record.valid = sum == 0;
    record.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    return record;
}

// An Intel HEX record with its checksum, without a line end.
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

class CFirmwareMachine : public z80
{
public:
    static constexpr uint16_t RAM_START = 0x1000;
    static constexpr uint16_t RAM_END = 0x9FFF;
    static constexpr int IDLE_POLLS = 4;

    std::array<uint8_t, 65536> memory{};

    // Keyboard/display controller.
    uint8_t command = 0;
    std::array<uint8_t, 8> digits{};
    std::array<bool, 8> lit{};
    std::array<uint8_t, 8> fifo{};
    int fifoCount = 0;

    // User display and LEDs.
    std::array<uint8_t, 6> userDigits{};
    bool userLit = false;
    uint8_t leds = 0;
    std::vector<uint8_t> ledLog;

    // Serial line: bytes for the firmware to receive, and what it sent.
    bool connected = true;
    std::string input;
    size_t inputPos = 0;
    std::string sent;
    int sendsWithoutPoll = 0; // data writes without a status read since the previous one
    int readsWithoutByte = 0; // data reads while the status reported nothing waiting
    bool polledSinceSend = false;

    // Execution.
    bool invalidOpcode = false;
    int resets = 0;

    CFirmwareMachine()
    {
        A = B = C = D = E = H = L = 0;
        A_ = B_ = C_ = D_ = E_ = H_ = L_ = 0;
        F = F_ = 0;
        IX = IY = SP = 0;
        IFF = 0;
        TStates = 0;
        StopCode = 0;
    }

    // Places the three ROM images as the emulator does at power-on; false when one is missing or short.
    bool LoadImages()
    {
        struct Image
        {
            const char* name;
            uint16_t address;
            size_t size;
        };
        static const Image images[] = {{"z80-trainer.rom", 0x0000, 4096},
                                       {"term80-a000.bin", 0xA000, 8192},
                                       {"term80-e000.bin", 0xE000, 8192}};
        for (const Image& image : images)
        {
            const std::vector<uint8_t> bytes = ReadFirmwareFile(image.name);
            if (bytes.size() < image.size)
                return false;
            std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(image.size),
                      memory.begin() + image.address);
        }
        return true;
    }

    // Loads the data records of an Intel HEX file straight into memory; false on any bad line.
    bool LoadHex(const std::string& name)
    {
        std::ifstream in(FirmwarePath(name));
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const HexRecordLine record = ParseHexLine(line);
            if (!record.valid)
                return false;
            if (record.type == 1)
                return true;
            if (record.type == 0)
                for (size_t i = 0; i < record.data.size(); ++i)
                    memory[static_cast<uint16_t>(record.address + i)] = record.data[i];
        }
        return false;
    }

    void WriteByte(uint16_t address, uint8_t value, int) override
    {
        if (address >= RAM_START && address <= RAM_END)
            memory[address] = value;
    }
    uint8_t ReadByte(uint16_t address, int) override { return memory[address]; }
    // A HALT would wait for an interrupt that never comes: let the step return instead.
    void OnHalt(uint16_t) override { RequestStop(); }

    uint8_t InPort(uint8_t port) override
    {
        switch (port)
        {
        case 0x00:
        case 0x02: return ReadKeyData();
        case 0x01:
        case 0x03: {
            const uint8_t status = KeyStatus();
            if (fifoCount <= 0 && inputPos >= input.size())
                ++m_nIdlePolls;
            return status;
        }
        case 0x18:
            if (!connected)
                return 0x01;
            if (inputPos >= input.size())
            {
                ++readsWithoutByte;
                return 0x00;
            }
            m_nIdlePolls = 0;
            return static_cast<uint8_t>(input[inputPos++]);
        case 0x19: polledSinceSend = true; return connected && inputPos < input.size() ? 0x03 : 0x01;
        default: return 0x01;
        }
    }

    void OutPort(uint8_t port, uint8_t value) override
    {
        m_nIdlePolls = 0;
        if (port == 0x00 || port == 0x02)
        {
            if ((command & 0xE0) != 0x80)
                return;
            const int digit = command & 7;
            digits[digit] = value;
            lit[digit] = true;
            if (command & 0x10)
                command = static_cast<uint8_t>((command & 0xF0) | ((command + 1) & 0x0F));
        }
        else if (port == 0x01 || port == 0x03)
        {
            command = value;
            if ((value & 0xE0) == 0xC0)
            {
                if (value & 0x11)
                    digits.fill(0);
                if (value & 0x03)
                    fifoCount = 0;
            }
        }
        else if (port == 0x0C)
        {
            leds = value;
            ledLog.push_back(value);
        }
        else if (port >= 0x10 && port <= 0x15)
        {
            userDigits[port - 0x10] = value;
            userLit = (value & 0x80) == 0;
        }
        else if (port == 0x18)
        {
            if (!polledSinceSend)
                ++sendsWithoutPoll;
            polledSinceSend = false;
            if (connected)
                sent += static_cast<char>(value);
        }
    }

    // The keypad: a press queues its code once, as the controller does.
    void QueueKey(int code)
    {
        if (fifoCount < 0)
            fifoCount = 0;
        if (fifoCount < 8)
            fifo[static_cast<size_t>(fifoCount++)] = static_cast<uint8_t>(code);
    }

    // Executes one instruction; false when it was an invalid opcode. A read of the reset key resets the
    // machine after the instruction, as the emulator's posted Reset command does.
    bool Step()
    {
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
        if (m_bResetRequested)
        {
            m_bResetRequested = false;
            ResetCommand();
        }
        return true;
    }

    // The emulator's Reset command, as the "RS" key posts it: the controller's FIFO empties and its
    // digits go dark, the processor restarts at 0x0000.
    void ResetCommand()
    {
        ++resets;
        fifoCount = 0;
        lit.fill(false);
        std::fill(fifo.begin(), fifo.begin() + 7, 0);
        Reset();
    }

    bool RunSteps(uint64_t count)
    {
        for (uint64_t i = 0; i < count; ++i)
            if (!Step())
                return false;
        return true;
    }

    // Runs until the firmware waits for input: several polls of the keypad in a row, with nothing
    // queued and no output in between. False when that takes more than `limit` instructions.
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

    // Hands text to the serial line and runs until the firmware has taken it and waits again.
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

    // The eight digits as text: one character a digit, '.' after a lit decimal point, '?' for a
    // pattern that is no letter or digit of the firmware.
    std::string Digits() const
    {
        std::string text;
        for (size_t i = 0; i < 8; ++i)
        {
            text += lit[i] ? PatternChar(digits[i] & 0xF7) : '_';
            if (lit[i] && (digits[i] & 0x08))
                text += '.';
        }
        return text;
    }

    // The six user display digits as hex, the value of each write's low nibble.
    std::string UserDisplay() const
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string text;
        for (uint8_t v : userDigits)
            text += hex[v & 0x0F];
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

private:
    int m_nIdlePolls = 0;
    bool m_bResetRequested = false;

    uint8_t KeyStatus() const
    {
        if (fifoCount < 0)
            return 0x10;
        return static_cast<uint8_t>((fifoCount & 7) | (fifoCount == 7 ? 0x08 : 0) |
                                    (fifoCount > 7 ? 0x20 : 0));
    }

    uint8_t ReadKeyData()
    {
        uint8_t code = 0xFF;
        if (fifoCount >= 1)
        {
            code = fifo[0];
            std::copy(fifo.begin() + 1, fifo.end(), fifo.begin());
            m_nIdlePolls = 0;
        }
        --fifoCount;
        if (code == 7)
        {
            m_bResetRequested = true;
            return 0xFF;
        }
        return code;
    }
};

} // namespace firmware_test
