// Test doubles for the trainer machine: a scratch directory with ROM images, a panel view that records the
// bus's device calls, an error reporter that keeps the texts, and a fixture that wires them to a document.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "machine/trainer_panel.h"
#include "platform/command_router.h"
#include "platform/error_report.h"
#include "platform/view.h"
#include "tests/support/fake_window.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/wait_for.h"

// A directory of its own under the system's temporary directory, removed with everything in it.
class CScratchDir
{
public:
    CScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vek-machine-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~CScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    void Write(const std::string& name, const std::string& content) const
    {
        std::filesystem::remove_all(m_path / name);
        std::ofstream out(m_path / name, std::ios::binary);
        out << content;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // An image of `size` bytes: `code` at its start, the rest filled with `fill`.
    void WriteImage(const std::string& name, std::size_t size, uint8_t fill,
                    const std::vector<uint8_t>& code = {}) const
    {
        std::vector<uint8_t> bytes(size, fill);
        std::copy(code.begin(), code.begin() + std::min(code.size(), size), bytes.begin());
        Write(name, bytes);
    }

private:
    std::filesystem::path m_path;
};

// The front panel as the bus sees it, recording every device call. Safe to call from the processor thread.
class CRecordingPanel : public CView, public CTrainerPanel
{
public:
    enum Kind
    {
        ReadDataCall,
        ReadStatusCall,
        WriteDataCall,
        WriteCommandCall,
        WriteBinIOCall,
        WriteUserDisplayCall,
        ResetPanelCall,
        DarkenPanelCall,
        ReadBinIOCall,
    };
    struct Call
    {
        Kind kind;
        int value; // the byte written, or the byte answered by a read
        int digit; // user display digit, else -1
        CWnd* wnd; // the window handed over, else nullptr

        bool operator==(const Call&) const = default;
    };

    ~CRecordingPanel() override { RemoveFromDocument(); }

    void OnDraw(CDC*) override {}

    uint8_t ReadData() override
    {
        uint8_t value = 0xFF;
        {
            std::lock_guard lock(m_mutex);
            if (!m_dataAnswers.empty())
            {
                value = m_dataAnswers.front();
                m_dataAnswers.pop_front();
            }
        }
        Record({ReadDataCall, value, -1, nullptr});
        return value;
    }
    uint8_t ReadStatus() override
    {
        uint8_t value;
        {
            std::lock_guard lock(m_mutex);
            value = m_status;
        }
        Record({ReadStatusCall, value, -1, nullptr});
        return value;
    }
    void WriteData(uint8_t value, CWnd* wnd) override { Record({WriteDataCall, value, -1, wnd}); }
    void WriteCommand(uint8_t value) override { Record({WriteCommandCall, value, -1, nullptr}); }
    void WriteBinIO(uint8_t value, CWnd* wnd) override { Record({WriteBinIOCall, value, -1, wnd}); }
    void WriteUserDisplay(int digit, uint8_t value) override
    {
        Record({WriteUserDisplayCall, value, digit, nullptr});
    }
    void ResetPanel() override { Record({ResetPanelCall, 0, -1, nullptr}); }
    CWnd* PanelWnd() const override { return GetWnd(); }
    uint8_t ReadBinIO() override
    {
        uint8_t value = 0;
        {
            std::lock_guard lock(m_mutex);
            value = m_switches;
        }
        Record({ReadBinIOCall, value, -1, nullptr});
        return value;
    }
    void DarkenPanel() override { Record({DarkenPanelCall, 0, -1, nullptr}); }
    // The recording panel keeps no device state of its own.
    void SavePanelState(CPanelState&) const override {}
    void RestorePanelState(const CPanelState&) override {}
    void SetSwitches(uint8_t switches)
    {
        std::lock_guard lock(m_mutex);
        m_switches = switches;
    }

