// Mouse and keyboard input as the window hands it to a view's handlers.
#pragma once

constexpr unsigned MK_LBUTTON = 0x0001;

// Keys of the computer's keyboard: digits and letters by their upper-case character ('0' to '9',
// 'A' to 'Z', also from the number block), the others by these numbers.
constexpr int KEYBOARD_OTHER = 0;
constexpr int KEYBOARD_ENTER = 0x100; // either Enter key
constexpr int KEYBOARD_PLUS = 0x101;  // either + key
constexpr int KEYBOARD_MINUS = 0x102; // either - key
constexpr int KEYBOARD_F1 = 0x110;    // F1 to F12 follow one after the other

// Modifier keys held with a key.
constexpr unsigned KEYMOD_SHIFT = 0x1;
constexpr unsigned KEYMOD_CTRL = 0x2;
constexpr unsigned KEYMOD_ALT = 0x4;

// One press or release of a key.
struct KeyStroke
{
    int nKey = KEYBOARD_OTHER;
    unsigned nModifiers = 0;
    bool bAutoRepeat = false; // the keyboard repeats a key that is held down
};
