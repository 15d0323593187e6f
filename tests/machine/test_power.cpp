// Power on and off, the processor thread's life, the Reset command and the panel's attachment.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

#include "machine_fixture.h"

namespace
{

// Counts its starts in RAM at 0x2000, shows the count on user display digit 0 and halts.
const std::vector<uint8_t> START_COUNTER = {
    0x3A, 0x00, 0x20, //  LD A,(2000h)
    0x3C,             //  INC A
    0x32, 0x00, 0x20, //  LD (2000h),A
    0xD3, 0x10,       //  OUT (10h),A
    0x76,             //  HALT
};

const std::vector<uint8_t> ENDLESS_LOOP = {
    0x18, 0xFE, //  JR $
};

// Block copies of 65536 bytes, one after another.
const std::vector<uint8_t> LONG_BLOCK_COPIES = {
    0x01, 0x00, 0x00, //  LD BC,0
    0x11, 0x00, 0x20, //  LD DE,2000h
    0x21, 0x00, 0x30, //  LD HL,3000h
    0xED, 0xB0,       //  LDIR
    0x18, 0xF3,       //  JR 0000h
};

// Reads the controller's status and data ports and writes its data and command ports without end.
const std::vector<uint8_t> CONTROLLER_HAMMER = {
    0xDB, 0x01, //  IN A,(01h)
    0xDB, 0x00, //  IN A,(00h)
    0xD3, 0x00, //  OUT (00h),A
    0x3E, 0x90, //  LD A,90h
    0xD3, 0x01, //  OUT (01h),A
    0x18, 0xF4, //  JR 0000h
};

} // namespace

class TrainerPower : public MachineTest
{
protected:
    // What the processor shows while its thread is parked for a moment; it then runs on.
    struct Parked
    {
        uint16_t pc;
        uint64_t tStates;
    };
    Parked Look()
    {
        return doc.WithProcessorParked([](auto& parked) {
            return Parked{parked.Machine().PC, parked.Machine().TStates};
        });
    }

    int threadsBefore = CThread::GetRunningCount();
};

TEST_F(TrainerPower, OnOffOnReloadsAndKeepsOneThread)
{
    WriteFirmware(START_COUNTER);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore + 1);
    ASSERT_TRUE(WaitFor([&] { return panel.UserDisplayValues(0) == std::vector<int>{1}; }));
    CCmdUI power = router.UpdateCommand(ID_CONTROL_POWER);
    EXPECT_TRUE(power.m_bEnabled);
    EXPECT_EQ(power.m_nCheck, 1);
    EXPECT_TRUE(router.UpdateCommand(ID_CONTROL_RESET).m_bEnabled);
    // The processor yields to the window: its thread runs at a lower priority (a higher nice value),
    // unless the window thread runs at the lowest already.
    errno = 0;
    const int processorNice =
        ::getpriority(PRIO_PROCESS, static_cast<id_t>(doc.GetProcessorHost().Thread()->GetNativeId()));
    ASSERT_EQ(errno, 0);
    const int windowNice = ::getpriority(PRIO_PROCESS, 0);
    if (windowNice < 19)
    {
        EXPECT_GT(processorNice, windowNice);
    }

    ASSERT_TRUE(Power());
    EXPECT_FALSE(doc.IsPowerOn());
    // Power off takes back its request to stop: a caller that runs the processor next finds it free.
    EXPECT_FALSE(doc.StopRequested());
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
    power = router.UpdateCommand(ID_CONTROL_POWER);
    EXPECT_TRUE(power.m_bEnabled);
    EXPECT_EQ(power.m_nCheck, 0);
    EXPECT_FALSE(router.UpdateCommand(ID_CONTROL_RESET).m_bEnabled);

    // The second power-on loads the images over the memory; RAM that no record covers keeps its content.
    doc.StoreMemory(0x0000, 0x00);
    ASSERT_TRUE(PowerOnAndStart());
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore + 1);
    EXPECT_TRUE(WaitFor([&] { return panel.UserDisplayValues(0) == std::vector<int>{1, 2}; }));
    ASSERT_TRUE(Power());
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
}

