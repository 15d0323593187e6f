// The ALU's flag and result tables, built at compile time from the rules in alu.h.
#include "core/alu.h"

namespace
{

constexpr AluFlagTable MakeArithmeticFlagTable(bool subtract)
{
    AluFlagTable table{};
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t s = 0; s < 256; ++s)
            {
                // Passing 0 as F leaves bits 3 and 5 clear, so Alu8 can OR in the caller's.
                // Subtracting 1 from 0 without borrow stores 0x93 (S, H, N, C) at index 1.
                const AluResult8 r =
                    subtract ? AluSub(uint8_t(a), uint8_t(s), c, 0) : AluAdd(uint8_t(a), uint8_t(s), c, 0);
                table[AluTableIndex(uint8_t(a), uint8_t(s), c)] = static_cast<uint8_t>(r.flags);
            }
    return table;
}

constexpr std::array<uint16_t, (DAA_INPUT_FLAGS + 1) << 8> MakeDaaTable()
{
    std::array<uint16_t, (DAA_INPUT_FLAGS + 1) << 8> table{};
    for (uint32_t f = 0; f <= DAA_INPUT_FLAGS; ++f)
    {
        // Skipped rows stay 0; AluDaa masks F the same way and never reads them.
        if ((f & ~DAA_INPUT_FLAGS) != 0)
            continue;
        for (uint32_t a = 0; a < 256; ++a)
        {
            const AluResult8 r = AluDaaRule(uint8_t(a), f);
            // For a = 0x9A and f = 0 both digits are adjusted, giving A = 0x00, F = 0x55 and entry
            // 0x5500.
            table[(f << 8) | a] = static_cast<uint16_t>(r.value | (r.flags << 8));
        }
    }
    return table;
}

} // namespace

// constinit rules out run-time initialization, so other static initializers cannot see an unfilled
// table.
constinit const AluFlagTable g_addFlags = MakeArithmeticFlagTable(false);
constinit const AluFlagTable g_subFlags = MakeArithmeticFlagTable(true);
constinit const std::array<uint16_t, (DAA_INPUT_FLAGS + 1) << 8> g_daaResults = MakeDaaTable();
