// The trainer's own command numbers: switching the power line, resetting the CPU, the terminal connection.
#pragma once

constexpr int ID_CONTROL_POWER = 32771;
constexpr int ID_CONTROL_RESET = 32773;
constexpr int ID_CONTROL_TERMINAL = 32775;

// Options and commands of the Extras menu: the keyboard as the keypad, the terminal inside the window, and
// ending a telnet client's connection.
constexpr int ID_EXTRAS_KEYBOARD_KEYPAD = 33060;
constexpr int ID_EXTRAS_BUILTIN_TERMINAL = 33061;
constexpr int ID_EXTRAS_TERMINAL_DISCONNECT = 33062;
