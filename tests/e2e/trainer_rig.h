// The whole trainer without a window: document, panel view, a fake window and the command route.
#pragma once

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/command_router.h"
#include "platform/error_report.h"
#include "platform/input.h"
#include "tests/support/fake_window.h"
#include "tests/support/poll.h"
#include "tests/support/recording_reporter.h"

// The patterns the firmware shows for the hex digits, and the user display's decoder.
inline constexpr uint8_t HEX_PATTERN[16] = {0xF3, 0x60, 0xB5, 0xF4, 0x66, 0xD6, 0xD7, 0x70,
                                            0xF7, 0xF6, 0x77, 0xC7, 0x93, 0xE5, 0x97, 0x17};
constexpr uint8_t SEG_DP = 0x08;

class CTrainerRig
{
public:
    CVekTrainerDoc doc;
    CVekTrainerView view;
    CFakeWindow wnd;
    CCmdRouter router;
    CRecordingReporter reporter;

    CTrainerRig()
    {
        view.SetWnd(&wnd);
        doc.AddView(&view);
        doc.SetMainWnd(&wnd);
        doc.SetRomDirectory(VEK_FIRMWARE_DIR);
        doc.SetProgramFile(std::string(VEK_FIRMWARE_DIR) + "/demo.hex");
        router.SetView(&view);
        router.SetErrorReporter(&reporter);
        // The layout a 600 x 400 view gets.
        view.m_userDisplay.Layout(CRect(0, 200, 150, 400));
        view.m_binIO.Layout(CRect(150, 200, 300, 400));
        view.m_keyPad.Layout(CRect(300, 200, 600, 400));
    }
    ~CTrainerRig()
    {
        if (doc.IsPowerOn())
            router.ExecuteCommand(ID_CONTROL_POWER);
        doc.RemoveView(&view);
        view.SetWnd(nullptr);
    }

    // Switches the power on and runs the Reset that power-on posts, which starts the processor.
    void PowerOn()
    {
        router.ExecuteCommand(ID_CONTROL_POWER);
        ASSERT_TRUE(doc.IsPowerOn()) << (reporter.messages.empty() ? "" : reporter.messages.back());
        wnd.DeliverPosted(router);
    }
    void PowerOff()
    {
        if (doc.IsPowerOn())
            router.ExecuteCommand(ID_CONTROL_POWER);
    }

    // Waits, delivering posted commands as the window thread would, until the condition holds; at most
    // ten seconds.
    bool WaitFor(const std::function<bool()>& condition)
    {
        return PollUntil(condition, [this] {
            wnd.DeliverPosted(router);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }

    uint8_t Digit(int i) const { return static_cast<uint8_t>(view.m_keyPad.m_digits[i].m_nSegments.load()); }
    bool DigitsShow(const uint8_t (&patterns)[8], uint8_t ignore = 0) const
    {
        for (int i = 0; i < 8; ++i)
            if ((Digit(i) & ~ignore) != (patterns[i] & ~ignore) ||
                view.m_keyPad.m_digits[i].m_bOn.load() == 0)
                return false;
        return true;
    }
    // The four address digits, decimal points aside.
    bool AddressShows(uint16_t address) const
    {
        for (int i = 0; i < 4; ++i)
            if ((Digit(i) & ~SEG_DP) != HEX_PATTERN[(address >> (12 - 4 * i)) & 0xF])
                return false;
        return true;
    }
    bool DataShows(uint8_t value) const
    {
        return (Digit(6) & ~SEG_DP) == HEX_PATTERN[value >> 4] &&
               (Digit(7) & ~SEG_DP) == HEX_PATTERN[value & 0xF];
    }

    // A mouse click on a key, the way a user makes it; the firmware then has to take the code.
    void Press(int code)
    {
        const CKey* key = nullptr;
        for (const CKey& k : g_keys)
            if (k.m_nCode == code)
                key = &k;
        ASSERT_NE(key, nullptr);
        const CPoint centre((key->left + key->right) / 2, (key->top + key->bottom) / 2);
        view.OnMouseMove(0, centre);
        view.OnLButtonDown(MK_LBUTTON, centre);
        view.OnLButtonUp(0, centre);
        ASSERT_TRUE(WaitFor([&] {
            return view.m_keyPad.ReadStatus() == 0x10 || view.m_keyPad.ReadStatus() == 0;
        })) << "the firmware did not take key "
            << code;
    }
    // The key codes of the hex keys 0 to F.
    static int HexKey(int digit)
    {
        static constexpr int codes[16] = {27, 26, 25, 24, 19, 18, 17, 16, 11, 10, 9, 8, 3, 2, 1, 0};
        return codes[digit];
    }
    void TypeHex(const std::string& digits)
    {
        for (char c : digits)
            Press(HexKey(std::stoi(std::string(1, c), nullptr, 16)));
    }
};
