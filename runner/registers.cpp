// The register table: names, widths, where a preset goes in the processor and where a report holds it.
#include "runner/registers.h"

#include <cctype>

#include "runner/runner.h"

namespace
{

// Ties the names of the processor's registers to functions that store a preset in the processor
// and read the value back from a finished run's report. A caller gets an entry from FindRegister
// and calls its set before the run, as RunLoaded does, or its get on the report. The processor
// holds most pairs as two halves while the report holds them joined, so the entries split with
// High and Low and join with Pair. The setters narrow without any range check, so a value has to
// be held against the entry's max beforehand.
uint8_t High(uint16_t value)
{
    return static_cast<uint8_t>(value >> 8);
}
uint8_t Low(uint16_t value)
{
    // The cast keeps the lower eight bits: 0x1234 gives 0x34.
    return static_cast<uint8_t>(value);
}
uint16_t Pair(uint8_t high, uint8_t low)
{
    // The high byte is promoted to int before the shift, so no bits are lost: 0x12 and 0x34 give
    // 0x1234.
    return static_cast<uint16_t>((high << 8) | low);
}

// clang-format off
const RegisterInfo REGISTERS[] = {
    {"A", 8, 0xFF, [](z80& c, uint16_t v) { c.A = Low(v); }, [](const RunReport& r) -> uint16_t { return r.A; }},
    {"F", 8, 0xFF, [](z80& c, uint16_t v) { c.F = Low(v); }, [](const RunReport& r) -> uint16_t { return r.F; }},
    {"B", 8, 0xFF, [](z80& c, uint16_t v) { c.B = Low(v); }, [](const RunReport& r) -> uint16_t { return High(r.BC); }},
    {"C", 8, 0xFF, [](z80& c, uint16_t v) { c.C = Low(v); }, [](const RunReport& r) -> uint16_t { return Low(r.BC); }},
    {"D", 8, 0xFF, [](z80& c, uint16_t v) { c.D = Low(v); }, [](const RunReport& r) -> uint16_t { return High(r.DE); }},
    {"E", 8, 0xFF, [](z80& c, uint16_t v) { c.E = Low(v); }, [](const RunReport& r) -> uint16_t { return Low(r.DE); }},
    {"H", 8, 0xFF, [](z80& c, uint16_t v) { c.H = Low(v); }, [](const RunReport& r) -> uint16_t { return High(r.HL); }},
    {"L", 8, 0xFF, [](z80& c, uint16_t v) { c.L = Low(v); }, [](const RunReport& r) -> uint16_t { return Low(r.HL); }},
    {"AF", 16, 0xFFFF, [](z80& c, uint16_t v) { c.A = High(v); c.F = Low(v); },
     [](const RunReport& r) { return Pair(r.A, r.F); }},
    {"BC", 16, 0xFFFF, [](z80& c, uint16_t v) { c.B = High(v); c.C = Low(v); }, [](const RunReport& r) { return r.BC; }},
    {"DE", 16, 0xFFFF, [](z80& c, uint16_t v) { c.D = High(v); c.E = Low(v); }, [](const RunReport& r) { return r.DE; }},
    {"HL", 16, 0xFFFF, [](z80& c, uint16_t v) { c.H = High(v); c.L = Low(v); }, [](const RunReport& r) { return r.HL; }},
    {"IX", 16, 0xFFFF, [](z80& c, uint16_t v) { c.IX = v; }, [](const RunReport& r) { return r.IX; }},
    {"IY", 16, 0xFFFF, [](z80& c, uint16_t v) { c.IY = v; }, [](const RunReport& r) { return r.IY; }},
    {"SP", 16, 0xFFFF, [](z80& c, uint16_t v) { c.SP = v; }, [](const RunReport& r) { return r.SP; }},
    {"PC", 16, 0xFFFF, [](z80& c, uint16_t v) { c.PC = v; }, [](const RunReport& r) { return r.PC; }},
    {"AF'", 16, 0xFFFF, [](z80& c, uint16_t v) { c.A_ = High(v); c.F_ = Low(v); }, [](const RunReport& r) { return r.AF_; }},
    {"BC'", 16, 0xFFFF, [](z80& c, uint16_t v) { c.B_ = High(v); c.C_ = Low(v); }, [](const RunReport& r) { return r.BC_; }},
    {"DE'", 16, 0xFFFF, [](z80& c, uint16_t v) { c.D_ = High(v); c.E_ = Low(v); }, [](const RunReport& r) { return r.DE_; }},
    {"HL'", 16, 0xFFFF, [](z80& c, uint16_t v) { c.H_ = High(v); c.L_ = Low(v); }, [](const RunReport& r) { return r.HL_; }},
    {"I", 8, 0xFF, [](z80& c, uint16_t v) { c.I = Low(v); }, [](const RunReport& r) -> uint16_t { return r.I; }},
    // R as LD R,A loads it: the machine's count of instructions goes on unchanged.
    {"R", 8, 0xFF, [](z80& c, uint16_t v) { c.LoadR(Low(v)); }, [](const RunReport& r) -> uint16_t { return r.R; }},
    {"IM", 8, 2, [](z80& c, uint16_t v) { c.IM = v; }, [](const RunReport& r) { return static_cast<uint16_t>(r.IM); }},
};
// clang-format on

bool SameName(std::string_view a, std::string_view b)
{
    // Without equal lengths the loop could read past the end of b, and "A" would match "AF".
    if (a.size() != b.size())
        return false;
    // The casts matter because char may be signed, and toupper is undefined for negative values
    // other than EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

const RegisterInfo* FindRegister(std::string_view name)
{
    // The apostrophe is compared like any other character, so "af'" finds AF' and not AF. The
    // pointer returned refers to the static table and needs no freeing.
    for (const RegisterInfo& info : REGISTERS)
        if (SameName(info.name, name))
            return &info;
    return nullptr;
}

const char* RegisterNames()
{
    // Written out by hand in the table's order; a register added to the table must be added here
    // too.
    return "A F B C D E H L AF BC DE HL IX IY SP PC AF' BC' DE' HL' I R IM";
}
