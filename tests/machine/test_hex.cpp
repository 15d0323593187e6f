// The Intel HEX reader: lines and their results, the checksum, and reading odd files.
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "machine/hex_number.h"
#include "machine_fixture.h"

namespace
{

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A read-only stream over the text (fmemopen refuses an empty buffer on some systems, so use a temp file).
FilePtr StreamOf(const std::string& text)
{
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    return FilePtr(file);
}

} // namespace

TEST(HexRecordReader, LinesAndResults)
{
    struct Case
    {
        const char* name;
        std::string line;
        int result;
        int length = 0;
        uint16_t address = 0;
        int type = 0;
        std::vector<uint8_t> data = {};
    };
    const Case cases[] = {
        {"data record", ":0300300002337A1E\n", 0, 3, 0x0030, 0, {0x02, 0x33, 0x7A}},
        {"end record", ":00000001FF\n", 0, 0, 0x0000, 1},
        {"carriage return and line feed", ":0300300002337A1E\r\n", 0, 3, 0x0030, 0, {0x02, 0x33, 0x7A}},
        {"no line end", ":00000001FF", 0, 0, 0, 1},
        {"lower-case digits", ":0300300002337a1e\n", 0, 3, 0x0030, 0, {0x02, 0x33, 0x7A}},
        {"text after the checksum", ":00000001FF junk\n", 0, 0, 0, 1},
        {"blank before a field", ": 100000041BE\n", 0, 1, 0, 0, {0x41}},
        {"plus sign", ":+100000041BE\n", 0, 1, 0, 0, {0x41}},
        {"field without digits", ":zz000001FF\n", 0, 0, 0, 1},
        {"conversion stops at x", ":0x000001FF\n", 0, 0, 0, 1},
        {"negative address field", ":00-FFF000F\n", 0, 0, 0xF001, 0},
        {"wrong checksum", ":0300300002337A1F\n", -3},
        {"no colon", "0300300002337A1E\n", -3},
        {"eight characters", ":0000000\n", -3},
        {"blank line", "\n", -3},
        {"carriage return only", "\r\n", -3},
        {"data shorter than length", ":0400300002337A1E\n", -3},
        {"checksum missing", ":0300300002337A\n", -3},
        // 0x0F would be the right checksum, but one digit is no checksum field.
        {"one-digit checksum", ":0000F100F\n", -3},
        {"negative length", ":-10000000\n", -3},
        // A length of -1 puts the checksum field onto the type field; here the two agree with the sum.
        {"negative length with a matching checksum", ":-1000100\n", -3},
        {"NUL inside the line",
         std::string(":00000\0"
                     "001FF\n",
                     13),
         -3},
        {"empty file", "", -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FilePtr file = StreamOf(c.line);
        HexRecord record{};
        ASSERT_EQ(CVekTrainerDoc::ReadHexRecord(&record, file.get()), c.result);
        if (c.result != 0)
            continue;
        EXPECT_EQ(record.length, c.length);
        EXPECT_EQ(record.address, c.address);
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + record.length), c.data);
    }
}

TEST(HexRecordReader, MissingFileOrRecord)
{
    const FilePtr file = StreamOf(":00000001FF\n");
    HexRecord record{};
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(nullptr, file.get()), -4);
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(&record, nullptr), -4);
    // The file was not touched.
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(&record, file.get()), 0);
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(&record, file.get()), -2);
}

TEST(HexRecordReader, ReadErrorIsNotEndOfFile)
{
    CScratchDir dir;
    // A directory opens as a stream on Linux, and every read of it fails.
    std::FILE* raw = std::fopen(dir.Path().c_str(), "r");
    ASSERT_NE(raw, nullptr);
    const FilePtr file(raw);
    HexRecord record{};
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(&record, file.get()), -1);
}

