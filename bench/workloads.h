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
