// The program image's runs of filled addresses.
#include "toolchain/program_image.h"

// Keeps a byte and a filled mark per address, so a stored zero still counts as program while an
// untouched address does not.
void CProgramImage::Store(uint16_t address, const uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto at = static_cast<uint16_t>(address + i);
        m_bytes[at] = bytes[i];
        m_filled[at] = true;
    }
}

std::optional<uint16_t> CProgramImage::LowestAddress() const
{
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (m_filled[a])
            return static_cast<uint16_t>(a);
    return std::nullopt;
}

std::vector<CProgramImage::Range> CProgramImage::Ranges() const
{
    std::vector<Range> ranges;
    // Wider than an address, so that the count can reach 0x10000 and end the loop.
    uint32_t a = 0;
    while (a < 0x10000)
    {
        if (!m_filled[a])
        {
            ++a;
            continue;
        }
        const uint32_t first = a;
        while (a < 0x10000 && m_filled[a])
            ++a;
        ranges.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(a - 1)});
    }
    return ranges;
}

std::vector<uint8_t> CProgramImage::Bytes(const Range& range) const
{
    // One past the inclusive last: first 0x0100 and last 0x0103 give four bytes.
    return {m_bytes.begin() + range.first, m_bytes.begin() + range.last + 1};
}
