// The trainer's bus: memory map, port routing with and without the panel, and the reset key.
#include <gtest/gtest.h>

#include "machine_fixture.h"

using Call = CRecordingPanel::Call;

// StoreMemory plants a value even where the processor cannot write, so a refused write shows up as
// the old byte surviving. WriteByte must change only 1000 to 9FFF, while reads must return the
// stored byte at every listed address.
TEST(TrainerMemory, OnlyTheRamTakesProcessorWrites)
{
    struct Case
    {
        const char* name;
        uint16_t address;
        bool writable;
    };
    // The addresses sit on both sides of each RAM edge, 0FFF/1000 and 9FFF/A000, so a limit that
    // is off by one fails here.
    const Case cases[] = {
        {"monitor ROM start", 0x0000, false},
        {"monitor ROM end", 0x0FFF, false},
        {"RAM start", 0x1000, true},
        {"RAM middle", 0x5A5A, true},
        {"RAM end", 0x9FFF, true},
        {"ROM A000", 0xA000, false},
        {"ROM A000 end", 0xBFFF, false},
        {"empty range", 0xC000, false},
        {"empty range end", 0xDFFF, false},
        {"ROM E000", 0xE000, false},
        {"top of memory", 0xFFFF, false},
    };
    CVekTrainerDoc doc;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        doc.StoreMemory(c.address, 0x5A);
        // The write kind comes last, so RAM must end up holding 0xA0 + 2 = 0xA2. Elsewhere none of
        // the three kinds may disturb the 0x5A.
        for (int kind : {z80::BUS_READ, z80::BUS_FETCH, z80::BUS_WRITE})
            doc.WriteByte(c.address, static_cast<uint8_t>(0xA0 + kind), kind);
        EXPECT_EQ(doc.Memory()[c.address], c.writable ? 0xA2 : 0x5A);
        for (int kind : {z80::BUS_READ, z80::BUS_FETCH})
            EXPECT_EQ(doc.ReadByte(c.address, kind), doc.Memory()[c.address]);
    }
}

TEST(TrainerMemory, StartsCleared)
{
    CVekTrainerDoc doc;
    // ASSERT stops at the first nonzero byte; EXPECT could report a failure for each of the
    // addresses.
    for (std::size_t address = 0; address < doc.Memory().size(); ++address)
        ASSERT_EQ(doc.Memory()[address], 0) << address;
}

// Adds nothing to MachineTest but a suite name; googletest builds a new fixture for each test, so
// attached views and queued keys do not carry over.
class TrainerPorts : public MachineTest
{
};

TEST_F(TrainerPorts, ReadsWithAndWithoutThePanel)
{
    struct Case
    {
        const char* name;
        uint8_t port;
        uint8_t withPanel;
        // With no panel the data port and its mirror read 0xFF, the other listed ports 0x01.
        uint8_t withoutPanel;
        bool callsPanel;
    };
    // The panel answers data reads with 0x42, status reads with 0x05 and switch reads with 0xA6.
    const Case cases[] = {
        {"data", 0x00, 0x42, 0xFF, true},          {"data mirror", 0x02, 0x42, 0xFF, true},
        {"status", 0x01, 0x05, 0x01, true},        {"status mirror", 0x03, 0x05, 0x01, true},
        {"unmapped 04", 0x04, 0x01, 0x01, false},  {"switches", 0x0C, 0xA6, 0x01, true},
        {"user display", 0x10, 0x01, 0x01, false}, {"user display end", 0x15, 0x01, 0x01, false},
        {"serial data", 0x18, 0x01, 0x01, false},  {"serial status", 0x19, 0x01, 0x01, false},
        {"unmapped 1A", 0x1A, 0x01, 0x01, false},  {"unmapped FF", 0xFF, 0x01, 0x01, false},
    };
    // The order matters: the second pass detaches the view that the first one attached.
    for (bool attached : {true, false})
    {
        if (attached)
            AttachPanel();
        else
            doc.RemoveView(&panel);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (attached ? " with panel" : " without panel"));
            panel.ClearCalls();
            panel.QueueData({0x42});
            panel.SetSwitches(0xA6);
            EXPECT_EQ(doc.InPort(c.port), attached ? c.withPanel : c.withoutPanel);
            // A port outside the panel must not touch it at all, even when its value would be
            // right.
            EXPECT_EQ(panel.CallCount(), attached && c.callsPanel ? 1u : 0u);
            // This read follows the count check so that it cannot disturb it; ClearCalls starts
            // the next case from zero.
            panel.ReadData(); // drop the answer if the port did not take it
        }
    }
    EXPECT_TRUE(viewWnd.Posted().empty());
}