TEST(HexRecordReader, LongLineArrivesInPieces)
{
    // A valid record padded with blanks to 1000 characters: the first 767 characters hold the record,
    // the rest comes as a second line that does not start with a colon.
    std::string line = ":0300300002337A1E";
    line.resize(1000, ' ');
    const FilePtr file = StreamOf(line + "\n:00000001FF\n");
    HexRecord record{};
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(&record, file.get()), 0);
    EXPECT_EQ(record.length, 3);
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(&record, file.get()), -3);
    EXPECT_EQ(CVekTrainerDoc::ReadHexRecord(&record, file.get()), 0);
    EXPECT_EQ(record.type, 1);
}

TEST(HexRecordChecksum, IsTheTwosComplementOfTheFieldSum)
{
    HexRecord record{};
    record.length = 3;
    record.address = 0x0030;
    record.type = 0;
    record.data[0] = 0x02, record.data[1] = 0x33, record.data[2] = 0x7A;
    EXPECT_EQ(CVekTrainerDoc::HexRecordChecksum(record), 0x1E);
    // Only the low bytes of the fields count, and a zero sum gives zero, not 0x100.
    record.length = 0;
    record.address = 0x0100;
    record.type = 0xFF;
    EXPECT_EQ(CVekTrainerDoc::HexRecordChecksum(record), 0x00);
    // The longest record: 255 bytes of 0xFF.
    record.length = 255;
    record.address = 0;
    record.type = 0;
    std::fill(record.data, record.data + 255, 0xFF);
    EXPECT_EQ(CVekTrainerDoc::HexRecordChecksum(record), static_cast<uint8_t>(-(255 + 255 * 255)));
}

TEST(HexLoader, DataWrapsPastTheTopOfMemory)
{
    CVekTrainerDoc doc;
    // Four bytes from 0xFFFE: two at the top, two at 0x0000.
    HexRecord record{};
    record.length = 4;
    record.address = 0xFFFE;
    record.type = 0;
    const uint8_t bytes[] = {0xA1, 0xA2, 0xA3, 0xA4};
    std::copy(std::begin(bytes), std::end(bytes), record.data);
    char line[64];
    std::snprintf(line, sizeof line, ":04FFFE00A1A2A3A4%02X\n:00000001FF\n",
                  CVekTrainerDoc::HexRecordChecksum(record));
    const FilePtr file = StreamOf(line);
    EXPECT_EQ(doc.LoadHexRecords(file.get()), 0);
    EXPECT_EQ(doc.Memory()[0xFFFE], 0xA1);
    EXPECT_EQ(doc.Memory()[0xFFFF], 0xA2);
    EXPECT_EQ(doc.Memory()[0x0000], 0xA3);
    EXPECT_EQ(doc.Memory()[0x0001], 0xA4);
    EXPECT_EQ(doc.Memory()[0x0002], 0x00);
}

