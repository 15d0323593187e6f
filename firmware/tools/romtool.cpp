// Build-time helper for the firmware: pads and splits assembled code into ROM images, writes Intel HEX.
//
//   romtool pad   <in> <out> <size>                 pad with 0xFF to exactly size bytes
//   romtool split <in> <size> <out1> <out2> ...     consecutive images of exactly size bytes each
//   romtool hex   <in> <out> <load address>         Intel HEX: 16-byte data records, then the end record
//
// Numbers may be decimal or 0x-prefixed hex. Every failure prints one line and exits with status 1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr uint8_t ROM_FILL = 0xFF; // erased EPROM; executing it is RST 38h, which enters the monitor
constexpr size_t HEX_RECORD_BYTES = 16;

// Ends the process at once, so callers need no error path of their own and a non-void function may
// end on this call.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "romtool: %s\n", message.c_str());
    std::exit(1);
}

unsigned long ParseNumber(const char* text, const char* what)
{
    char* end = nullptr;
    // Base 0 picks the radix from the prefix: 0x2000 is hex, 8192 decimal, and a leading 0 alone
    // means octal, so 010 gives 8.
    const unsigned long value = std::strtoul(text, &end, 0);
    // The first test catches text without digits, such as an empty argument; the second catches
    // trailing characters, as in 8k.
    if (end == text || *end != '\0')
        Fail(std::string("bad ") + what + " \"" + text + "\"");
    return value;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot open " + path);
    // Stream buffer iterators take every byte as it is, whereas formatted extraction would skip
    // whitespace values such as 0x20 and 0x0A.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check serves both steps: a failed open sets the stream's fail state, and the write
    // leaves it set.
    if (!out)
        Fail("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        Fail("cannot write " + path);
}

// Input of exactly size bytes passes unchanged and empty input becomes all fill. The name serves
// only the error message.
std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t size, const std::string& name)
{
    if (bytes.size() > size)
        Fail(name + " holds " + std::to_string(bytes.size()) + " bytes, more than the " +
             std::to_string(size) + " bytes of its ROM");
    bytes.resize(size, ROM_FILL);
    return bytes;
}

void AppendHexByte(std::string& line, unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    line += digits[(value >> 4) & 0x0F];
    line += digits[value & 0x0F];
}

// Builds one record: length, address high byte first, type, data, checksum. The address must fit
// 16 bits, which Hex checks beforehand.
std::string HexRecord(unsigned address, unsigned type, const uint8_t* data, size_t length)
{
    std::string line = ":";
    unsigned sum = static_cast<unsigned>(length) + (address >> 8) + (address & 0xFF) + type;
    AppendHexByte(line, static_cast<unsigned>(length));
    AppendHexByte(line, address >> 8);
    AppendHexByte(line, address & 0xFF);
    AppendHexByte(line, type);
    for (size_t i = 0; i < length; ++i)
    {
        AppendHexByte(line, data[i]);
        sum += data[i];
    }
    // The checksum brings the sum of all the record's bytes to 0 modulo 256. The end record sums
    // to 1 and gets FF, giving :00000001FF; the outer mask turns 0x100 into 0 when the sum's low
    // byte is already 0.
    AppendHexByte(line, (0x100 - (sum & 0xFF)) & 0xFF);
    return line + "\n";
}

int Pad(int argc, char** argv)
{
    if (argc != 5)
        Fail("usage: romtool pad <in> <out> <size>");
    const size_t size = ParseNumber(argv[4], "size");
    // Reading and padding finish before the output is opened, so input that is too long leaves an
    // existing output untouched, and both paths may name the same file.
    WriteFile(argv[3], Padded(ReadFile(argv[2]), size, argv[2]));
    return 0;
}

int Split(int argc, char** argv)
{
    if (argc < 5)
        Fail("usage: romtool split <in> <size> <out1> <out2> ...");
    const std::vector<uint8_t> bytes = ReadFile(argv[2]);
    const size_t size = ParseNumber(argv[3], "size");
    const size_t parts = static_cast<size_t>(argc - 4);
    // Checked before the loop, so input too long for all the images together writes none of them.
    if (bytes.size() > size * parts)
        Fail(std::string(argv[2]) + " holds " + std::to_string(bytes.size()) + " bytes, more than its " +
             std::to_string(parts) + " ROMs of " + std::to_string(size) + " bytes");
    for (size_t i = 0; i < parts; ++i)
    {
        // Clamping both ends keeps the range valid once the input runs out. With 0x1800 bytes and
        // size 0x1000, the second image gets 0x800 bytes plus fill, and a third starts and ends at
        // 0x1800, so it is all fill.
        const size_t from = std::min(bytes.size(), i * size);
        const size_t to = std::min(bytes.size(), from + size);
        std::vector<uint8_t> part(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(to));
        WriteFile(argv[4 + i], Padded(std::move(part), size, argv[4 + i]));
    }
    return 0;
}

int Hex(int argc, char** argv)
{
    if (argc != 5)
        Fail("usage: romtool hex <in> <out> <load address>");
    const std::vector<uint8_t> bytes = ReadFile(argv[2]);
    const unsigned long address = ParseNumber(argv[4], "load address");
    // Bounding the address first keeps the addition from wrapping. Ending exactly at the top is
    // allowed: 0x100 bytes at 0xFF00 fit.
    if (address > 0xFFFF || address + bytes.size() > 0x10000)
        Fail(std::string(argv[2]) + " does not fit into 64 KiB from its load address");
    std::string text;
    for (size_t offset = 0; offset < bytes.size(); offset += HEX_RECORD_BYTES)
    {
        // The last record may be shorter: 40 bytes give records of 16, 16 and 8. Empty input
        // yields just the end record.
        const size_t length = std::min(HEX_RECORD_BYTES, bytes.size() - offset);
        text += HexRecord(static_cast<unsigned>(address + offset), 0, bytes.data() + offset, length);
    }
    text += HexRecord(0, 1, nullptr, 0);
    WriteText(argv[3], text);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a mode the string is empty, matches none of the commands and falls through to the
    // usage message.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "pad")
        return Pad(argc, argv);
    if (mode == "split")
        return Split(argc, argv);
    if (mode == "hex")
        return Hex(argc, argv);
    Fail("usage: romtool pad|split|hex ...");
}