    void QueueData(std::initializer_list<uint8_t> answers)
    {
        std::lock_guard lock(m_mutex);
        m_dataAnswers.insert(m_dataAnswers.end(), answers);
    }
    void SetStatus(uint8_t status)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    std::vector<Call> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::size_t CallCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls.size();
    }
    void ClearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // The values written to one user display digit, in order.
    std::vector<int> UserDisplayValues(int digit) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> values;
        for (const Call& call : m_calls)
            if (call.kind == WriteUserDisplayCall && call.digit == digit)
                values.push_back(call.value);
        return values;
    }

    // Runs at the end of every device call, on the calling thread and outside the panel's lock. Set it
    // before the processor thread runs.
    std::function<void(Kind)> onCall;

private:
    void Record(const Call& call)
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
        }
        if (onCall)
            onCall(call.kind);
    }

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::deque<uint8_t> m_dataAnswers;
    uint8_t m_status = 0x05;
    uint8_t m_switches = 0x00;
};

// Image sizes, fill bytes of the default images, and a program file that loads nothing.
constexpr std::size_t MONITOR_SIZE = 4096;
constexpr std::size_t TERMINAL_SIZE = 8192;
constexpr uint8_t MONITOR_FILL = 0x11;
constexpr uint8_t TERMINAL_A000_FILL = 0x22;
constexpr uint8_t TERMINAL_E000_FILL = 0x33;
inline const std::string END_ONLY_PROGRAM = ":00000001FF\n";

// A document with its panel view, a fake main window and the command route of the window thread. The
// ROM images and the program file live in a scratch directory.
class MachineTest : public ::testing::Test
{
protected:
    MachineTest()
    {
        doc.SetRomDirectory(dir.Path());
        doc.SetProgramFile((dir.Path() / "program.hex").string());
        doc.SetMainWnd(&mainWnd);
        panel.SetWnd(&viewWnd);
        router.SetDocument(&doc);
        router.SetErrorReporter(&reporter);
    }

    // Writes the three images (monitor with `monitor` at 0x0000) and the program file.
    void WriteFirmware(const std::vector<uint8_t>& monitor = {},
                       const std::string& program = END_ONLY_PROGRAM)
    {
        dir.WriteImage("z80-trainer.rom", MONITOR_SIZE, MONITOR_FILL, monitor);
        dir.WriteImage("term80-a000.bin", TERMINAL_SIZE, TERMINAL_A000_FILL);
        dir.WriteImage("term80-e000.bin", TERMINAL_SIZE, TERMINAL_E000_FILL);
        dir.Write("program.hex", program);
    }

    void AttachPanel()
    {
        doc.AddView(&panel);
        router.SetView(&panel);
    }

    // The Power command as the menu gives it.
    bool Power() { return router.ExecuteCommand(ID_CONTROL_POWER); }
    // Plays the window thread: runs what was posted to the main window and to the view's window.
    int Deliver() { return mainWnd.DeliverPosted(router) + viewWnd.DeliverPosted(router); }
    // Power on and let the posted Reset start the processor. Power-on posts exactly that one command to the
    // main window; what the running firmware posts to the view's window meanwhile stays queued for the
    // test's own Deliver. The test goes on only when this succeeded: ASSERT_TRUE(PowerOnAndStart()).
    ::testing::AssertionResult PowerOnAndStart()
    {
        if (!Power())
            return ::testing::AssertionFailure() << "the Power command was not taken";
        if (!reporter.messages.empty())
            return ::testing::AssertionFailure() << "power-on reported: " << reporter.messages.front();
        if (!doc.IsPowerOn())
            return ::testing::AssertionFailure() << "the power is not on";
        if (const int delivered = mainWnd.DeliverPosted(router); delivered != 1)
            return ::testing::AssertionFailure() << delivered << " commands posted instead of the one Reset";
        return ::testing::AssertionSuccess();
    }

    CScratchDir dir;
    CVekTrainerDoc doc;
    CRecordingPanel panel;
    CFakeWindow mainWnd;
    CFakeWindow viewWnd;
    CRecordingReporter reporter;
    CCmdRouter router;
};
