// The five handler grids of the Z80 core in the layout of the opcode map: a row is one high nibble, broken
// after its eighth cell (x0-x7, then x8-xF). Each grid is a template over the machine class M whose bus the
// handlers use; the DD/FD grid and the DDCB/FDCB grid are also templates over the index register.
#pragma once

#include "core/ops_alu.h"
#include "core/ops_cb.h"
#include "core/ops_ed.h"
#include "core/ops_index.h"
#include "core/ops_io.h"
#include "core/ops_jump.h"
#include "core/ops_load.h"
#include "core/z80.h"

// clang-format off

// Unprefixed opcodes.
template <class M> constexpr z80::HandlerTable z80::MainGrid()
{
    // The position in this list is the opcode: index = row * 16 + column, so a dropped or swapped
    // cell moves handlers to the wrong opcodes. From 40 to BF bits 0-2 pick the source in the
    // order B, C, D, E, H, L, (HL), A, and bits 3-5 pick the destination or ALU operation: 8E = 10
    // 001 110 is ADC A,(HL). Loads of a register into itself (40, 49, 52, 5B, 64, 6D, 7F) change
    // nothing and use NOP, while 76 is HALT. CB, DD, ED and FD hold prefix handlers. RST_p takes
    // the restart number, not the address: FF passes 7 for 38h.
    return {
        //       x0                                x1                                x2                                x3                                x4                                x5                                x6                           x7
        //       x8                                x9                                xA                                xB                                xC                                xD                                xE                           xF
        /* 0x */ &z80::NOP,                        &z80::LD_rr_nn<M, PAIR_BC>,       &z80::LD_BCi_A<M>,                &z80::INC_rr<M, PAIR_BC>,         &z80::INC_r<M, REG_B>,            &z80::DEC_r<M, REG_B>,            &z80::LD_r_n<M, REG_B>,      &z80::ROTATE_A<M, SHIFT_RLC>,
                 &z80::EX_AF_AF<M>,                &z80::ADD_HL_rr<M, PAIR_BC>,      &z80::LD_A_BCi<M>,                &z80::DEC_rr<M, PAIR_BC>,         &z80::INC_r<M, REG_C>,            &z80::DEC_r<M, REG_C>,            &z80::LD_r_n<M, REG_C>,      &z80::ROTATE_A<M, SHIFT_RRC>,
        /* 1x */ &z80::DJNZ_e<M>,                  &z80::LD_rr_nn<M, PAIR_DE>,       &z80::LD_DEi_A<M>,                &z80::INC_rr<M, PAIR_DE>,         &z80::INC_r<M, REG_D>,            &z80::DEC_r<M, REG_D>,            &z80::LD_r_n<M, REG_D>,      &z80::ROTATE_A<M, SHIFT_RL>,
                 &z80::JR_e<M>,                    &z80::ADD_HL_rr<M, PAIR_DE>,      &z80::LD_A_DEi<M>,                &z80::DEC_rr<M, PAIR_DE>,         &z80::INC_r<M, REG_E>,            &z80::DEC_r<M, REG_E>,            &z80::LD_r_n<M, REG_E>,      &z80::ROTATE_A<M, SHIFT_RR>,
        /* 2x */ &z80::JR_cc_e<M, CC_NZ>,          &z80::LD_rr_nn<M, PAIR_HL>,       &z80::LD_nni_HL<M>,               &z80::INC_rr<M, PAIR_HL>,         &z80::INC_r<M, REG_H>,            &z80::DEC_r<M, REG_H>,            &z80::LD_r_n<M, REG_H>,      &z80::DAA<M>,
                 &z80::JR_cc_e<M, CC_Z>,           &z80::ADD_HL_rr<M, PAIR_HL>,      &z80::LD_HL_nni<M>,               &z80::DEC_rr<M, PAIR_HL>,         &z80::INC_r<M, REG_L>,            &z80::DEC_r<M, REG_L>,            &z80::LD_r_n<M, REG_L>,      &z80::CPL<M>,
        /* 3x */ &z80::JR_cc_e<M, CC_NC>,          &z80::LD_rr_nn<M, PAIR_SP>,       &z80::LD_nni_A<M>,                &z80::INC_rr<M, PAIR_SP>,         &z80::INC_HLi<M>,                 &z80::DEC_HLi<M>,                 &z80::LD_HLi_n<M>,           &z80::SCF<M>,
                 &z80::JR_cc_e<M, CC_C>,           &z80::ADD_HL_rr<M, PAIR_SP>,      &z80::LD_A_nni<M>,                &z80::DEC_rr<M, PAIR_SP>,         &z80::INC_r<M, REG_A>,            &z80::DEC_r<M, REG_A>,            &z80::LD_r_n<M, REG_A>,      &z80::CCF<M>,
        /* 4x */ &z80::NOP,                        &z80::LD_r_r<M, REG_B, REG_C>,    &z80::LD_r_r<M, REG_B, REG_D>,    &z80::LD_r_r<M, REG_B, REG_E>,    &z80::LD_r_r<M, REG_B, REG_H>,    &z80::LD_r_r<M, REG_B, REG_L>,    &z80::LD_r_HLi<M, REG_B>,    &z80::LD_r_r<M, REG_B, REG_A>,
                 &z80::LD_r_r<M, REG_C, REG_B>,    &z80::NOP,                        &z80::LD_r_r<M, REG_C, REG_D>,    &z80::LD_r_r<M, REG_C, REG_E>,    &z80::LD_r_r<M, REG_C, REG_H>,    &z80::LD_r_r<M, REG_C, REG_L>,    &z80::LD_r_HLi<M, REG_C>,    &z80::LD_r_r<M, REG_C, REG_A>,
        /* 5x */ &z80::LD_r_r<M, REG_D, REG_B>,    &z80::LD_r_r<M, REG_D, REG_C>,    &z80::NOP,                        &z80::LD_r_r<M, REG_D, REG_E>,    &z80::LD_r_r<M, REG_D, REG_H>,    &z80::LD_r_r<M, REG_D, REG_L>,    &z80::LD_r_HLi<M, REG_D>,    &z80::LD_r_r<M, REG_D, REG_A>,
                 &z80::LD_r_r<M, REG_E, REG_B>,    &z80::LD_r_r<M, REG_E, REG_C>,    &z80::LD_r_r<M, REG_E, REG_D>,    &z80::NOP,                        &z80::LD_r_r<M, REG_E, REG_H>,    &z80::LD_r_r<M, REG_E, REG_L>,    &z80::LD_r_HLi<M, REG_E>,    &z80::LD_r_r<M, REG_E, REG_A>,
        /* 6x */ &z80::LD_r_r<M, REG_H, REG_B>,    &z80::LD_r_r<M, REG_H, REG_C>,    &z80::LD_r_r<M, REG_H, REG_D>,    &z80::LD_r_r<M, REG_H, REG_E>,    &z80::NOP,                        &z80::LD_r_r<M, REG_H, REG_L>,    &z80::LD_r_HLi<M, REG_H>,    &z80::LD_r_r<M, REG_H, REG_A>,
                 &z80::LD_r_r<M, REG_L, REG_B>,    &z80::LD_r_r<M, REG_L, REG_C>,    &z80::LD_r_r<M, REG_L, REG_D>,    &z80::LD_r_r<M, REG_L, REG_E>,    &z80::LD_r_r<M, REG_L, REG_H>,    &z80::NOP,                        &z80::LD_r_HLi<M, REG_L>,    &z80::LD_r_r<M, REG_L, REG_A>,
        /* 7x */ &z80::LD_HLi_r<M, REG_B>,         &z80::LD_HLi_r<M, REG_C>,         &z80::LD_HLi_r<M, REG_D>,         &z80::LD_HLi_r<M, REG_E>,         &z80::LD_HLi_r<M, REG_H>,         &z80::LD_HLi_r<M, REG_L>,         &z80::HALT<M>,               &z80::LD_HLi_r<M, REG_A>,
                 &z80::LD_r_r<M, REG_A, REG_B>,    &z80::LD_r_r<M, REG_A, REG_C>,    &z80::LD_r_r<M, REG_A, REG_D>,    &z80::LD_r_r<M, REG_A, REG_E>,    &z80::LD_r_r<M, REG_A, REG_H>,    &z80::LD_r_r<M, REG_A, REG_L>,    &z80::LD_r_HLi<M, REG_A>,    &z80::NOP,
        /* 8x */ &z80::ALU_A_r<M, ALU_ADD, REG_B>, &z80::ALU_A_r<M, ALU_ADD, REG_C>, &z80::ALU_A_r<M, ALU_ADD, REG_D>, &z80::ALU_A_r<M, ALU_ADD, REG_E>, &z80::ALU_A_r<M, ALU_ADD, REG_H>, &z80::ALU_A_r<M, ALU_ADD, REG_L>, &z80::ALU_A_HLi<M, ALU_ADD>, &z80::ALU_A_r<M, ALU_ADD, REG_A>,
                 &z80::ALU_A_r<M, ALU_ADC, REG_B>, &z80::ALU_A_r<M, ALU_ADC, REG_C>, &z80::ALU_A_r<M, ALU_ADC, REG_D>, &z80::ALU_A_r<M, ALU_ADC, REG_E>, &z80::ALU_A_r<M, ALU_ADC, REG_H>, &z80::ALU_A_r<M, ALU_ADC, REG_L>, &z80::ALU_A_HLi<M, ALU_ADC>, &z80::ALU_A_r<M, ALU_ADC, REG_A>,
        /* 9x */ &z80::ALU_A_r<M, ALU_SUB, REG_B>, &z80::ALU_A_r<M, ALU_SUB, REG_C>, &z80::ALU_A_r<M, ALU_SUB, REG_D>, &z80::ALU_A_r<M, ALU_SUB, REG_E>, &z80::ALU_A_r<M, ALU_SUB, REG_H>, &z80::ALU_A_r<M, ALU_SUB, REG_L>, &z80::ALU_A_HLi<M, ALU_SUB>, &z80::ALU_A_r<M, ALU_SUB, REG_A>,
                 &z80::ALU_A_r<M, ALU_SBC, REG_B>, &z80::ALU_A_r<M, ALU_SBC, REG_C>, &z80::ALU_A_r<M, ALU_SBC, REG_D>, &z80::ALU_A_r<M, ALU_SBC, REG_E>, &z80::ALU_A_r<M, ALU_SBC, REG_H>, &z80::ALU_A_r<M, ALU_SBC, REG_L>, &z80::ALU_A_HLi<M, ALU_SBC>, &z80::ALU_A_r<M, ALU_SBC, REG_A>,
        /* Ax */ &z80::ALU_A_r<M, ALU_AND, REG_B>, &z80::ALU_A_r<M, ALU_AND, REG_C>, &z80::ALU_A_r<M, ALU_AND, REG_D>, &z80::ALU_A_r<M, ALU_AND, REG_E>, &z80::ALU_A_r<M, ALU_AND, REG_H>, &z80::ALU_A_r<M, ALU_AND, REG_L>, &z80::ALU_A_HLi<M, ALU_AND>, &z80::ALU_A_r<M, ALU_AND, REG_A>,
                 &z80::ALU_A_r<M, ALU_XOR, REG_B>, &z80::ALU_A_r<M, ALU_XOR, REG_C>, &z80::ALU_A_r<M, ALU_XOR, REG_D>, &z80::ALU_A_r<M, ALU_XOR, REG_E>, &z80::ALU_A_r<M, ALU_XOR, REG_H>, &z80::ALU_A_r<M, ALU_XOR, REG_L>, &z80::ALU_A_HLi<M, ALU_XOR>, &z80::ALU_A_r<M, ALU_XOR, REG_A>,
        /* Bx */ &z80::ALU_A_r<M, ALU_OR, REG_B>,  &z80::ALU_A_r<M, ALU_OR, REG_C>,  &z80::ALU_A_r<M, ALU_OR, REG_D>,  &z80::ALU_A_r<M, ALU_OR, REG_E>,  &z80::ALU_A_r<M, ALU_OR, REG_H>,  &z80::ALU_A_r<M, ALU_OR, REG_L>,  &z80::ALU_A_HLi<M, ALU_OR>,  &z80::ALU_A_r<M, ALU_OR, REG_A>,
                 &z80::ALU_A_r<M, ALU_CP, REG_B>,  &z80::ALU_A_r<M, ALU_CP, REG_C>,  &z80::ALU_A_r<M, ALU_CP, REG_D>,  &z80::ALU_A_r<M, ALU_CP, REG_E>,  &z80::ALU_A_r<M, ALU_CP, REG_H>,  &z80::ALU_A_r<M, ALU_CP, REG_L>,  &z80::ALU_A_HLi<M, ALU_CP>,  &z80::ALU_A_r<M, ALU_CP, REG_A>,
        /* Cx */ &z80::RET_cc<M, CC_NZ>,           &z80::POP_qq<M, PAIR_BC>,         &z80::JP_cc_nn<M, CC_NZ>,         &z80::JP_nn<M>,                   &z80::CALL_cc_nn<M, CC_NZ>,       &z80::PUSH_qq<M, PAIR_BC>,        &z80::ALU_A_n<M, ALU_ADD>,   &z80::RST_p<M, 0>,
                 &z80::RET_cc<M, CC_Z>,            &z80::RET<M>,                     &z80::JP_cc_nn<M, CC_Z>,          &z80::PrefixCB<M>,                &z80::CALL_cc_nn<M, CC_Z>,        &z80::CALL_nn<M>,                 &z80::ALU_A_n<M, ALU_ADC>,   &z80::RST_p<M, 1>,
        /* Dx */ &z80::RET_cc<M, CC_NC>,           &z80::POP_qq<M, PAIR_DE>,         &z80::JP_cc_nn<M, CC_NC>,         &z80::OUT_ni_A<M>,                &z80::CALL_cc_nn<M, CC_NC>,       &z80::PUSH_qq<M, PAIR_DE>,        &z80::ALU_A_n<M, ALU_SUB>,   &z80::RST_p<M, 2>,
                 &z80::RET_cc<M, CC_C>,            &z80::EXX<M>,                     &z80::JP_cc_nn<M, CC_C>,          &z80::IN_A_ni<M>,                 &z80::CALL_cc_nn<M, CC_C>,        &z80::PrefixDD<M>,                &z80::ALU_A_n<M, ALU_SBC>,   &z80::RST_p<M, 3>,
        /* Ex */ &z80::RET_cc<M, CC_PO>,           &z80::POP_qq<M, PAIR_HL>,         &z80::JP_cc_nn<M, CC_PO>,         &z80::EX_SPi_HL<M>,               &z80::CALL_cc_nn<M, CC_PO>,       &z80::PUSH_qq<M, PAIR_HL>,        &z80::ALU_A_n<M, ALU_AND>,   &z80::RST_p<M, 4>,
                 &z80::RET_cc<M, CC_PE>,           &z80::JP_HLi<M>,                  &z80::JP_cc_nn<M, CC_PE>,         &z80::EX_DE_HL<M>,                &z80::CALL_cc_nn<M, CC_PE>,       &z80::PrefixED<M>,                &z80::ALU_A_n<M, ALU_XOR>,   &z80::RST_p<M, 5>,
        /* Fx */ &z80::RET_cc<M, CC_P>,            &z80::POP_qq<M, PAIR_AF>,         &z80::JP_cc_nn<M, CC_P>,          &z80::DI<M>,                      &z80::CALL_cc_nn<M, CC_P>,        &z80::PUSH_qq<M, PAIR_AF>,        &z80::ALU_A_n<M, ALU_OR>,    &z80::RST_p<M, 6>,
                 &z80::RET_cc<M, CC_M>,            &z80::LD_SP_HL<M>,                &z80::JP_cc_nn<M, CC_M>,          &z80::EI<M>,                      &z80::CALL_cc_nn<M, CC_M>,        &z80::PrefixFD<M>,                &z80::ALU_A_n<M, ALU_CP>,    &z80::RST_p<M, 7>,
    };
}

