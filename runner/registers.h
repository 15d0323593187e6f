// The processor's registers by the names that --set and an exercise's presets and checks use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/z80.h"

struct RunReport;

// A register or pair: its name as written (A, BC, IX, AF', IM, ...), its width, how a preset stores a value
// and how a report gives it back.
struct RegisterInfo
{
    const char* name;
    int bits;     // 8 or 16; IM takes 0 to 2
    uint32_t max; // the largest value it takes
    void (*set)(z80& cpu, uint16_t value);
    uint16_t (*get)(const RunReport& report);
};

// The register of this name (either case, "AF'" for the primed pairs), or nullptr.
const RegisterInfo* FindRegister(std::string_view name);

// The names, for messages: "A F B C D E H L AF BC DE HL IX IY SP PC AF' BC' DE' HL' I R IM".
const char* RegisterNames();
