// The panel's devices used by the processor thread and the window thread at once (run under ThreadSanitizer).
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

#include "panel/bin_io.h"
#include "panel/keypad.h"
#include "panel/user_display.h"
#include "tests/support/recording_dc.h"

namespace
{
// Counts what it is told, from any thread.
class CCountingWindow : public CWnd
{
public:
    void InvalidateRect(const CRect*, bool) override
    {
        // Relaxed order is enough, because the total is read only after the processor thread has
        // been joined.
        m_nInvalidations.fetch_add(1, std::memory_order_relaxed);
    }
    void PostCommand(int) override { m_nCommands.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<int> m_nInvalidations{0};
    std::atomic<int> m_nCommands{0};
};
} // namespace

// This thread plays the window thread while `processor` does the port traffic. The interleaving
// differs from run to run, so the checks only state what must hold in any order.
TEST(PanelThreads, PortTrafficAgainstKeysResetsLayoutAndPainting)
{
    CKeyPad pad;
    CUserDisplay display;
    CBinIO binIO;
    CCountingWindow wnd;
    pad.Layout(CRect(300, 200, 600, 400));
    display.Layout(CRect(0, 200, 150, 400));
    binIO.Layout(CRect(150, 200, 300, 400));

    constexpr int rounds = 4000;
    std::atomic<bool> badRead{false};

    std::thread processor([&] {
        for (int i = 0; i < rounds; ++i)
        {
            // Each sixteenth round sends a clear command, after which the data write is ignored;
            // the others address one digit, so i = 5 gives 0x95.
            pad.WriteCommand(static_cast<std::uint8_t>(i % 16 == 0 ? 0xC3 : 0x90 | (i & 7)));
            pad.WriteData(static_cast<std::uint8_t>(i), &wnd);
            const std::uint8_t key = pad.ReadData();
            const std::uint8_t status = pad.ReadStatus();
            // A torn or misplaced read would show up as a code that is neither 0xFF nor below 32,
            // or as one of the two status bits that no count produces.
            if ((key != 0xFF && key >= 32) || (status & 0xC0))
                badRead = true;
            display.Write(static_cast<std::uint8_t>(i), i % 6, &wnd);
            binIO.Write(static_cast<std::uint8_t>(i), &wnd);
        }
    });

    for (int i = 0; i < rounds / 4; ++i)
    {
        // Odd passes release the key, so that the next code counts as a new press.
        pad.KeyInput(i % 2 ? KEY_CODE_NONE : i % 31, &wnd);
        if (i % 50 == 0)
            pad.ResetPanel(&wnd);
        if (i % 100 == 0)
        {
            pad.Layout(CRect(300, 200 + i % 7, 600, 400));
            display.Layout(CRect(0, 200, 150 + i % 5, 400));
            binIO.Layout(CRect(150, 200, 300 + i % 3, 400));
        }
        CRecordingDC dc;
        pad.Draw(dc);
        display.Draw(dc);
        binIO.Draw(dc);
    }
    processor.join();

    EXPECT_FALSE(badRead);
    EXPECT_GT(wnd.m_nInvalidations.load(), 0);
    // Only the upper limit is fixed, since reads from an empty FIFO make the count negative.
    EXPECT_LE(pad.m_nFifoCount, 8);
}
