// Which key of the computer's keyboard presses which key of the trainer's keypad.
#include "panel/keyboard_map.h"

#include <array>

namespace
{

struct KeyBinding
{
    int nKey;
    const char* name;
};

// Indexed by the key code: 8 * row + (7 - column) of the keypad.
// clang-format off
constexpr std::array<KeyBinding, 32> BINDINGS = {{
    {'F', "F"},                 {'E', "E"},              {'D', "D"},              {'C', "C"},
    {'M', "M"},                 {'G', "G"},              {'S', "S"},              {'Z', "Z"},               // MM RN SS RS
    {'B', "B"},                 {'A', "A"},              {'9', "9"},              {'8', "8"},
    {'T', "T"},                 {KEYBOARD_F1 + 1, "F2"}, {'P', "P"},              {'W', "W"},               // TR TW BP EX
    {'7', "7"},                 {'6', "6"},              {'5', "5"},              {'4', "4"},
    {KEYBOARD_PLUS, "+"},       {KEYBOARD_MINUS, "-"},   {'I', "I"},              {'L', "L"},               // + - IN RL
    {'3', "3"},                 {'2', "2"},              {'1', "1"},              {'0', "0"},
    {KEYBOARD_F1 + 3, "F4"},    {KEYBOARD_F1 + 2, "F3"}, {KEYBOARD_ENTER, "Enter"}, {'R', "R"},             // SD SA EN RG
}};
// clang-format on

} // namespace

std::int32_t KeypadCodeForKey(int key)
{
    if (key == KEYBOARD_OTHER)
        return -1;
    for (std::size_t code = 0; code < BINDINGS.size(); ++code)
        if (BINDINGS[code].nKey == key)
            return static_cast<std::int32_t>(code);
    return -1;
}

const char* KeyboardKeyName(std::int32_t code)
{
    return code >= 0 && code < static_cast<std::int32_t>(BINDINGS.size()) ? BINDINGS[code].name : nullptr;
}
