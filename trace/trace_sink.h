// The receiving end of the instruction trace: what the execution loop reports before each instruction.
#pragma once

#include <cstdint>

// The loop reports one instruction as Address, Template, the operand parts in order, then End.
// The parts are those that the template does not spell out itself: register and index register
// names and bit numbers as text, immediate bytes, ports and displacements as bytes, immediate words,
// direct addresses and jump targets as words.
class CTraceSink
{
public:
    virtual ~CTraceSink() = default;

    virtual void Address(uint16_t pc) = 0;
    virtual void Template(const char* text) = 0;
    virtual void Text(const char* part) = 0;
    virtual void Byte(uint8_t value) = 0;
    virtual void Word(uint16_t value) = 0;
    virtual void End(int length) = 0;
};
