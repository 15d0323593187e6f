// Fixed Z80 programs that the benchmarks run: each loops 256 times and ends in HALT.
#pragma once

#include <cstdint>
#include <vector>

// Loads, 8-bit arithmetic, memory, stack, calls, relative jumps and DJNZ.
inline const std::vector<uint8_t> g_mainWorkload = {
    0x31, 0x00, 0x90, //       LD SP,9000h
    0x06, 0x00,       //       LD B,0
    0x21, 0x00, 0x20, // loop: LD HL,2000h
    0x11, 0x00, 0x30, //       LD DE,3000h
    0x7E,             //       LD A,(HL)
    0x80,             //       ADD A,B
    0x12,             //       LD (DE),A
    0x23,             //       INC HL
    0x13,             //       INC DE
    0xC5,             //       PUSH BC
    0xCD, 0x1E, 0x00, //       CALL sub
    0xC1,             //       POP BC
    0xFE, 0x80,       //       CP 80h
    0x30, 0x02,       //       JR NC,skip
    0xEE, 0x55,       //       XOR 55h
    0x10, 0xE8,       // skip: DJNZ loop
    0x76,             //       HALT
    0x4F,             // sub:  LD C,A
    0xE6, 0x0F,       //       AND 0Fh
    0xB1,             //       OR C
    0xD6, 0x03,       //       SUB 3
    0xC9,             //       RET
};

// Arithmetic in the manner of an instruction exerciser: every 8-bit operation, INC and DEC, DAA, the
// rotates of A and 16-bit arithmetic, folded into a running checksum in HL and DE.
inline const std::vector<uint8_t> g_arithmeticWorkload = {
    0x31, 0x00, 0x90, //       LD SP,9000h
    0x21, 0x34, 0x12, //       LD HL,1234h
    0x11, 0x78, 0x56, //       LD DE,5678h
    0x06, 0x00,       //       LD B,0
    0x78,             // loop: LD A,B
    0x85,             //       ADD A,L
    0x8C,             //       ADC A,H
    0x27,             //       DAA
    0x93,             //       SUB E
    0x9A,             //       SBC A,D
    0xA5,             //       AND L
    0xAC,             //       XOR H
    0xB3,             //       OR E
    0xBA,             //       CP D
    0x4F,             //       LD C,A
    0x07,             //       RLCA
    0x1F,             //       RRA
    0x3C,             //       INC A
    0x0D,             //       DEC C
    0xCE, 0x11,       //       ADC A,11h
    0xDE, 0x22,       //       SBC A,22h
    0xFE, 0x40,       //       CP 40h
    0x6F,             //       LD L,A
    0x19,             //       ADD HL,DE
    0xED, 0x4A,       //       ADC HL,BC
    0xED, 0x52,       //       SBC HL,DE
    0xEB,             //       EX DE,HL
    0x10, 0xE3,       //       DJNZ loop
    0x76,             //       HALT
};

// The prefixed tables: indexed loads and arithmetic, CB and DDCB bit operations, ED arithmetic, IY stack.
inline const std::vector<uint8_t> g_prefixedWorkload = {
    0x31, 0x00, 0x90,       //       LD SP,9000h
    0xDD, 0x21, 0x00, 0x20, //       LD IX,2000h
    0x06, 0x00,             //       LD B,0
    0xDD, 0x7E, 0x05,       // loop: LD A,(IX+5)
    0xDD, 0x86, 0x06,       //       ADD A,(IX+6)
    0xDD, 0x77, 0x07,       //       LD (IX+7),A
    0xCB, 0x3F,             //       SRL A
    0xCB, 0x47,             //       BIT 0,A
    0xDD, 0xCB, 0x05, 0xC6, //       SET 0,(IX+5)
    0xED, 0x52,             //       SBC HL,DE
    0xDD, 0x23,             //       INC IX
    0xED, 0x44,             //       NEG
    0xFD, 0xE5,             //       PUSH IY
    0xFD, 0xE1,             //       POP IY
    0x10, 0xE3,             //       DJNZ loop
    0x76,                   //       HALT
};