// After CB: rotates and shifts, BIT, RES, SET. Columns 6 and E are the (HL) operand.
template <class M> constexpr z80::HandlerTable z80::CbGrid()
{
    // Each opcode splits into three fields. Bits 6-7 pick the group (00 shift, 01 BIT, 10 RES, 11
    // SET), bits 3-5 the shift kind or the bit number, and bits 0-2 the operand in the order B, C,
    // D, E, H, L, (HL), A. So 9E = 10 011 110 is RES 3,(HL), found in the second half of row 9x
    // under xE. Every bit number fills one half row, which is why the template argument goes up by
    // one per line and restarts at 0 in rows 4x, 8x and Cx. Shift kind 6, opcodes 30-37, has no
    // operation here and goes to InvalidOpcode.
    return {
        //       x0                                  x1                                  x2                                  x3                                  x4                                  x5                                  x6                             x7
        //       x8                                  x9                                  xA                                  xB                                  xC                                  xD                                  xE                             xF
        /* 0x */ &z80::SHIFT_r<M, SHIFT_RLC, REG_B>, &z80::SHIFT_r<M, SHIFT_RLC, REG_C>, &z80::SHIFT_r<M, SHIFT_RLC, REG_D>, &z80::SHIFT_r<M, SHIFT_RLC, REG_E>, &z80::SHIFT_r<M, SHIFT_RLC, REG_H>, &z80::SHIFT_r<M, SHIFT_RLC, REG_L>, &z80::SHIFT_HLi<M, SHIFT_RLC>, &z80::SHIFT_r<M, SHIFT_RLC, REG_A>,
                 &z80::SHIFT_r<M, SHIFT_RRC, REG_B>, &z80::SHIFT_r<M, SHIFT_RRC, REG_C>, &z80::SHIFT_r<M, SHIFT_RRC, REG_D>, &z80::SHIFT_r<M, SHIFT_RRC, REG_E>, &z80::SHIFT_r<M, SHIFT_RRC, REG_H>, &z80::SHIFT_r<M, SHIFT_RRC, REG_L>, &z80::SHIFT_HLi<M, SHIFT_RRC>, &z80::SHIFT_r<M, SHIFT_RRC, REG_A>,
        /* 1x */ &z80::SHIFT_r<M, SHIFT_RL, REG_B>,  &z80::SHIFT_r<M, SHIFT_RL, REG_C>,  &z80::SHIFT_r<M, SHIFT_RL, REG_D>,  &z80::SHIFT_r<M, SHIFT_RL, REG_E>,  &z80::SHIFT_r<M, SHIFT_RL, REG_H>,  &z80::SHIFT_r<M, SHIFT_RL, REG_L>,  &z80::SHIFT_HLi<M, SHIFT_RL>,  &z80::SHIFT_r<M, SHIFT_RL, REG_A>,
                 &z80::SHIFT_r<M, SHIFT_RR, REG_B>,  &z80::SHIFT_r<M, SHIFT_RR, REG_C>,  &z80::SHIFT_r<M, SHIFT_RR, REG_D>,  &z80::SHIFT_r<M, SHIFT_RR, REG_E>,  &z80::SHIFT_r<M, SHIFT_RR, REG_H>,  &z80::SHIFT_r<M, SHIFT_RR, REG_L>,  &z80::SHIFT_HLi<M, SHIFT_RR>,  &z80::SHIFT_r<M, SHIFT_RR, REG_A>,
        /* 2x */ &z80::SHIFT_r<M, SHIFT_SLA, REG_B>, &z80::SHIFT_r<M, SHIFT_SLA, REG_C>, &z80::SHIFT_r<M, SHIFT_SLA, REG_D>, &z80::SHIFT_r<M, SHIFT_SLA, REG_E>, &z80::SHIFT_r<M, SHIFT_SLA, REG_H>, &z80::SHIFT_r<M, SHIFT_SLA, REG_L>, &z80::SHIFT_HLi<M, SHIFT_SLA>, &z80::SHIFT_r<M, SHIFT_SLA, REG_A>,
                 &z80::SHIFT_r<M, SHIFT_SRA, REG_B>, &z80::SHIFT_r<M, SHIFT_SRA, REG_C>, &z80::SHIFT_r<M, SHIFT_SRA, REG_D>, &z80::SHIFT_r<M, SHIFT_SRA, REG_E>, &z80::SHIFT_r<M, SHIFT_SRA, REG_H>, &z80::SHIFT_r<M, SHIFT_SRA, REG_L>, &z80::SHIFT_HLi<M, SHIFT_SRA>, &z80::SHIFT_r<M, SHIFT_SRA, REG_A>,
        /* 3x */ &z80::InvalidOpcode,                &z80::InvalidOpcode,                &z80::InvalidOpcode,                &z80::InvalidOpcode,                &z80::InvalidOpcode,                &z80::InvalidOpcode,                &z80::InvalidOpcode,           &z80::InvalidOpcode,
                 &z80::SHIFT_r<M, SHIFT_SRL, REG_B>, &z80::SHIFT_r<M, SHIFT_SRL, REG_C>, &z80::SHIFT_r<M, SHIFT_SRL, REG_D>, &z80::SHIFT_r<M, SHIFT_SRL, REG_E>, &z80::SHIFT_r<M, SHIFT_SRL, REG_H>, &z80::SHIFT_r<M, SHIFT_SRL, REG_L>, &z80::SHIFT_HLi<M, SHIFT_SRL>, &z80::SHIFT_r<M, SHIFT_SRL, REG_A>,
        /* 4x */ &z80::BIT_b_r<M, 0, REG_B>,         &z80::BIT_b_r<M, 0, REG_C>,         &z80::BIT_b_r<M, 0, REG_D>,         &z80::BIT_b_r<M, 0, REG_E>,         &z80::BIT_b_r<M, 0, REG_H>,         &z80::BIT_b_r<M, 0, REG_L>,         &z80::BIT_b_HLi<M, 0>,         &z80::BIT_b_r<M, 0, REG_A>,
                 &z80::BIT_b_r<M, 1, REG_B>,         &z80::BIT_b_r<M, 1, REG_C>,         &z80::BIT_b_r<M, 1, REG_D>,         &z80::BIT_b_r<M, 1, REG_E>,         &z80::BIT_b_r<M, 1, REG_H>,         &z80::BIT_b_r<M, 1, REG_L>,         &z80::BIT_b_HLi<M, 1>,         &z80::BIT_b_r<M, 1, REG_A>,
        /* 5x */ &z80::BIT_b_r<M, 2, REG_B>,         &z80::BIT_b_r<M, 2, REG_C>,         &z80::BIT_b_r<M, 2, REG_D>,         &z80::BIT_b_r<M, 2, REG_E>,         &z80::BIT_b_r<M, 2, REG_H>,         &z80::BIT_b_r<M, 2, REG_L>,         &z80::BIT_b_HLi<M, 2>,         &z80::BIT_b_r<M, 2, REG_A>,
                 &z80::BIT_b_r<M, 3, REG_B>,         &z80::BIT_b_r<M, 3, REG_C>,         &z80::BIT_b_r<M, 3, REG_D>,         &z80::BIT_b_r<M, 3, REG_E>,         &z80::BIT_b_r<M, 3, REG_H>,         &z80::BIT_b_r<M, 3, REG_L>,         &z80::BIT_b_HLi<M, 3>,         &z80::BIT_b_r<M, 3, REG_A>,
        /* 6x */ &z80::BIT_b_r<M, 4, REG_B>,         &z80::BIT_b_r<M, 4, REG_C>,         &z80::BIT_b_r<M, 4, REG_D>,         &z80::BIT_b_r<M, 4, REG_E>,         &z80::BIT_b_r<M, 4, REG_H>,         &z80::BIT_b_r<M, 4, REG_L>,         &z80::BIT_b_HLi<M, 4>,         &z80::BIT_b_r<M, 4, REG_A>,
                 &z80::BIT_b_r<M, 5, REG_B>,         &z80::BIT_b_r<M, 5, REG_C>,         &z80::BIT_b_r<M, 5, REG_D>,         &z80::BIT_b_r<M, 5, REG_E>,         &z80::BIT_b_r<M, 5, REG_H>,         &z80::BIT_b_r<M, 5, REG_L>,         &z80::BIT_b_HLi<M, 5>,         &z80::BIT_b_r<M, 5, REG_A>,
        /* 7x */ &z80::BIT_b_r<M, 6, REG_B>,         &z80::BIT_b_r<M, 6, REG_C>,         &z80::BIT_b_r<M, 6, REG_D>,         &z80::BIT_b_r<M, 6, REG_E>,         &z80::BIT_b_r<M, 6, REG_H>,         &z80::BIT_b_r<M, 6, REG_L>,         &z80::BIT_b_HLi<M, 6>,         &z80::BIT_b_r<M, 6, REG_A>,
                 &z80::BIT_b_r<M, 7, REG_B>,         &z80::BIT_b_r<M, 7, REG_C>,         &z80::BIT_b_r<M, 7, REG_D>,         &z80::BIT_b_r<M, 7, REG_E>,         &z80::BIT_b_r<M, 7, REG_H>,         &z80::BIT_b_r<M, 7, REG_L>,         &z80::BIT_b_HLi<M, 7>,         &z80::BIT_b_r<M, 7, REG_A>,
        /* 8x */ &z80::RES_b_r<M, 0, REG_B>,         &z80::RES_b_r<M, 0, REG_C>,         &z80::RES_b_r<M, 0, REG_D>,         &z80::RES_b_r<M, 0, REG_E>,         &z80::RES_b_r<M, 0, REG_H>,         &z80::RES_b_r<M, 0, REG_L>,         &z80::RES_b_HLi<M, 0>,         &z80::RES_b_r<M, 0, REG_A>,
                 &z80::RES_b_r<M, 1, REG_B>,         &z80::RES_b_r<M, 1, REG_C>,         &z80::RES_b_r<M, 1, REG_D>,         &z80::RES_b_r<M, 1, REG_E>,         &z80::RES_b_r<M, 1, REG_H>,         &z80::RES_b_r<M, 1, REG_L>,         &z80::RES_b_HLi<M, 1>,         &z80::RES_b_r<M, 1, REG_A>,
        /* 9x */ &z80::RES_b_r<M, 2, REG_B>,         &z80::RES_b_r<M, 2, REG_C>,         &z80::RES_b_r<M, 2, REG_D>,         &z80::RES_b_r<M, 2, REG_E>,         &z80::RES_b_r<M, 2, REG_H>,         &z80::RES_b_r<M, 2, REG_L>,         &z80::RES_b_HLi<M, 2>,         &z80::RES_b_r<M, 2, REG_A>,
                 &z80::RES_b_r<M, 3, REG_B>,         &z80::RES_b_r<M, 3, REG_C>,         &z80::RES_b_r<M, 3, REG_D>,         &z80::RES_b_r<M, 3, REG_E>,         &z80::RES_b_r<M, 3, REG_H>,         &z80::RES_b_r<M, 3, REG_L>,         &z80::RES_b_HLi<M, 3>,         &z80::RES_b_r<M, 3, REG_A>,
        /* Ax */ &z80::RES_b_r<M, 4, REG_B>,         &z80::RES_b_r<M, 4, REG_C>,         &z80::RES_b_r<M, 4, REG_D>,         &z80::RES_b_r<M, 4, REG_E>,         &z80::RES_b_r<M, 4, REG_H>,         &z80::RES_b_r<M, 4, REG_L>,         &z80::RES_b_HLi<M, 4>,         &z80::RES_b_r<M, 4, REG_A>,
                 &z80::RES_b_r<M, 5, REG_B>,         &z80::RES_b_r<M, 5, REG_C>,         &z80::RES_b_r<M, 5, REG_D>,         &z80::RES_b_r<M, 5, REG_E>,         &z80::RES_b_r<M, 5, REG_H>,         &z80::RES_b_r<M, 5, REG_L>,         &z80::RES_b_HLi<M, 5>,         &z80::RES_b_r<M, 5, REG_A>,
        /* Bx */ &z80::RES_b_r<M, 6, REG_B>,         &z80::RES_b_r<M, 6, REG_C>,         &z80::RES_b_r<M, 6, REG_D>,         &z80::RES_b_r<M, 6, REG_E>,         &z80::RES_b_r<M, 6, REG_H>,         &z80::RES_b_r<M, 6, REG_L>,         &z80::RES_b_HLi<M, 6>,         &z80::RES_b_r<M, 6, REG_A>,
                 &z80::RES_b_r<M, 7, REG_B>,         &z80::RES_b_r<M, 7, REG_C>,         &z80::RES_b_r<M, 7, REG_D>,         &z80::RES_b_r<M, 7, REG_E>,         &z80::RES_b_r<M, 7, REG_H>,         &z80::RES_b_r<M, 7, REG_L>,         &z80::RES_b_HLi<M, 7>,         &z80::RES_b_r<M, 7, REG_A>,
        /* Cx */ &z80::SET_b_r<M, 0, REG_B>,         &z80::SET_b_r<M, 0, REG_C>,         &z80::SET_b_r<M, 0, REG_D>,         &z80::SET_b_r<M, 0, REG_E>,         &z80::SET_b_r<M, 0, REG_H>,         &z80::SET_b_r<M, 0, REG_L>,         &z80::SET_b_HLi<M, 0>,         &z80::SET_b_r<M, 0, REG_A>,
                 &z80::SET_b_r<M, 1, REG_B>,         &z80::SET_b_r<M, 1, REG_C>,         &z80::SET_b_r<M, 1, REG_D>,         &z80::SET_b_r<M, 1, REG_E>,         &z80::SET_b_r<M, 1, REG_H>,         &z80::SET_b_r<M, 1, REG_L>,         &z80::SET_b_HLi<M, 1>,         &z80::SET_b_r<M, 1, REG_A>,
        /* Dx */ &z80::SET_b_r<M, 2, REG_B>,         &z80::SET_b_r<M, 2, REG_C>,         &z80::SET_b_r<M, 2, REG_D>,         &z80::SET_b_r<M, 2, REG_E>,         &z80::SET_b_r<M, 2, REG_H>,         &z80::SET_b_r<M, 2, REG_L>,         &z80::SET_b_HLi<M, 2>,         &z80::SET_b_r<M, 2, REG_A>,
                 &z80::SET_b_r<M, 3, REG_B>,         &z80::SET_b_r<M, 3, REG_C>,         &z80::SET_b_r<M, 3, REG_D>,         &z80::SET_b_r<M, 3, REG_E>,         &z80::SET_b_r<M, 3, REG_H>,         &z80::SET_b_r<M, 3, REG_L>,         &z80::SET_b_HLi<M, 3>,         &z80::SET_b_r<M, 3, REG_A>,
        /* Ex */ &z80::SET_b_r<M, 4, REG_B>,         &z80::SET_b_r<M, 4, REG_C>,         &z80::SET_b_r<M, 4, REG_D>,         &z80::SET_b_r<M, 4, REG_E>,         &z80::SET_b_r<M, 4, REG_H>,         &z80::SET_b_r<M, 4, REG_L>,         &z80::SET_b_HLi<M, 4>,         &z80::SET_b_r<M, 4, REG_A>,
                 &z80::SET_b_r<M, 5, REG_B>,         &z80::SET_b_r<M, 5, REG_C>,         &z80::SET_b_r<M, 5, REG_D>,         &z80::SET_b_r<M, 5, REG_E>,         &z80::SET_b_r<M, 5, REG_H>,         &z80::SET_b_r<M, 5, REG_L>,         &z80::SET_b_HLi<M, 5>,         &z80::SET_b_r<M, 5, REG_A>,
        /* Fx */ &z80::SET_b_r<M, 6, REG_B>,         &z80::SET_b_r<M, 6, REG_C>,         &z80::SET_b_r<M, 6, REG_D>,         &z80::SET_b_r<M, 6, REG_E>,         &z80::SET_b_r<M, 6, REG_H>,         &z80::SET_b_r<M, 6, REG_L>,         &z80::SET_b_HLi<M, 6>,         &z80::SET_b_r<M, 6, REG_A>,
                 &z80::SET_b_r<M, 7, REG_B>,         &z80::SET_b_r<M, 7, REG_C>,         &z80::SET_b_r<M, 7, REG_D>,         &z80::SET_b_r<M, 7, REG_E>,         &z80::SET_b_r<M, 7, REG_H>,         &z80::SET_b_r<M, 7, REG_L>,         &z80::SET_b_HLi<M, 7>,         &z80::SET_b_r<M, 7, REG_A>,
    };
}

