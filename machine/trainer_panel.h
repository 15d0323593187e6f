// The front panel's devices as the trainer's bus reaches them: keyboard/display controller, LEDs, user display.
#pragma once

#include <array>
#include <cstdint>

class CWnd;

// The code the controller reads for the "RS" key. The document never hands it to the firmware: reading it
// asks the window thread for a Reset.
constexpr uint8_t KEY_CODE_RESET = 7;

// Everything the front panel's devices hold, as a machine state file keeps it: the controller's display RAM
// with each digit's lit state, its FIFO with the count (negative after reads of an empty FIFO), its command
// latch and the last key code it was given; the user display's six patterns and lit states; the LEDs and
// the switches as bytes (bit 7 the leftmost).
struct CPanelState
{
    // The code of no key pressed.
    static constexpr int32_t NO_KEY = 32;
    static constexpr int32_t FIFO_SIZE = 8;

    std::array<uint8_t, 8> digitPatterns{};
    std::array<uint8_t, 8> digitsLit{};
    std::array<uint8_t, FIFO_SIZE> fifo{};
    int32_t fifoCount = 0;
    uint8_t command = 0;
    int32_t lastKey = NO_KEY;
    std::array<uint8_t, 6> userPatterns{};
    std::array<uint8_t, 6> userLit{};
    uint8_t leds = 0;
    uint8_t switches = 0;

    bool operator==(const CPanelState&) const = default;
};

// Implemented by the view that carries the front panel. The document finds it through its first view and
// hands over the view's window where a device invalidates rectangles or posts commands; that window is
// nullptr while the view has none. All operations but ResetPanel run in the processor thread.
class CTrainerPanel
{
public:
    // Keyboard/display controller: data port (0x00, 0x02) and command/status port (0x01, 0x03).
    virtual uint8_t ReadData() = 0;
    virtual uint8_t ReadStatus() = 0;
    virtual void WriteData(uint8_t value, CWnd* wnd) = 0;
    virtual void WriteCommand(uint8_t value) = 0;
    // The output latch of the binary I/O panel's LEDs (port 0x0C, written).
    virtual void WriteBinIO(uint8_t value, CWnd* wnd) = 0;
    // The binary I/O panel's switches (port 0x0C, read): bit 7 the leftmost switch, 1 up.
    virtual uint8_t ReadBinIO() = 0;
    // One digit of the user display (ports 0x10 to 0x15; digit 0 to 5).
    virtual void WriteUserDisplay(int digit, uint8_t value) = 0;
    // The controller's part of a Reset; called in the window thread while the processor is parked.
    virtual void ResetPanel() = 0;
    // The power went off or is about to come on: every display digit, user display digit and LED unlit, as
    // on a board without power (the switches stay). Window thread, with the processor parked or absent.
    virtual void DarkenPanel() = 0;
    // The devices' whole state, taken and put back for a machine state file; putting it back repaints the
    // panel. Window thread, with the processor parked or absent.
    virtual void SavePanelState(CPanelState& state) const = 0;
    virtual void RestorePanelState(const CPanelState& state) = 0;
    // How often outside input (a key of the keypad pressed or released) has changed the devices so far,
    // counting on from any value; a restored state does not count. A panel without such input answers 0.
    // Any thread.
    virtual uint32_t KeyInputs() const { return 0; }
    // The window the devices invalidate and where reading the reset key's code posts the Reset command;
    // nullptr while the panel has none. Any thread.
    virtual CWnd* PanelWnd() const = 0;

protected:
    ~CTrainerPanel() = default;
};

// The document's terminal connection as the panel view's commands reach it. Window thread.
class CTerminalControl
{
public:
    // Asks for address and port, waits for one client and makes it the serial line; nothing while one
    // is connected.
    virtual void OpenTerminal() = 0;
    // Ends the connected client's connection; nothing without one.
    virtual void CloseTerminal() = 0;
    virtual bool IsTerminalConnected() const = 0;

protected:
    ~CTerminalControl() = default;
};
