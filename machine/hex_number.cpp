// Reading hexadecimal numbers.
#include "machine/hex_number.h"

std::optional<uint32_t> ParseHexNumber(std::string_view text, uint32_t max, int maxDigits, bool prefix)
{
    // A bare "0x" is too short to lose its prefix, so it fails below at the 'x'.
    if (prefix && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Eight digits fill the 32 bits of the value, so a larger limit is refused whatever the text;
    // leading zeros count as digits.
    if (text.empty() || text.size() > static_cast<std::size_t>(maxDigits) || maxDigits > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text)
    {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    if (value > max)
        return std::nullopt;
    return value;
}
