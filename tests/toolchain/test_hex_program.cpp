// Intel HEX programs: the image with its gaps, faults by line, the symbol file beside it, files refused.
#include <sys/stat.h>

#include "toolchain_fixture.h"

namespace
{

using Range = CProgramImage::Range;

// The records are out of address order, 2000 before 1000, yet the ranges come out ascending. The
// start is 0000, the lowest address filled, although the start address record names 1000.
TEST(HexProgram, RecordsFillTheirAddressesOnlyAndTheLowestIsTheStart)
{
    CScratch dir;
    const auto path = dir.Write("p.hex", ":022000000602D6\r\n"
                                         ":03100000AF3E05FB\r\n"
                                         ":0400000300001000E9\r\n" // start address: passed over
                                         ":020000040000FA\r\n"     // segment: passed over
                                         ":02FFFF00112BC4\r\n"     // runs past FFFF on at 0000
                                         ":00000001FF\r\n"
                                         "after the end\n");
    const CProgram program = LoadProgramFile(path);
    ASSERT_TRUE(program.Ok()) << program.failure;
    EXPECT_FALSE(program.assembled);
    EXPECT_EQ(program.start, 0x0000);
    // The last data record puts 11 at FFFF and wraps round to put 2B at 0000. These two stay
    // separate ranges, as ranges do not join across the wrap.
    EXPECT_EQ(program.image.Ranges(),
              (std::vector<Range>{{0x0000, 0x0000}, {0x1000, 0x1002}, {0x2000, 0x2001}, {0xFFFF, 0xFFFF}}));
    EXPECT_EQ(program.image.Bytes({0x1000, 0x1002}), (std::vector<uint8_t>{0xAF, 0x3E, 0x05}));
    EXPECT_EQ(program.image.At(0xFFFF), 0x11);
    EXPECT_EQ(program.image.At(0x0000), 0x2B);
    EXPECT_EQ(program.image.ByteCount(), 7u);
    EXPECT_TRUE(program.labels.Empty());
}

TEST(HexProgram, FaultsNameTheLineAndLoadNothing)
{
    // Columns and lengths count from 1 and include the colon, which makes the G in ":0310000G"
    // column 9. A record of 5 data bytes needs 1 + 2 * (1 + 2 + 1 + 5 + 1) = 21 characters, and
    // the one here has 17. The case without a colon has a valid first line, whose bytes must not
    // remain in the image either.
    struct Case
    {
        const char* name;
        const char* text;
        const char* says;
    } cases[] = {
        {"checksum", ":03100000AF3E0500\n:00000001FF\n",
         "Zeile 1: Die Prüfsumme stimmt nicht: 00 gelesen, FB berechnet."},
        {"no colon", ":03100000AF3E05FB\n03100000AF3E05FB\n", "Zeile 2: Die Zeile beginnt nicht mit „:“."},
        {"not a digit", ":0310000GAF3E05FB\n", "Zeile 1: In Spalte 9 steht keine Hexziffer."},
        {"too short", ":0310000", "Zeile 1: Der Datensatz ist zu kurz"},
        {"short of its data", ":05100000AF3E05FB\n",
         "Zeile 1: Der Datensatz ist zu kurz: 17 Zeichen statt 21"},
        {"empty line", ":03100000AF3E05FB\n\n:00000001FF\n", "Zeile 2: Die Zeile ist leer."},
        {"no end record", ":03100000AF3E05FB\n", "endet nach Zeile 1 ohne Ende-Datensatz"},
        {"empty file", "", "Die Datei ist leer."},
        {"no bytes", ":00000001FF\n", "enthält kein einziges Byte"},
    };
    CScratch dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same bad.hex, so the file name expected in the message stays
        // the same.
        const CProgram program = LoadProgramFile(dir.Write("bad.hex", c.text));
        EXPECT_EQ(program.status, ProgramStatus::BadFile);
        EXPECT_NE(program.failure.find(c.says), std::string::npos) << program.failure;
        EXPECT_NE(program.failure.find("bad.hex"), std::string::npos) << program.failure;
        EXPECT_TRUE(program.image.Empty());
    }
}

