// Hexadecimal digits and numbers as users type them and files hold them: one reader for the whole program.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value of a hexadecimal digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A hexadecimal number of 1 to `maxDigits` digits, optionally after "0x" (when `prefix` allows it), with a
// value up to `max`; nullopt for anything else (blanks and signs included).
std::optional<uint32_t> ParseHexNumber(std::string_view text, uint32_t max, int maxDigits = 8,
                                       bool prefix = true);