TEST_F(TrainerPorts, WritesReachTheirDevice)
{
    struct Case
    {
        const char* name;
        uint8_t port;
        // A call holds its kind, the value, the digit or -1, and the window or nullptr. The digit
        // is the port less 0x10, so port 0x13 gives 3.
        std::vector<Call> calls; // the value written is 0x3C
    };
    CWnd* wnd = &viewWnd;
    const Case cases[] = {
        {"data", 0x00, {{CRecordingPanel::WriteDataCall, 0x3C, -1, wnd}}},
        {"data mirror", 0x02, {{CRecordingPanel::WriteDataCall, 0x3C, -1, wnd}}},
        {"command", 0x01, {{CRecordingPanel::WriteCommandCall, 0x3C, -1, nullptr}}},
        {"command mirror", 0x03, {{CRecordingPanel::WriteCommandCall, 0x3C, -1, nullptr}}},
        {"LED latch", 0x0C, {{CRecordingPanel::WriteBinIOCall, 0x3C, -1, wnd}}},
        {"user digit 0", 0x10, {{CRecordingPanel::WriteUserDisplayCall, 0x3C, 0, nullptr}}},
        {"user digit 3", 0x13, {{CRecordingPanel::WriteUserDisplayCall, 0x3C, 3, nullptr}}},
        {"user digit 5", 0x15, {{CRecordingPanel::WriteUserDisplayCall, 0x3C, 5, nullptr}}},
        {"unmapped 04", 0x04, {}},
        {"unmapped 0B", 0x0B, {}},
        {"unmapped 0D", 0x0D, {}},
        {"past the user display", 0x16, {}},
        {"serial data", 0x18, {}},
        {"serial status", 0x19, {}},
        {"unmapped FF", 0xFF, {}},
    };
    AttachPanel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        panel.ClearCalls();
        doc.OutPort(c.port, 0x3C);
        // Comparing the whole list also catches a surplus call; an empty list means the write must
        // reach nothing.
        EXPECT_EQ(panel.Calls(), c.calls);
    }
    EXPECT_TRUE(viewWnd.Posted().empty());
    EXPECT_TRUE(viewWnd.Invalidations().empty());
}

TEST_F(TrainerPorts, AViewWithoutAPanelAnswersAsNoView)
{
    class CPlainView : public CView
    {
    public:
        void OnDraw(CDC*) override {}
    } plain;
    doc.AddView(&plain);
    doc.AddView(&panel); // the second view is not looked at
    EXPECT_EQ(doc.InPort(0x00), 0xFF);
    EXPECT_EQ(doc.InPort(0x01), 0x01);
    // This range takes in the data, command, LED latch and user display ports, so each kind of
    // panel write is tried.
    for (uint8_t port = 0x00; port <= 0x15; ++port)
        doc.OutPort(port, 0x99);
    EXPECT_EQ(panel.CallCount(), 0u);
    // Once the panel view is first, the bus reaches it.
    doc.RemoveView(&plain);
    EXPECT_EQ(doc.InPort(0x01), 0x05);
}

TEST_F(TrainerPorts, ResetKeyPostsResetInsteadOfItsCode)
{
    AttachPanel();
    // The 7 is the reset key's code. The ordinary 0x12 between two of them shows that a reset
    // neither swallows the next key nor works only once.
    panel.QueueData({7, 0x12, 7});
    EXPECT_EQ(doc.InPort(0x00), 0xFF);
    EXPECT_EQ(viewWnd.Posted(), std::vector<int>{ID_CONTROL_RESET});
    EXPECT_EQ(doc.InPort(0x02), 0x12);
    // Still one message: an ordinary code is returned without posting.
    EXPECT_EQ(viewWnd.Posted().size(), 1u);
    EXPECT_EQ(doc.InPort(0x02), 0xFF);
    EXPECT_EQ(viewWnd.Posted(), (std::vector<int>{ID_CONTROL_RESET, ID_CONTROL_RESET}));
    // Each code left the FIFO exactly once.
    EXPECT_EQ(panel.CallCount(), 3u);
    EXPECT_TRUE(mainWnd.Posted().empty());
}

TEST_F(TrainerPorts, ResetKeyWithoutAWindowIsSwallowed)
{
    panel.SetWnd(nullptr);
    AttachPanel();
    panel.QueueData({7});
    // The key is still taken and hidden behind 0xFF, though there is no window to post to.
    EXPECT_EQ(doc.InPort(0x00), 0xFF);
    doc.OutPort(0x00, 0x3F);
    // The earlier read is recorded too, so the write is the last call; it passes on the null
    // window.
    EXPECT_EQ(panel.Calls().back(), (Call{CRecordingPanel::WriteDataCall, 0x3F, -1, nullptr}));
}
