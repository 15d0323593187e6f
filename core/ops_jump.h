// Main-table handlers that jump, call, return and restart. A path not taken reads no operand byte.
#pragma once

#include "core/z80_registers.h"

// Reference -------------------------------------------------------------------------------------------------
//
//   JP nn       C3 nn            10    JP cc,nn    11 ccc 010  nn    10 taken or not
//   JP (HL)     E9               4
//   JR e        18 e             12    JR cc,e     001 cc 000  e     12 taken, 7 not (cc: NZ Z NC C)
//   DJNZ e      10 e             13 taken, 8 not
//   CALL nn     CD nn            17    CALL cc,nn  11 ccc 100  nn    17 taken, 10 not
//   RET         C9               10    RET cc      11 ccc 000        11 taken, 5 not
//   RST p       11 ppp 111       11    (to p * 8)
//   no flags change

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::JP_nn()
{
    PC = FetchWord<M>();
    return 10;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::JP_cc_nn()
{
    if (Condition<cc>())
        PC = FetchWord<M>();
    else
        PC = static_cast<uint16_t>(PC + 2);
    return 10;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::JP_HLi()
{
    PC = HL();
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::JR_e()
{
    JumpRelative<M>();
    return 12;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::JR_cc_e()
{
    if (Condition<cc>())
    {
        JumpRelative<M>();
        return 12;
    }
    ++PC;
    return 7;
}

// B is decremented before the test, so B = 1 falls through and B = 0 loops 256 times.
template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::DJNZ_e()
{
    if (--B != 0)
    {
        JumpRelative<M>();
        return 13;
    }
    ++PC;
    return 8;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::CALL_nn()
{
    const uint16_t nn = FetchWord<M>();
    Push<M>(PC);
    PC = nn;
    return 17;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::CALL_cc_nn()
{
    if (Condition<cc>())
    {
        const uint16_t nn = FetchWord<M>();
        Push<M>(PC);
        PC = nn;
        return 17;
    }
    PC = static_cast<uint16_t>(PC + 2);
    return 10;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::RET()
{
    PC = Pop<M>();
    return 10;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::RET_cc()
{
    if (Condition<cc>())
    {
        PC = Pop<M>();
        return 11;
    }
    return 5;
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::RST_p()
{
    Push<M>(PC);
    PC = static_cast<uint16_t>(p * 8);
    return 11;
}
