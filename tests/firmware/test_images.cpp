// The assembled firmware files: image sizes, the fixed entries and the demo program's Intel HEX.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "tests/firmware/firmware_machine.h"

using namespace firmware_test;

TEST(FirmwareImages, HaveTheSizesTheEmulatorReads)
{
    // Each size has to match exactly, and the trace names the image that is too short or too long.
    const struct
    {
        const char* name;
        size_t size;
    } cases[] = {{"z80-trainer.rom", 4096}, {"term80-a000.bin", 8192}, {"term80-e000.bin", 8192}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFirmwareFile(c.name).size(), c.size);
    }
}

TEST(FirmwareImages, TerminalRomsStartWithTheirJumpTables)
{
    const std::vector<uint8_t> a000 = ReadFirmwareFile("term80-a000.bin");
    const std::vector<uint8_t> e000 = ReadFirmwareFile("term80-e000.bin");
    // The sizes are asserted, not just expected, because the checks below index into both vectors,
    // and a short or empty file would be read past its end.
    ASSERT_EQ(a000.size(), 8192u);
    ASSERT_EQ(e000.size(), 8192u);
    EXPECT_EQ(a000[0], 0xC3); // JP to the serial monitor
    EXPECT_EQ(std::string(a000.begin() + 3, a000.begin() + 7), "VT80");
    // Six three-byte jumps fill offsets 0 to 17.
    for (size_t entry = 0; entry < 6; ++entry)
    {
        SCOPED_TRACE(entry);
        EXPECT_EQ(e000[entry * 3], 0xC3);
        // The operand is stored low byte first: C3 12 E0 gives 0x12 | 0xE000 = 0xE012. The shift
        // binds tighter than the OR.
        const unsigned target = e000[entry * 3 + 1] | e000[entry * 3 + 2] << 8;
        EXPECT_GE(target, 0xE000u);
    }
}

TEST(FirmwareImages, DemoIsIntelHexForProgramRam)
{
    std::FILE* file = std::fopen(FirmwarePath("demo.hex").c_str(), "r");
    ASSERT_NE(file, nullptr);
    int dataRecords = 0;
    bool ended = false;
    HexRecord record{};
    int result;
    // A damaged record ends this loop just as the end of the file does, so the result is checked
    // afterwards to tell them apart.
    while ((result = CTrainerMachine::ReadHexRecord(&record, file)) == CTrainerMachine::HEX_OK)
    {
        ASSERT_FALSE(ended) << "lines after the end record";
        if (record.type == CTrainerMachine::HEX_END)
        {
            ended = true;
            continue;
        }
        ASSERT_EQ(record.type, CTrainerMachine::HEX_DATA);
        EXPECT_GE(record.address, 0x1000);
        // The sum is the address after the last byte, so 16 bytes at 9BF0 reach 9C00 and still
        // pass.
        EXPECT_LE(record.address + record.length, 0x9C00);
        ++dataRecords;
    }
    std::fclose(file);
    EXPECT_EQ(result, CTrainerMachine::HEX_END_OF_FILE);
    EXPECT_TRUE(ended);
    EXPECT_GT(dataRecords, 0);
}
