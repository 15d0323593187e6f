// The symbol table and the reader of symbol files: every accepted format, skipped lines, lookups.
#include <sys/stat.h>

#include "toolchain_fixture.h"

namespace
{

TEST(SymbolFile, EachFormatGivesItsName)
{
    // A bare number is read by its place: after EQU 42 is decimal, while in "1000 main" and "main
    // 1000" the digits are hexadecimal without a mark. In "2000 beef" both words could be
    // hexadecimal, and the first is taken as the address.
    struct Case
    {
        const char* name;
        const char* line;
        const char* symbol;
        uint16_t value;
    } cases[] = {
        {"z80asm label file", "loop:\tequ $1005", "loop", 0x1005},
        {"pasmo symbol table", "print\t\tEQU 01007H", "print", 0x1007},
        {"equ in decimal", "count EQU 42", "count", 42},
        {"equals sign", "table = 0x100A", "table", 0x100A},
        {"equals without blanks", "table=#100a", "table", 0x100A},
        {"address first", "1000 main", "main", 0x1000},
        {"address first, with colon", "1000: main", "main", 0x1000},
        {"name first", "main 1000", "main", 0x1000},
        {"hexadecimal name, address first", "2000 beef", "beef", 0x2000},
        {"trailing comment", "done: equ $1010 ; the end", "done", 0x1010},
        {"carriage return", "done: equ $1010\r", "done", 0x1010},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SymbolFile file = ReadSymbolText(c.line);
        // The zero matters for the last two cases: a comment or a carriage return after the value
        // must not make the line a bad one.
        EXPECT_EQ(file.skippedLines, 0);
        EXPECT_EQ(file.symbols.Size(), 1u);
        EXPECT_EQ(file.symbols.Find(c.symbol), c.value);
    }
}

TEST(SymbolFile, BadLinesAreSkippedAndCountedTheRestUsed)
{
    const SymbolFile file = ReadSymbolText("; comment\n"
                                           "# comment\n"
                                           "\n"
                                           "main: equ $1000\n"
                                           "this is no symbol\n"
                                           "big equ 10000h\n"
                                           "9lives equ 1\n"
                                           "00000003\t\tEQU 01004H\n" // a pasmo local, passed over
                                           "1001 two\n");
    EXPECT_EQ(file.skippedLines, 3);
    EXPECT_EQ(file.firstSkippedLine, 5);
    EXPECT_EQ(file.symbols.Size(), 2u);
    EXPECT_EQ(file.symbols.Find("two"), 0x1001);
    EXPECT_NE(SkippedLinesNote("x.sym", file).find("3 Zeilen"), std::string::npos);
    EXPECT_NE(SkippedLinesNote("x.sym", file).find("Zeile 5"), std::string::npos);
}

TEST(SymbolTable, NamesAddressesAndOffsets)
{
    CSymbolTable table;
    table.Add("main", 0x1000);
    table.Add("start", 0x1000);
    table.Add("table", 0x1100);
    table.Add("Value", 0x0042);
    table.Add("value", 0x0043);
    // The pointer is dereferenced on the next line, so a null result must end the test here.
    ASSERT_NE(table.NameAt(0x1000), nullptr);
    EXPECT_EQ(*table.NameAt(0x1000), "main") << "the first name added";
    EXPECT_EQ(table.NamesAt(0x1000), (std::vector<std::string>{"main", "start"}));
    EXPECT_EQ(table.NameAt(0x1001), nullptr);
    EXPECT_EQ(table.Describe(0x1100), "table");
    EXPECT_EQ(table.Describe(0x110C), "table+C");
    // 10FF is FF past main, the largest distance described by default. The second argument of
    // Describe raises that limit, as for 1200 below.
    EXPECT_EQ(table.Describe(0x10FF), "main+FF");
    EXPECT_EQ(table.Describe(0x1200), "") << "more than FF past table";
    EXPECT_EQ(table.Describe(0x1200, 0xFFFF), "table+100");
    // 0001 lies below the lowest symbol, 0042, and an offset is described from a name at or below
    // the address.
    EXPECT_EQ(table.Describe(0x0001), "");

    EXPECT_EQ(table.Resolve("table"), 0x1100);
    EXPECT_EQ(table.Resolve("table+3"), 0x1103);
    // Offsets are hexadecimal without a prefix: 1100 + 1F is 111F.
    EXPECT_EQ(table.Resolve("table+1f"), 0x111F);
    EXPECT_EQ(table.Resolve("main-1"), 0x0FFF);
    EXPECT_EQ(table.Resolve("MAIN"), 0x1000) << "one name in any case";
    EXPECT_EQ(table.Resolve("VALUE"), std::nullopt) << "two names in any case";
    // An exact match wins before case is ignored, so "value" is found although "VALUE" is
    // ambiguous between it and "Value".
    EXPECT_EQ(table.Resolve("value"), 0x0043);
    EXPECT_EQ(table.Resolve("nowhere"), std::nullopt);
    EXPECT_EQ(table.Resolve("table+"), std::nullopt);
    EXPECT_EQ(table.Resolve("table+xyz"), std::nullopt);
    EXPECT_EQ(table.Resolve(""), std::nullopt);

    // Adding a known name moves it, so 1000 must lose "main" and "start" becomes the first name
    // there.
    table.Add("main", 0x2000);
    EXPECT_EQ(*table.NameAt(0x1000), "start") << "a name added again moves";
    EXPECT_EQ(table.Find("main"), 0x2000);
}

// Calls the reader directly, where a refusal is told by Ok() and the failure text and no program
// is involved.
TEST(SymbolFile, OnlyRegularFilesOfASaneSize)
{
    CScratch dir;
    const std::filesystem::path fifo = dir.Path() / "fifo.sym";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.sym");
    const std::filesystem::path huge = dir.Write("huge.sym", "");
    std::filesystem::resize_file(huge, 100u << 20); // sparse: nothing is written
    struct Case
    {
        const char* name;
        std::filesystem::path path;
        const char* says;
    } cases[] = {
        {"FIFO", fifo, "keine gewöhnliche Datei"},
        {"folder", dir.Path() / "folder.sym", "ist ein Ordner"},
        {"100 MiB", huge, "ist zu groß (100 MiB, höchstens 16 MiB)"},
        {"missing", dir.Path() / "missing.sym", "gibt es nicht"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SymbolFile file = ReadSymbolFile(c.path);
        EXPECT_FALSE(file.Ok());
        EXPECT_NE(file.failure.find(c.says), std::string::npos) << file.failure;
    }
}

} // namespace