TEST_F(TrainerPower, PowerOffEndsTheThreadWhereverItIs)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> monitor;
        bool started;
        std::function<bool(const Parked&)> reached; // the state the thread is in when the power goes
    };
    const Case cases[] = {
        {"created and never started", ENDLESS_LOOP, false, {}},
        {"running a loop", ENDLESS_LOOP, true,
         [](const Parked& p) { return p.pc == 0x0000 && p.tStates > 0; }},
        {"waiting in HALT", START_COUNTER, true, [](const Parked& p) { return p.pc == 0x0009; }},
        // A copy is one instruction to a parked look; the thread spends nearly all its time inside one.
        {"inside 65536-byte block copies", LONG_BLOCK_COPIES, true,
         [](const Parked& p) { return p.tStates > 0; }},
    };
    AttachPanel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFirmware(c.monitor);
        panel.ClearCalls();
        ASSERT_TRUE(Power());
        ASSERT_TRUE(doc.IsPowerOn());
        if (c.started)
        {
            ASSERT_EQ(Deliver(), 1);
            ASSERT_TRUE(WaitFor([&] { return c.reached(Look()); }));
        }
        ASSERT_TRUE(Power());
        EXPECT_FALSE(doc.IsPowerOn());
        EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
        // A Reset still queued from the power-on finds the power off and is dropped.
        EXPECT_EQ(Deliver(), 0);
    }
}

TEST_F(TrainerPower, AnySequenceOfPowerCommandsLeavesAtMostOneThread)
{
    WriteFirmware(ENDLESS_LOOP);
    AttachPanel();
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(Power());
        EXPECT_EQ(CThread::GetRunningCount(), threadsBefore + (doc.IsPowerOn() ? 1 : 0));
        if (i % 3 == 0)
            Deliver();
    }
    EXPECT_FALSE(doc.IsPowerOn());
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
}

TEST_F(TrainerPower, ResetWhileHaltedRestartsAtZero)
{
    WriteFirmware(START_COUNTER);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return panel.UserDisplayValues(0) == std::vector<int>{1}; }));
    // Parked out of its HALT wait, the processor points at the HALT that it will wait in again.
    EXPECT_EQ(doc.WithProcessorParked([](auto& parked) { return parked.Machine().PC; }), 0x0009);

    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
    ASSERT_TRUE(WaitFor([&] { return panel.UserDisplayValues(0) == std::vector<int>{1, 2}; }));
    doc.WithProcessorParked([](auto& parked) {
        EXPECT_EQ(parked.Machine().Memory()[0x2000], 2);
        EXPECT_EQ(parked.Machine().IM, 0);
        EXPECT_EQ(parked.Machine().IFF, 0);
    });

    // Power-on darkened the panel, and each Reset reset it, before the processor ran again.
    std::vector<CRecordingPanel::Kind> kinds;
    for (const CRecordingPanel::Call& call : panel.Calls())
        kinds.push_back(call.kind);
    EXPECT_EQ(kinds, (std::vector<CRecordingPanel::Kind>{
                         CRecordingPanel::DarkenPanelCall, CRecordingPanel::ResetPanelCall,
                         CRecordingPanel::WriteUserDisplayCall, CRecordingPanel::ResetPanelCall,
                         CRecordingPanel::WriteUserDisplayCall}));
}

TEST_F(TrainerPower, ThePanelIsResetWhileTheProcessorIsParked)
{
    WriteFirmware(CONTROLLER_HAMMER);
    AttachPanel();
    // From the window thread the processor may be touched only while it is parked (or the power is off).
    int countAtPanelReset = -1;
    panel.onCall = [&](CRecordingPanel::Kind kind) {
        if (kind != CRecordingPanel::ResetPanelCall || !doc.IsPowerOn())
            return;
        countAtPanelReset = doc.MayTouchProcessor() ? 1 : 0;
    };
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return panel.CallCount() > 100; }));
    countAtPanelReset = -1;
    ASSERT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
    EXPECT_GT(countAtPanelReset, 0);
    ASSERT_TRUE(Power());
}

TEST_F(TrainerPower, ResetWhileOffDoesNothing)
{
    AttachPanel();
    doc.PC = 0x1234;
    EXPECT_FALSE(router.ExecuteCommand(ID_CONTROL_RESET));
    viewWnd.PostCommand(ID_CONTROL_RESET);
    EXPECT_EQ(Deliver(), 0);
    doc.OnControlReset();
    EXPECT_EQ(doc.PC, 0x1234);
    EXPECT_EQ(panel.CallCount(), 0u);
    EXPECT_FALSE(doc.IsPowerOn());
}

TEST_F(TrainerPower, PowerOnPostsResetToTheViewWithoutAMainWindow)
{
    WriteFirmware(ENDLESS_LOOP);
    AttachPanel();
    doc.SetMainWnd(nullptr);
    ASSERT_TRUE(Power());
    EXPECT_TRUE(mainWnd.Posted().empty());
    EXPECT_EQ(viewWnd.Posted(), std::vector<int>{ID_CONTROL_RESET});
}

TEST_F(TrainerPower, DetachedViewIsNeverTouchedAgain)
{
    WriteFirmware(CONTROLLER_HAMMER);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return panel.CallCount() > 1000; }));
    router.SetView(nullptr);
    panel.RemoveFromDocument();
    const std::size_t calls = panel.CallCount();
    // The processor runs on through many more rounds of its loop, none of which reaches the view.
    const uint64_t detachedAt = Look().tStates;
    ASSERT_TRUE(WaitFor([&] { return Look().tStates > detachedAt + 100000; }));
    EXPECT_EQ(panel.CallCount(), calls);
    EXPECT_TRUE(doc.IsPowerOn());
    // The processor goes on without a panel, and Reset still works.
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
    EXPECT_EQ(panel.CallCount(), calls);
}