// After ED.
template <class M> constexpr z80::HandlerTable z80::EdGrid()
{
    // Handlers sit only in rows 4x-7x and in the first four columns of each half of Ax and Bx; the
    // blank rows must stay so that later cells keep their index. In the block rows the column
    // picks load, compare, input or output, bit 4 picks the repeating form, and bit 3 the
    // direction, passed as a step of 1 or -1: B8 = 1011 1000 gives LDIR_LDDR with -1, which is
    // LDDR. In rows 4x-7x bits 4-5 pick the pair, so 7B loads SP from (nn). Cells 63 and 6B are
    // invalid here; HL has its (nn) loads at 22 and 2A in MainGrid.
    return {
        //       x0                       x1                        x2                           x3                           x4                   x5                   x6                   x7
        //       x8                       x9                        xA                           xB                           xC                   xD                   xE                   xF
        /* 0x */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* 1x */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* 2x */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* 3x */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* 4x */ &z80::IN_r_Ci<M, REG_B>, &z80::OUT_Ci_r<M, REG_B>, &z80::SBC_HL_rr<M, PAIR_BC>, &z80::LD_nni_rr<M, PAIR_BC>, &z80::NEG<M>,        &z80::RETN<M>,       &z80::IM_n<M, 0>,    &z80::LD_I_A<M>,
                 &z80::IN_r_Ci<M, REG_C>, &z80::OUT_Ci_r<M, REG_C>, &z80::ADC_HL_rr<M, PAIR_BC>, &z80::LD_rr_nni<M, PAIR_BC>, &z80::InvalidOpcode, &z80::RETI<M>,       &z80::InvalidOpcode, &z80::LD_R_A<M>,
        /* 5x */ &z80::IN_r_Ci<M, REG_D>, &z80::OUT_Ci_r<M, REG_D>, &z80::SBC_HL_rr<M, PAIR_DE>, &z80::LD_nni_rr<M, PAIR_DE>, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::IM_n<M, 1>,    &z80::LD_A_I<M>,
                 &z80::IN_r_Ci<M, REG_E>, &z80::OUT_Ci_r<M, REG_E>, &z80::ADC_HL_rr<M, PAIR_DE>, &z80::LD_rr_nni<M, PAIR_DE>, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::IM_n<M, 2>,    &z80::LD_A_R<M>,
        /* 6x */ &z80::IN_r_Ci<M, REG_H>, &z80::OUT_Ci_r<M, REG_H>, &z80::SBC_HL_rr<M, PAIR_HL>, &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::RRD<M>,
                 &z80::IN_r_Ci<M, REG_L>, &z80::OUT_Ci_r<M, REG_L>, &z80::ADC_HL_rr<M, PAIR_HL>, &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::RLD<M>,
        /* 7x */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::SBC_HL_rr<M, PAIR_SP>, &z80::LD_nni_rr<M, PAIR_SP>, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::IN_r_Ci<M, REG_A>, &z80::OUT_Ci_r<M, REG_A>, &z80::ADC_HL_rr<M, PAIR_SP>, &z80::LD_rr_nni<M, PAIR_SP>, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* 8x */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* 9x */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* Ax */ &z80::LDI_LDD<M, 1>,     &z80::CPI_CPD<M, 1>,      &z80::INI_IND<M, 1>,         &z80::OUTI_OUTD<M, 1>,       &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::LDI_LDD<M, -1>,    &z80::CPI_CPD<M, -1>,     &z80::INI_IND<M, -1>,        &z80::OUTI_OUTD<M, -1>,      &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* Bx */ &z80::LDIR_LDDR<M, 1>,   &z80::CPIR_CPDR<M, 1>,    &z80::INIR_INDR<M, 1>,       &z80::OTIR_OTDR<M, 1>,       &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::LDIR_LDDR<M, -1>,  &z80::CPIR_CPDR<M, -1>,   &z80::INIR_INDR<M, -1>,      &z80::OTIR_OTDR<M, -1>,      &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* Cx */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* Dx */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* Ex */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
        /* Fx */ &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,     &z80::InvalidOpcode,      &z80::InvalidOpcode,         &z80::InvalidOpcode,         &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode, &z80::InvalidOpcode,
    };
}

