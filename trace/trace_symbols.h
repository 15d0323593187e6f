// Names for the addresses and other words of traced instructions: a program's labels, looked up while its
// trace is written or its listing shown.
#pragma once

#include <cstdint>
#include <string>

class CTraceSymbols
{
public:
    // The name to print in place of a word operand ("print", "table+3"), or empty for the number itself.
    // Called in whichever thread formats the instruction: answer from data that does not change meanwhile.
    virtual std::string WordName(uint16_t value) const = 0;

protected:
    ~CTraceSymbols() = default;
};
