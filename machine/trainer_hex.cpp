// Loading the trainer's memory at power-on: the three ROM images and the Intel HEX program file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "machine/crc32.h"
#include "machine/debug_control.h"
#include "machine/firmware_dirs.h"
#include "machine/hex_number.h"
#include "machine/trainer_machine.h"
#include "platform/error_report.h"
#include "platform/regular_file.h"

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Converts `count` characters of the line from `start` on, leniently: leading blanks and a sign are
// accepted, the number ends at the first character that is not a hexadecimal digit, and a field without
// digits is 0. The caller has checked that the field lies inside the line.
int HexField(std::string_view line, std::size_t start, std::size_t count)
{
    const std::string_view field = line.substr(start, count);
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    int value = 0;
    for (; i < field.size(); ++i)
    {
        const int digit = HexDigitValue(field[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

// What the loader learns of a line besides the reader's result, for its messages.
struct LineInfo
{
    bool ended = false; // the piece read reaches the line feed: the next read begins a new line
    int error = 0;      // the system's error of a failed read
    std::string fault;  // what is wrong with a line that is no record
};

std::string HexByte(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// A sentence on the first character of line[1, end) that is not a hexadecimal digit (columns counted from
// 1, the colon being column 1); empty when there is none. The lenient conversion stops at such a
// character, which is the likely cause of a count or checksum that does not fit.
std::string NonHexDigitNote(std::string_view line, std::size_t end)
{
    end = std::min(end, line.size());
    for (std::size_t i = 1; i < end; ++i)
    {
        if (HexDigitValue(line[i]) >= 0)
            continue;
        const auto c = static_cast<unsigned char>(line[i]);
        std::string shown;
        if (c == ' ')
            shown = "ein Leerzeichen";
        else if (c > ' ' && c < 0x7F)
            shown.append("„").append(1, line[i]).append("“");
        else
            shown.append("das Byte ").append(HexByte(c));
        std::string note = " In Spalte ";
        return note.append(std::to_string(i + 1))
            .append(" steht keine Hexziffer, sondern ")
            .append(shown)
            .append(".");
    }
    return {};
}

// ReadHexRecord, telling the loader also where the line ends and, with `info`, why a line is refused.
int ReadLine(HexRecord* record, std::FILE* file, LineInfo* info)
{
    if (!record || !file)
        return CTrainerMachine::HEX_NO_INPUT;
    char buffer[CTrainerMachine::HEX_LINE_BUFFER];
    // Zeros first, so that a line feed in the buffer afterwards is the one this read stopped at, even in a
    // line that holds NUL bytes.
    if (info)
        std::memset(buffer, 0, sizeof buffer);
    if (!std::fgets(buffer, sizeof buffer, file))
    {
        const int error = errno;
        if (std::feof(file))
            return CTrainerMachine::HEX_END_OF_FILE;
        if (info)
            info->error = error;
        return CTrainerMachine::HEX_READ_ERROR;
    }
    if (info)
        info->ended = std::memchr(buffer, '\n', sizeof buffer) != nullptr;

    // The line ends at its line feed (or carriage return and line feed), or at a NUL byte of binary data.
    std::size_t size = std::strlen(buffer);
    if (size > 0 && buffer[size - 1] == '\n')
    {
        --size;
        if (size > 0 && buffer[size - 1] == '\r')
            --size;
    }
    const std::string_view line(buffer, size);
    // ":LLAAAATT" is the shortest start of a record.
    if (line.size() < 9 || line[0] != ':')
    {
        if (info && line.empty())
            info->fault = "Die Zeile ist leer.";
        else if (info && line[0] != ':')
            info->fault = "Die Zeile beginnt nicht mit „:“.";
        else if (info)
            info->fault.assign("Der Datensatz ist zu kurz: ")
                .append(std::to_string(line.size()))
                .append(" Zeichen statt mindestens 11.");
        return CTrainerMachine::HEX_MALFORMED;
    }

    record->length = HexField(line, 1, 2);
    record->address = static_cast<uint16_t>(HexField(line, 3, 4));
    record->type = HexField(line, 7, 2);
    // The data bytes and the checksum must be there; a negative length is no length at all.
    if (record->length < 0)
    {
        if (info)
            info->fault.assign("Die Länge des Datensatzes ist negativ (")
                .append(std::to_string(record->length))
                .append(").");
        return CTrainerMachine::HEX_MALFORMED;
    }
    const std::size_t end = 11 + 2 * static_cast<std::size_t>(record->length);
    if (line.size() < end)
    {
        if (info)
            info->fault.assign("Der Datensatz ist zu kurz: ")
                .append(std::to_string(line.size()))
                .append(" Zeichen statt ")
                .append(std::to_string(end))
                .append(" für ")
                .append(std::to_string(record->length))
                .append(record->length == 1 ? " Datenbyte" : " Datenbytes")
                .append(" und die Prüfsumme.")
                .append(NonHexDigitNote(line, 9));
        return CTrainerMachine::HEX_MALFORMED;
    }
    for (int i = 0; i < record->length; ++i)
        record->data[i] = static_cast<uint8_t>(HexField(line, 9 + 2 * static_cast<std::size_t>(i), 2));
    record->checksum =
        static_cast<uint8_t>(HexField(line, 9 + 2 * static_cast<std::size_t>(record->length), 2));
    const uint8_t checksum = CTrainerMachine::HexRecordChecksum(*record);
    if (record->checksum == checksum)
        return CTrainerMachine::HEX_OK;
    if (info)
        info->fault.assign("Die Prüfsumme stimmt nicht: ")
            .append(HexByte(record->checksum))
            .append(" gelesen, ")
            .append(HexByte(checksum))
            .append(" berechnet.")
            .append(NonHexDigitNote(line, end));
    return CTrainerMachine::HEX_MALFORMED;
}

// Why loading stopped, from the result of the last read.
HexFault DescribeFault(int result, long lines, bool rest, bool unfinished, const LineInfo& info)
{
    HexFault fault;
    switch (result)
    {
    case CTrainerMachine::HEX_MALFORMED:
        fault.line = lines;
        // The piece after a full buffer is the rest of an overlong line.
        if (rest)
            fault.text.assign("Die Zeile ist länger als ")
                .append(std::to_string(CTrainerMachine::HEX_LINE_BUFFER - 1))
                .append(" Zeichen.");
        else
            fault.text = info.fault;
        break;
    case CTrainerMachine::HEX_END_OF_FILE:
        if (lines == 0)
            fault.text = "Die Datei ist leer.";
        else
            fault.text.assign("Die Datei endet nach Zeile ")
                .append(std::to_string(lines))
                .append(" ohne Ende-Datensatz (:00000001FF).");
        break;
    case CTrainerMachine::HEX_READ_ERROR:
        fault.line = unfinished ? lines : lines + 1;
        fault.text.assign("Lesefehler: ").append(SystemErrorText(info.error)).append(".");
        break;
    default: fault.text = "Keine Datei."; break;
    }
    return fault;
}

// The sentence for a file that OpenRegularFile could not open.
std::string OpenFailureText(const std::filesystem::path& path, int error)
{
    std::string text = QuotedPath(path);
    if (error == NOT_REGULAR_FILE)
        return text.append(" ist keine gewöhnliche Datei.");
    return text.append(": ").append(SystemErrorText(error)).append(".");
}

} // namespace

int CTrainerMachine::ReadHexRecord(HexRecord* record, std::FILE* file)
{
    return ReadLine(record, file, nullptr);
}

uint8_t CTrainerMachine::HexRecordChecksum(const HexRecord& record)
{
    unsigned sum = static_cast<unsigned>(record.length) + (record.address >> 8) + record.address +
                   static_cast<unsigned>(record.type);
    for (int i = 0; i < record.length && i < static_cast<int>(sizeof record.data); ++i)
        sum += record.data[i];
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

int CTrainerMachine::LoadHexRecords(std::FILE* file, HexFault* fault)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    HexRecord record;
    LineInfo info;
    // Lines are counted for the message; a line longer than the buffer arrives in several pieces.
    long lines = 0;
    bool unfinished = false; // the last piece read did not reach its line end
    for (;;)
    {
        const bool rest = unfinished;
        const int result = ReadLine(&record, file, &info);
        if (result == HEX_OK || result == HEX_MALFORMED)
        {
            if (!rest)
                ++lines;
            unfinished = !info.ended;
        }
        if (result != HEX_OK)
        {
            if (fault)
                *fault = DescribeFault(result, lines, rest, unfinished, info);
            return result;
        }
        switch (record.type)
        {
        case HEX_DATA:
            // Intel HEX's rule for 16-bit addresses: a record running past 0xFFFF goes on at 0x0000.
            for (int i = 0; i < record.length; ++i)
                m_memory[static_cast<uint16_t>(record.address + i)] = record.data[i];
            break;
        case HEX_END: return HEX_OK;
        case HEX_START_ADDRESS:
            // Of no lasting effect: the Reset that starts the processor puts PC back to 0x0000.
            PC = record.address;
            break;
        default: break;
        }
    }
}

void CTrainerMachine::LoadRomImages(const std::vector<std::filesystem::path>& searchPath)
{
    for (const RomImage& image : ROM_IMAGES)
        LoadRomImage(image.name, image.address, image.size, searchPath);
}

void CTrainerMachine::LoadRomImage(const char* name, uint16_t address, std::size_t size,
                                   const std::vector<std::filesystem::path>& searchPath)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    // The first line of each failure is the image's own; the second says what is wrong.
    std::string message = "Open ROM ";
    message.append(name).append("\n");
    // The first folder that holds the image is the one it is read from, even when that file turns out to
    // be too short: an image in the current directory is never silently replaced by a bundled one.
    const std::optional<std::filesystem::path> path = FindFirmwareFile(name, searchPath);
    if (!path)
        throw CCommandFailure(
            message.append(MESSAGE_ROM_SEARCHED).append(DescribeFirmwareDirectories(searchPath)));
    // The image goes straight into memory; one that is too short leaves what it had there.
    int error = 0;
    const CFilePtr file = OpenRegularFile(*path, "rb", &error);
    if (!file)
        throw CCommandFailure(message.append(OpenFailureText(*path, error)));
    const std::size_t read = std::fread(&m_memory[address], 1, size, file.get());
    error = errno;
    if (read == size)
    {
        for (std::size_t i = 0; i < ROM_IMAGES.size(); ++i)
            if (std::strcmp(ROM_IMAGES[i].name, name) == 0)
                m_loadedRoms[i] = {true, path->string(), size, Crc32(&m_memory[address], size)};
        return;
    }
    if (std::ferror(file.get()))
        message.append(QuotedPath(*path)).append(": ").append(SystemErrorText(error)).append(".");
    else
        message.append(QuotedPath(*path))
            .append(" ist zu kurz: ")
            .append(std::to_string(read))
            .append(" von ")
            .append(std::to_string(size))
            .append(" Bytes.");
    throw CCommandFailure(message);
}

void CTrainerMachine::LoadProgramFile(const std::string& path)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    // As for the images: the first line is the failure's own, the second names the file and the reason.
    int error = 0;
    const CFilePtr file = OpenRegularFile(path, "r", &error);
    if (!file)
    {
        std::string message = "Open ROM\n";
        throw CCommandFailure(message.append(OpenFailureText(path, error)));
    }
    HexFault fault;
    if (LoadHexRecords(file.get(), &fault) == HEX_OK)
    {
        // The program's name and checksum, of the whole file as it was read.
        CLoadedFile loaded{true, path, 0, 0};
        std::rewind(file.get());
        uint8_t buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get()))
        {
            loaded.crc32 = Crc32(buffer, n, loaded.crc32);
            loaded.size += n;
        }
        m_loadedProgram = loaded;
        return;
    }
    std::string message = "Read ROM\n";
    message.append(QuotedPath(path));
    if (fault.line > 0)
        message.append(", Zeile ").append(std::to_string(fault.line));
    throw CCommandFailure(message.append(": ").append(fault.text));
}
