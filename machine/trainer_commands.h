// The trainer's own command numbers: switching the power line, resetting the CPU, the terminal connection,
// the debugger, the Extras menu.
#pragma once

constexpr int ID_CONTROL_POWER = 32771;
constexpr int ID_CONTROL_RESET = 32773;
constexpr int ID_CONTROL_TERMINAL = 32775;

// Options and commands of the Extras menu: the keyboard as the keypad, the terminal inside the window, and
// ending a telnet client's connection.
constexpr int ID_EXTRAS_KEYBOARD_KEYPAD = 33060;
constexpr int ID_EXTRAS_BUILTIN_TERMINAL = 33061;
constexpr int ID_EXTRAS_TERMINAL_DISCONNECT = 33062;

// The debugger.
constexpr int ID_DEBUG_PAUSE = 33000; // pause while running, continue while paused
constexpr int ID_DEBUG_STEP = 33001;
constexpr int ID_DEBUG_STEP_OVER = 33002;
constexpr int ID_DEBUG_STEP_OUT = 33003;
constexpr int ID_DEBUG_BREAKPOINT = 33004;
constexpr int ID_DEBUG_WINDOW = 33005;
constexpr int ID_DEBUG_STOP_ON_INVALID = 33006;
constexpr int ID_DEBUG_TRACE = 33007;
// Posted by the processor thread when it has stopped (breakpoint, end of a step, invalid opcode).
constexpr int ID_DEBUG_STOPPED = 33008;
// Posted by the processor thread when a write to the trace file has failed; the file is no longer fed.
constexpr int ID_DEBUG_TRACE_FAILED = 33009;
// Machine state files: the whole machine saved and loaded.
constexpr int ID_DEBUG_SAVE_STATE = 33010;
constexpr int ID_DEBUG_LOAD_STATE = 33011;
// The instruction history: one instruction back, and back to the last breakpoint met.
constexpr int ID_DEBUG_STEP_BACK = 33012;
constexpr int ID_DEBUG_BACK_TO_BREAKPOINT = 33013;

// The Extras menu's processor clock: a submenu of choices, one of them asking for any frequency, and the
// status bar pane that shows the clock the processor really runs at.
constexpr int ID_EXTRAS_SPEED = 33040;
constexpr int ID_EXTRAS_SPEED_UNLIMITED = 33041;
constexpr int ID_EXTRAS_SPEED_1MHZ = 33042;
constexpr int ID_EXTRAS_SPEED_2MHZ = 33043;
constexpr int ID_EXTRAS_SPEED_4MHZ = 33044;
constexpr int ID_EXTRAS_SPEED_OTHER = 33045;
constexpr int ID_INDICATOR_CLOCK = 33046;
