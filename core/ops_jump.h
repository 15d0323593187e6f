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

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::JP_nn(uint16_t& pc)
{
    pc = FetchWord<M>(pc);
    return 10;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::JP_cc_nn(uint16_t& pc)
{
    if (Condition<cc>())
        pc = FetchWord<M>(pc);
    else
        pc = static_cast<uint16_t>(pc + 2);
    return 10;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::JP_HLi(uint16_t& pc)
{
    pc = HL();
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::JR_e(uint16_t& pc)
{
    JumpRelative<M>(pc);
    return 12;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::JR_cc_e(uint16_t& pc)
{
    if (Condition<cc>())
    {
        JumpRelative<M>(pc);
        return 12;
    }
    ++pc;
    return 7;
}

// B is decremented before the test, so B = 1 falls through and B = 0 loops 256 times.
template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::DJNZ_e(uint16_t& pc)
{
    if (--B != 0)
    {
        JumpRelative<M>(pc);
        return 13;
    }
    ++pc;
    return 8;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::CALL_nn(uint16_t& pc)
{
    const uint16_t nn = FetchWord<M>(pc);
    Push<M>(pc);
    pc = nn;
    return 17;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::CALL_cc_nn(uint16_t& pc)
{
    if (Condition<cc>())
    {
        const uint16_t nn = FetchWord<M>(pc);
        Push<M>(pc);
        pc = nn;
        return 17;
    }
    pc = static_cast<uint16_t>(pc + 2);
    return 10;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::RET(uint16_t& pc)
{
    pc = Pop<M>();
    return 10;
}

template <class M, int cc> VEK_Z80_ALWAYS_INLINE int32_t z80::RET_cc(uint16_t& pc)
{
    if (Condition<cc>())
    {
        pc = Pop<M>();
        return 11;
    }
    return 5;
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::RST_p(uint16_t& pc)
{
    Push<M>(pc);
    pc = static_cast<uint16_t>(p * 8);
    return 11;
}