// After DD and after FD: the instructions with HL or (HL) in their operands, with IX or IY (ii) instead.
template <class M, z80::IndexRegister ii> constexpr z80::HandlerTable z80::IndexGrid()
{
    // Cells keep the opcode they have in MainGrid, so DD 7E and FD 7E both land on LD_r_iid for A,
    // with ii telling IX from IY. The replacement covers only the pair or the memory operand: 66
    // loads the real H from (ii+d), and 74 stores the real H there. Opcode 76 is invalid because
    // its unprefixed cell is HALT, not a load, and EB is invalid although EX DE,HL names HL. A
    // prefixed opcode that doesn't involve the index register, such as 00, also goes to
    // InvalidOpcode instead of falling back to the unprefixed handler. CB leads on to the second
    // prefix level through PrefixIndexCB.
    return {
        //       x0                            x1                               x2                            x3                            x4                            x5                            x6                               x7
        //       x8                            x9                               xA                            xB                            xC                            xD                            xE                               xF
        /* 0x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::ADD_ii_rr<M, ii, PAIR_BC>, &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
        /* 1x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::ADD_ii_rr<M, ii, PAIR_DE>, &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
        /* 2x */ &z80::InvalidOpcode,          &z80::LD_ii_nn<M, ii>,           &z80::LD_nni_ii<M, ii>,       &z80::INC_ii<M, ii>,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::ADD_ii_rr<M, ii, PAIR_HL>, &z80::LD_ii_nni<M, ii>,       &z80::DEC_ii<M, ii>,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
        /* 3x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::INC_iid<M, ii>,         &z80::DEC_iid<M, ii>,         &z80::LD_iid_n<M, ii>,           &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::ADD_ii_rr<M, ii, PAIR_SP>, &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
        /* 4x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::LD_r_iid<M, ii, REG_B>,    &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::LD_r_iid<M, ii, REG_C>,    &z80::InvalidOpcode,
        /* 5x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::LD_r_iid<M, ii, REG_D>,    &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::LD_r_iid<M, ii, REG_E>,    &z80::InvalidOpcode,
        /* 6x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::LD_r_iid<M, ii, REG_H>,    &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::LD_r_iid<M, ii, REG_L>,    &z80::InvalidOpcode,
        /* 7x */ &z80::LD_iid_r<M, ii, REG_B>, &z80::LD_iid_r<M, ii, REG_C>,    &z80::LD_iid_r<M, ii, REG_D>, &z80::LD_iid_r<M, ii, REG_E>, &z80::LD_iid_r<M, ii, REG_H>, &z80::LD_iid_r<M, ii, REG_L>, &z80::InvalidOpcode,             &z80::LD_iid_r<M, ii, REG_A>,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::LD_r_iid<M, ii, REG_A>,    &z80::InvalidOpcode,
        /* 8x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_ADD>, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_ADC>, &z80::InvalidOpcode,
        /* 9x */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_SUB>, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_SBC>, &z80::InvalidOpcode,
        /* Ax */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_AND>, &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_XOR>, &z80::InvalidOpcode,
        /* Bx */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_OR>,  &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::ALU_A_iid<M, ii, ALU_CP>,  &z80::InvalidOpcode,
        /* Cx */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::PrefixIndexCB<M, ii>,   &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
        /* Dx */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
        /* Ex */ &z80::InvalidOpcode,          &z80::POP_ii<M, ii>,             &z80::InvalidOpcode,          &z80::EX_SPi_ii<M, ii>,       &z80::InvalidOpcode,          &z80::PUSH_ii<M, ii>,         &z80::InvalidOpcode,             &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::JP_iii<M, ii>,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
        /* Fx */ &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
                 &z80::InvalidOpcode,          &z80::LD_SP_ii<M, ii>,           &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,          &z80::InvalidOpcode,             &z80::InvalidOpcode,
    };
}