TEST_F(TrainerPower, DestroyingAPoweredDocumentEndsItsThread)
{
    WriteFirmware(CONTROLLER_HAMMER);
    auto powered = std::make_unique<CVekTrainerDoc>();
    powered->SetRomDirectory(dir.Path());
    powered->SetProgramFile((dir.Path() / "program.hex").string());
    powered->SetMainWnd(&mainWnd);
    powered->AddView(&panel);
    router.SetDocument(powered.get());
    ASSERT_TRUE(router.ExecuteCommand(ID_CONTROL_POWER));
    ASSERT_EQ(mainWnd.DeliverPosted(router), 1);
    ASSERT_TRUE(WaitFor([&] { return panel.CallCount() > 100; }));
    router.SetDocument(nullptr);
    powered.reset();
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
    EXPECT_EQ(panel.GetDocument(), nullptr);
}

TEST_F(TrainerPower, ClosingTheDocumentPowersOffBeforeTheViewsGo)
{
    WriteFirmware(CONTROLLER_HAMMER);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    doc.OnCloseDocument();
    EXPECT_FALSE(doc.IsPowerOn());
    EXPECT_EQ(doc.GetViewCount(), 0u);
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
}

// A panel whose device operations hold a lock, as the keypad's controller does, and that checks that a
// panel reset never finds the processor inside one of them.
class CLockingPanel : public CView, public CTrainerPanel
{
    template <class F> auto Locked(F f)
    {
        std::lock_guard guard(m_lock);
        ++m_nInside;
        auto result = f();
        // Stay a little while, so that suspension requests arrive while the lock is held.
        for (int spin = 0; spin < 20; ++spin)
            m_nSpins.fetch_add(1, std::memory_order_relaxed);
        --m_nInside;
        ++m_nOperations;
        return result;
    }

    std::mutex m_lock;
    unsigned m_nReads = 0; // under m_lock
    std::atomic<unsigned> m_nSpins{0};

public:
    ~CLockingPanel() override { RemoveFromDocument(); }
    void OnDraw(CDC*) override {}

    uint8_t ReadData() override
    {
        return Locked([this] { return static_cast<uint8_t>(++m_nReads % 64 == 0 ? 7 : 0xFF); });
    }
    uint8_t ReadStatus() override
    {
        return Locked([] { return uint8_t{0}; });
    }
    void WriteData(uint8_t, CWnd*) override
    {
        Locked([] { return 0; });
    }
    void WriteCommand(uint8_t) override
    {
        Locked([] { return 0; });
    }
    void WriteBinIO(uint8_t, CWnd*) override {}
    void WriteUserDisplay(int, uint8_t) override {}
    CWnd* PanelWnd() const override { return GetWnd(); }
    uint8_t ReadBinIO() override { return 0; }
    void DarkenPanel() override {}
    void SavePanelState(CPanelState&) const override {}
    void RestorePanelState(const CPanelState&) override {}
    void ResetPanel() override
    {
        // The processor is parked: no device operation is under way and the lock is free.
        if (m_nInside.load() != 0 || !m_lock.try_lock())
            ++m_nViolations;
        else
            m_lock.unlock();
        ++m_nResets;
    }

    std::atomic<uint64_t> m_nOperations{0};
    std::atomic<int> m_nInside{0};
    std::atomic<int> m_nViolations{0};
    std::atomic<int> m_nResets{0};
};

TEST_F(TrainerPower, ResetStormWhileTheControllerIsHammered)
{
    CLockingPanel locking;
    locking.SetWnd(&viewWnd);
    WriteFirmware(CONTROLLER_HAMMER);
    doc.AddView(&locking);
    router.SetView(&locking);
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return locking.m_nOperations.load() > 1000; }));

    // Resets from the menu, and those that the reset key's code posts from the processor thread.
    int resets = 1;
    uint64_t lastOperations = locking.m_nOperations.load();
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
        resets += 1 + Deliver();
        if (i % 100 == 99)
        {
            // The processor keeps running between the resets.
            ASSERT_TRUE(WaitFor([&] { return locking.m_nOperations.load() > lastOperations; }));
            lastOperations = locking.m_nOperations.load();
        }
    }
    EXPECT_EQ(locking.m_nViolations.load(), 0);
    EXPECT_EQ(locking.m_nResets.load(), resets);
    EXPECT_GT(viewWnd.PostedTotal(), 0u);
    ASSERT_TRUE(Power());
    EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
}
