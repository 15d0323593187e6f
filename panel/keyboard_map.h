// Which key of the computer's keyboard presses which key of the trainer's keypad.
#pragma once

#include <cstdint>

#include "platform/input.h"

// The hex keys are typed as themselves (also on the number block), EN with Enter, + and - with either + or
// - key. The function keys take a letter that recalls what the key does in the bundled firmware, or one of
// F2 to F4 where it does nothing there:
//   RS Z (zurücksetzen)   SS S    RN G (go)     MM M    EX W (weiter)   BP P    TW F2   TR T
//   RL L                  IN I    RG R          SA F3   SD F4
// None of them is a hex digit, a menu's mnemonic letter or a key that runs a command of the window.
// Returns the key code (0 to 31), or -1 for a key of the keyboard that presses none.
std::int32_t KeypadCodeForKey(int key);
// The keyboard key that presses the keypad key with this code, as the user reads it ("G", "F2", "Enter");
// nullptr for a code outside 0 to 31.
const char* KeyboardKeyName(std::int32_t code);
