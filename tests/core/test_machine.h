// A flat-RAM machine for processor tests: 64 KiB, optional read-only ranges, a log of every bus access.
//
// Both loops read each instruction for the trace step before they fetch it. The machine checks those reads
// at every fetch (the instruction's bytes, as the trace formatter reads them, right before the fetch) and
// moves them from `log` to `traceLog`, so that a test's log holds what the instruction itself did. A fetch
// without them counts in `missingTraceReads`, which must stay 0.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

#include "core/z80.h"
#include "trace/trace_format.h"

struct BusAccess
{
    enum Kind
    {
        Read = z80::BUS_READ,
        Fetch = z80::BUS_FETCH,
        Write = z80::BUS_WRITE,
        PortIn = 10,
        PortOut = 11,
    };
    int kind;
    uint16_t address; // the port number for PortIn and PortOut
    uint8_t value;

    bool operator==(const BusAccess&) const = default;
};

class CTestMachine : public z80
{
public:
    // The loop that Run and Step use: false the generic loop over the seven tables, true the loop bound to
    // this class (RunAs). Each core test runs once with each; derived test machines keep their overrides in
    // both, the bound loop reaching them through CTestMachine's virtual bus.
    static inline bool s_boundLoop = false;

    std::array<uint8_t, 65536> memory{};
    std::array<bool, 65536> readOnly{};
    std::array<uint8_t, 256> portValues{}; // what InPort answers, per port
    std::vector<BusAccess> log;
    std::vector<BusAccess> traceLog; // the trace step's reads, taken out of log
    int missingTraceReads = 0;
    bool logging = true;
    int haltCalls = 0;
    int raiseAfterHaltCalls = -1; // when >= 0, OnHalt raises `raiseRequest` after that many calls
    int32_t raiseRequest = z80::INT_NMI;

    CTestMachine() { ClearRegisters(); }

    void WriteByte(uint16_t address, uint8_t value, int kind) override
    {
        if (logging)
            log.push_back({kind, address, value});
        if (!readOnly[address])
            memory[address] = value;
    }
    ~CTestMachine() override { EXPECT_EQ(missingTraceReads, 0) << "fetches without the trace step's reads"; }

    uint8_t ReadByte(uint16_t address, int kind) override
    {
        if (logging)
        {
            if (kind == BUS_FETCH)
                TakeTraceReads(address);
            log.push_back({kind, address, memory[address]});
        }
        return memory[address];
    }
    uint8_t InPort(uint8_t port) override
    {
        if (logging)
            log.push_back({BusAccess::PortIn, port, portValues[port]});
        return portValues[port];
    }
    void OutPort(uint8_t port, uint8_t value) override
    {
        if (logging)
            log.push_back({BusAccess::PortOut, port, value});
    }
    void OnHalt(uint16_t) override
    {
        ++haltCalls;
        if (haltCalls == raiseAfterHaltCalls)
            IntRequest.fetch_or(raiseRequest);
    }

    // Moves the trace step's reads of the instruction at `pc` from the end of the log to traceLog. They are
    // the formatter's reads, possibly followed by a sink's own reads of the instruction's bytes.
    void TakeTraceReads(uint16_t pc)
    {
        std::vector<BusAccess> expected;
        CDiscardingTraceSink discard;
        FormatTraceWith(
            pc,
            [&](uint16_t address) {
                expected.push_back({BUS_READ, address, memory[address]});
                return memory[address];
            },
            discard);
        size_t tail = log.size();
        while (tail > 0 && log[tail - 1].kind == BUS_READ &&
               static_cast<uint16_t>(log[tail - 1].address - pc) < 4)
            --tail;
        const auto at =
            std::search(log.begin() + static_cast<long>(tail), log.end(), expected.begin(), expected.end());
        if (at == log.end())
        {
            ++missingTraceReads;
            return;
        }
        traceLog.assign(at, log.end());
        log.erase(at, log.end());
    }

    // The loop chosen by s_boundLoop. It hides z80::Run, which stays the generic loop.
    void Run()
    {
        if (s_boundLoop)
            RunBound();
        else
            z80::Run();
    }
    // RunAs<CTestMachine>, instantiated once for the whole suite in test_machine.cpp.
    void RunBound();

    // Places bytes at an address (wrapping at 0xFFFF), bypassing the bus and the log.
    void Load(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memory[address++] = b;
    }

    void SetReadOnly(uint16_t first, uint16_t last)
    {
        for (unsigned a = first; a <= last; ++a)
            readOnly[a] = true;
    }

    // Loads the bytes at PC and executes exactly one instruction; returns its T-states. An invalid
    // opcode leaves Running clear and its StopCode, as Run does.
    int32_t Step(std::initializer_list<uint8_t> bytes)
    {
        Load(PC, bytes);
        return Step();
    }

    // Executes exactly one instruction at PC; returns its T-states.
    int32_t Step()
    {
        log.clear();
        traceLog.clear();
        const uint32_t before = TStates;
        const int32_t running = Running;
        const int32_t stopCode = StopCode;
        StopCode = 0;
        Running = 0;
        Run();
        if (StopCode == 0)
        {
            // Not an invalid opcode: put back the run flag and stop code the step borrowed.
            Running = running;
            StopCode = stopCode;
        }
        return static_cast<int32_t>(TStates - before);
    }

    uint16_t BC() const { return static_cast<uint16_t>((B << 8) | C); }
    uint16_t DE() const { return static_cast<uint16_t>((D << 8) | E); }
    uint16_t HLpair() const { return static_cast<uint16_t>((H << 8) | L); }
    void SetBC(uint16_t v) { B = uint8_t(v >> 8), C = uint8_t(v); }
    void SetDE(uint16_t v) { D = uint8_t(v >> 8), E = uint8_t(v); }
    void SetHL(uint16_t v) { H = uint8_t(v >> 8), L = uint8_t(v); }

    // Accesses of one kind from the last Step, in order.
    std::vector<BusAccess> AccessesOfKind(int kind) const
    {
        std::vector<BusAccess> out;
        for (const BusAccess& a : log)
            if (a.kind == kind)
                out.push_back(a);
        return out;
    }
};