// Both symbol files are present at first, then the preferred one is removed, so the order of
// choice and the second choice are both seen.
TEST(HexProgram, TheSymbolFileBesideIsReadWithItsBadLinesCounted)
{
    CScratch dir;
    const auto hex = dir.Write("prog.hex", ":03100000AF3E05FB\n:00000001FF\n");
    // Checked before either symbol file is written: no file beside the program is an ordinary
    // result, not a failure.
    EXPECT_EQ(SymbolFileBeside(hex), std::nullopt);
    dir.Write("prog.lbl", "1000 main\n1002 five\n");
    dir.Write("prog.sym", "main: equ $1000\nfive: equ $1002\nbroken line here\n");
    EXPECT_EQ(SymbolFileBeside(hex), dir.Path() / "prog.sym") << ".sym before .lbl";
    const CProgram program = LoadProgramFile(hex);
    ASSERT_TRUE(program.Ok()) << program.failure;
    EXPECT_EQ(program.symbolFile, dir.Path() / "prog.sym");
    EXPECT_EQ(program.labels.Find("five"), 0x1002);
    // A bad line in the symbol file ends up in the note; the program still loads and the good
    // lines still give their labels.
    EXPECT_NE(program.note.find("Zeile 3 ist kein Symbol"), std::string::npos) << program.note;

    std::filesystem::remove(dir.Path() / "prog.sym");
    EXPECT_EQ(SymbolFileBeside(hex), dir.Path() / "prog.lbl");
    EXPECT_EQ(LoadProgramFile(hex).labels.Find("main"), 0x1000);
}

// Opening a FIFO for reading waits until a writer comes, and none does here, so a loader that
// opened the path before checking its type would hang this test.
TEST(HexProgram, FifosFoldersAndHugeFilesAreRefused)
{
    CScratch dir;
    const std::filesystem::path fifo = dir.Path() / "fifo.hex";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path fifoSource = dir.Path() / "fifo.asm";
    ASSERT_EQ(::mkfifo(fifoSource.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.hex");
    std::filesystem::create_directory(dir.Path() / "folder.asm");
    const auto huge = dir.Write("huge.hex", "");
    // 100u << 20 is 104,857,600 bytes, the 100 MiB of the expected message.
    std::filesystem::resize_file(huge, 100u << 20);
    const auto hugeSource = dir.Write("huge.asm", "");
    std::filesystem::resize_file(hugeSource, 100u << 20);
    // HEX and source names are paired for each fault, since both kinds of file must be refused
    // with the same words.
    struct Case
    {
        std::filesystem::path path;
        const char* says;
    } cases[] = {
        {fifo, "ist keine gewöhnliche Datei."},
        {fifoSource, "ist keine gewöhnliche Datei."},
        {dir.Path() / "folder.hex", "ist ein Ordner, keine Datei."},
        {dir.Path() / "folder.asm", "ist ein Ordner, keine Datei."},
        {huge, "ist zu groß (100 MiB, höchstens 16 MiB)."},
        {hugeSource, "ist zu groß (100 MiB, höchstens 16 MiB)."},
        {dir.Path() / "missing.hex", "gibt es nicht."},
        {dir.Path() / "missing.z80", "gibt es nicht."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.filename().string());
        const CProgram program = LoadProgramFile(c.path);
        EXPECT_EQ(program.status, ProgramStatus::BadFile);
        EXPECT_NE(program.failure.find(c.says), std::string::npos) << program.failure;
    }
}

// None of these files exist, so the answer has to come from the name alone. Case does not matter,
// just the last extension counts ("d.asm.hex" is no source), and "asm" without a dot has none.
TEST(HexProgram, SourcesAreKnownByTheirExtension)
{
    for (const char* name : {"a.asm", "b.Z80", "c.s", "d.ASM"})
        EXPECT_TRUE(IsSourceFile(name)) << name;
    for (const char* name : {"a.hex", "b.ihx", "asm", "c.sym", "d.asm.hex"})
        EXPECT_FALSE(IsSourceFile(name)) << name;
}

} // namespace