// The loader tells which line stopped it and why; the result stays the reader's.
TEST(HexLoader, NamesTheLineThatStoppedItAndWhy)
{
    const std::string record = ":0300300002337A1E\n";
    std::string overlong = ":0300300002337A1E";
    overlong.resize(1000, ' ');
    struct Case
    {
        const char* name;
        std::string text;
        int result;
        long line; // 0: the whole file
        const char* fault;
    };
    const Case cases[] = {
        {"not a record", record + "0300300002337A1E\n", -3, 2, "Die Zeile beginnt nicht mit „:“."},
        {"blank line", "\n" + record, -3, 1, "Die Zeile ist leer."},
        {"lines counted across carriage returns", ":00000003FD\r\n:00000003FD\r\n\r\n", -3, 3,
         "Die Zeile ist leer."},
        {"shorter than any record", record + ":0000\n", -3, 2,
         "Der Datensatz ist zu kurz: 5 Zeichen statt mindestens 11."},
        {"data shorter than its length", ":0400300002337A1E\n", -3, 1,
         "Der Datensatz ist zu kurz: 17 Zeichen statt 19 für 4 Datenbytes und die Prüfsumme."},
        {"one data byte missing", ":01000000\n", -3, 1,
         "Der Datensatz ist zu kurz: 9 Zeichen statt 13 für 1 Datenbyte und die Prüfsumme."},
        {"a letter in the length", ":0G00300002337A1E\n", -3, 1,
         "Die Prüfsumme stimmt nicht: 02 gelesen, D0 berechnet. In Spalte 3 steht keine Hexziffer, "
         "sondern „G“."},
        {"negative length", ":-10000000\n", -3, 1, "Die Länge des Datensatzes ist negativ (-1)."},
        {"wrong checksum", record + ":0300300002337A1F\n", -3, 2,
         "Die Prüfsumme stimmt nicht: 1F gelesen, 1E berechnet."},
        {"a letter in the data", ":0300300002G37A1E\n", -3, 1,
         "Die Prüfsumme stimmt nicht: 1E gelesen, 51 berechnet. In Spalte 12 steht keine Hexziffer, "
         "sondern „G“."},
        {"a blank in the data", ":030030000233 A1E\n", -3, 1,
         "Die Prüfsumme stimmt nicht: 1E gelesen, 8E berechnet. In Spalte 14 steht keine Hexziffer, "
         "sondern ein Leerzeichen."},
        {"a control character in the data",
         ":030030000233\x01"
         "A1E\n",
         -3, 1,
         "Die Prüfsumme stimmt nicht: 1E gelesen, 98 berechnet. In Spalte 14 steht keine Hexziffer, "
         "sondern das Byte 01."},
        {"line longer than the buffer", record + overlong + "\n", -3, 2,
         "Die Zeile ist länger als 767 Zeichen."},
        // The NUL ends the line for the reader, not for the count.
        {"NUL after a record", std::string(":0300300002337A1E\0xx\n", 21) + "x\n", -3, 2,
         "Die Zeile beginnt nicht mit „:“."},
        {"no end record", record + record, -2, 0,
         "Die Datei endet nach Zeile 2 ohne Ende-Datensatz (:00000001FF)."},
        {"no end record, last line without line end", ":0300300002337A1E", -2, 0,
         "Die Datei endet nach Zeile 1 ohne Ende-Datensatz (:00000001FF)."},
        {"empty file", "", -2, 0, "Die Datei ist leer."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVekTrainerDoc doc;
        const FilePtr file = StreamOf(c.text);
        HexFault fault;
        EXPECT_EQ(doc.LoadHexRecords(file.get(), &fault), c.result);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_EQ(fault.text, c.fault);
    }

    // A read that fails: a directory opened as a stream.
    CScratchDir dir;
    const FilePtr folder(std::fopen(dir.Path().c_str(), "r"));
    ASSERT_NE(folder, nullptr);
    CVekTrainerDoc doc;
    HexFault fault;
    EXPECT_EQ(doc.LoadHexRecords(folder.get(), &fault), -1);
    EXPECT_EQ(fault.line, 1);
    EXPECT_EQ(fault.text, "Lesefehler: Das ist ein Verzeichnis.");
}

// The one reader of hexadecimal numbers that options, the debugger's fields and the loader share.
TEST(HexNumber, DigitsPrefixLimitsAndWhatIsRefused)
{
    struct Case
    {
        const char* text;
        uint32_t max;
        int digits;
        bool prefix;
        std::optional<uint32_t> value;
    } cases[] = {
        {"ffff", 0xFFFF, 8, true, 0xFFFF},
        {"0x1A2b", 0xFFFF, 8, true, 0x1A2B},
        {"10000", 0xFFFF, 8, true, std::nullopt},
        {"0x", 0xFFFF, 8, true, std::nullopt},
        {"", 0xFFFF, 8, true, std::nullopt},
        {" 12", 0xFFFF, 8, true, std::nullopt},
        {"-1", 0xFFFF, 8, true, std::nullopt},
        {"12g", 0xFFFF, 8, true, std::nullopt},
        {"0012", 0xFFFF, 4, false, 0x12},
        {"00012", 0xFFFF, 4, false, std::nullopt},
        {"0x12", 0xFFFF, 4, false, std::nullopt},
        {"FFFFFFFF", UINT32_MAX, 8, true, 0xFFFFFFFFu},
        {"100000000", UINT32_MAX, 8, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHexNumber(c.text, c.max, c.digits, c.prefix), c.value) << '"' << c.text << '"';
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('G'), -1);
}