// After DD CB d and FD CB d: only the forms on the byte at (ii+d) exist.
template <class M, z80::IndexRegister ii> constexpr z80::IndexedHandlerTable z80::IndexedBitGrid()
{
    // The displacement comes before the final opcode byte, and that last byte is the index here:
    // DD CB 05 C6 looks up C6, not 05, and reaches SET_b_iid with bit 0 for the byte at IX+5. The
    // layout follows CbGrid with only columns 6 and E filled, so bits 3-5 still give the shift
    // kind or bit number: 7E = 01 111 110 is BIT 7. Opcode 36 stays invalid, as in CbGrid. This
    // table has its own type and its own filler, so an empty cell takes InvalidIndexed, not the
    // InvalidOpcode used by the other four grids.
    return {
        //       x0                    x1                    x2                    x3                    x4                    x5                    x6                                 x7
        //       x8                    x9                    xA                    xB                    xC                    xD                    xE                                 xF
        /* 0x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SHIFT_iid<M, ii, SHIFT_RLC>, &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SHIFT_iid<M, ii, SHIFT_RRC>, &z80::InvalidIndexed,
        /* 1x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SHIFT_iid<M, ii, SHIFT_RL>,  &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SHIFT_iid<M, ii, SHIFT_RR>,  &z80::InvalidIndexed,
        /* 2x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SHIFT_iid<M, ii, SHIFT_SLA>, &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SHIFT_iid<M, ii, SHIFT_SRA>, &z80::InvalidIndexed,
        /* 3x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed,              &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SHIFT_iid<M, ii, SHIFT_SRL>, &z80::InvalidIndexed,
        /* 4x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 0>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 1>,         &z80::InvalidIndexed,
        /* 5x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 2>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 3>,         &z80::InvalidIndexed,
        /* 6x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 4>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 5>,         &z80::InvalidIndexed,
        /* 7x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 6>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::BIT_b_iid<M, ii, 7>,         &z80::InvalidIndexed,
        /* 8x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 0>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 1>,         &z80::InvalidIndexed,
        /* 9x */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 2>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 3>,         &z80::InvalidIndexed,
        /* Ax */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 4>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 5>,         &z80::InvalidIndexed,
        /* Bx */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 6>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::RES_b_iid<M, ii, 7>,         &z80::InvalidIndexed,
        /* Cx */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 0>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 1>,         &z80::InvalidIndexed,
        /* Dx */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 2>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 3>,         &z80::InvalidIndexed,
        /* Ex */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 4>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 5>,         &z80::InvalidIndexed,
        /* Fx */ &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 6>,         &z80::InvalidIndexed,
                 &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::InvalidIndexed, &z80::SET_b_iid<M, ii, 7>,         &z80::InvalidIndexed,
    };
}

// clang-format on
