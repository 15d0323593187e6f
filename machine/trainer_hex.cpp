// Loading the trainer's memory at power-on: the three ROM images and the Intel HEX program file.
#include <cstring>
#include <string_view>

#include "machine/firmware_dirs.h"
#include "machine/trainer_doc.h"
#include "platform/error_report.h"
#include "platform/regular_file.h"

namespace
{

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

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
        const int digit = HexDigit(field[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

} // namespace

int CVekTrainerDoc::ReadHexRecord(HexRecord* record, std::FILE* file)
{
    if (!record || !file)
        return HEX_NO_INPUT;
    char buffer[HEX_LINE_BUFFER];
    if (!std::fgets(buffer, sizeof buffer, file))
        return std::feof(file) ? HEX_END_OF_FILE : HEX_READ_ERROR;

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
        return HEX_MALFORMED;

    record->length = HexField(line, 1, 2);
    record->address = static_cast<uint16_t>(HexField(line, 3, 4));
    record->type = HexField(line, 7, 2);
    // The data bytes and the checksum must be there; a negative length is no length at all.
    if (record->length < 0 || line.size() < 11 + 2 * static_cast<std::size_t>(record->length))
        return HEX_MALFORMED;
    for (int i = 0; i < record->length; ++i)
        record->data[i] = static_cast<uint8_t>(HexField(line, 9 + 2 * static_cast<std::size_t>(i), 2));
    record->checksum =
        static_cast<uint8_t>(HexField(line, 9 + 2 * static_cast<std::size_t>(record->length), 2));
    return record->checksum == HexRecordChecksum(*record) ? HEX_OK : HEX_MALFORMED;
}

uint8_t CVekTrainerDoc::HexRecordChecksum(const HexRecord& record)
{
    unsigned sum = static_cast<unsigned>(record.length) + (record.address >> 8) + record.address +
                   static_cast<unsigned>(record.type);
    for (int i = 0; i < record.length && i < static_cast<int>(sizeof record.data); ++i)
        sum += record.data[i];
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

int CVekTrainerDoc::LoadHexRecords(std::FILE* file)
{
    HexRecord record;
    int result;
    while ((result = ReadHexRecord(&record, file)) == HEX_OK)
    {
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
    return result;
}

void CVekTrainerDoc::LoadRomImage(const char* name, uint16_t address, std::size_t size)
{
    // The first folder that holds the image is the one it is read from, even when that file turns out to
    // be too short: an image in the current directory is never silently replaced by a bundled one.
    const std::optional<std::filesystem::path> path = FindFirmwareFile(name, m_romSearchPath);
    if (!path)
        throw CCommandFailure(std::string("Open ROM ") + name + "\n" + MESSAGE_ROM_SEARCHED +
                              DescribeFirmwareDirectories(m_romSearchPath));
    // The image goes straight into memory; one that is too short leaves what it had there.
    const CFilePtr file = OpenRegularFile(*path, "rb");
    if (!file || std::fread(&m_memory[address], 1, size, file.get()) != size)
        throw CCommandFailure(std::string("Open ROM ") + name);
}

void CVekTrainerDoc::LoadProgram()
{
    const CFilePtr file = OpenRegularFile(m_programFile, "r");
    if (!file)
        throw CCommandFailure("Open ROM");
    if (LoadHexRecords(file.get()) != HEX_OK)
        throw CCommandFailure("Read ROM");
}
