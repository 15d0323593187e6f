// The fields of the Z80 encoding as named constants: register, pair and condition codes and the operation
// fields of the arithmetic and the shift groups. The handler grids name their template arguments with them.
#pragma once

// Register code r (bits 5..3 or 2..0). Code 6 is the byte at (HL) and has no register.
enum RegCode
{
    REG_B = 0,
    REG_C = 1,
    REG_D = 2,
    REG_E = 3,
    REG_H = 4,
    REG_L = 5,
    REG_A = 7,
};

// Pair code p (bits 5..4). PUSH and POP read code 3 as AF; after DD and FD code 2 is the index register.
enum PairCode
{
    PAIR_BC = 0,
    PAIR_DE = 1,
    PAIR_HL = 2,
    PAIR_SP = 3,
    PAIR_AF = 3,
};

// Condition code cc (bits 5..3).
enum CondCode
{
    CC_NZ = 0,
    CC_Z = 1,
    CC_NC = 2,
    CC_C = 3,
    CC_PO = 4,
    CC_PE = 5,
    CC_P = 6,
    CC_M = 7,
};

// The eight operations of the 8-bit arithmetic group, in opcode order (bits 5..3 of 0x80-0xBF).
enum AluOp
{
    ALU_ADD = 0,
    ALU_ADC = 1,
    ALU_SUB = 2,
    ALU_SBC = 3,
    ALU_AND = 4,
    ALU_XOR = 5,
    ALU_OR = 6,
    ALU_CP = 7,
};

// The rotate and shift group of the CB table, by its opcode field (bits 5..3; 6 has no operation).
enum ShiftOp
{
    SHIFT_RLC = 0,
    SHIFT_RRC = 1,
    SHIFT_RL = 2,
    SHIFT_RR = 3,
    SHIFT_SLA = 4,
    SHIFT_SRA = 5,
    SHIFT_SRL = 7,
};
