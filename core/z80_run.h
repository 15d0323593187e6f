// The execution loop bound to a machine class: RunAs<M>, and the loop's steps that both loops share.
//
// A machine whose bus operations are final (or that declares DIRECT_BUS, see z80::Bus) opts in with
// `void Run() { RunAs<ThisClass>(); }` in a source file that includes this header. The loop and every
// handler are then instantiated for that class: the bus calls are direct and inlined, and dispatch is
// generated from the same grids as the seven tables (with labels as values where the compiler has them, a
// switch otherwise), so the opcode map stays in one place. Handlers are always inlined, the prefix tables'
// dispatch included: for z80 itself they are only ever called through the tables, which keep their own
// out-of-line copies.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "core/z80.h"
#include "core/z80_grids.h"
#include "trace/trace_format.h"

#if defined(__GNUC__) || defined(__clang__)
#define VEK_Z80_LABELS_AS_VALUES 1
#else
#define VEK_Z80_LABELS_AS_VALUES 0
#endif

// X(n) for every opcode n from 0x00 to 0xFF, in order.
// clang-format off
#define VEK_Z80_ROW(X, h)                                                                             \
    X(0x##h##0) X(0x##h##1) X(0x##h##2) X(0x##h##3) X(0x##h##4) X(0x##h##5) X(0x##h##6) X(0x##h##7)   \
    X(0x##h##8) X(0x##h##9) X(0x##h##A) X(0x##h##B) X(0x##h##C) X(0x##h##D) X(0x##h##E) X(0x##h##F)
#define VEK_Z80_EACH_OPCODE(X)                                                                        \
    VEK_Z80_ROW(X, 0) VEK_Z80_ROW(X, 1) VEK_Z80_ROW(X, 2) VEK_Z80_ROW(X, 3)                           \
    VEK_Z80_ROW(X, 4) VEK_Z80_ROW(X, 5) VEK_Z80_ROW(X, 6) VEK_Z80_ROW(X, 7)                           \
    VEK_Z80_ROW(X, 8) VEK_Z80_ROW(X, 9) VEK_Z80_ROW(X, A) VEK_Z80_ROW(X, B)                           \
    VEK_Z80_ROW(X, C) VEK_Z80_ROW(X, D) VEK_Z80_ROW(X, E) VEK_Z80_ROW(X, F)
// clang-format on

// One case per opcode of a grid held in `table`: the handler of that cell, called directly.
#define VEK_Z80_CASE(n)                                                                                      \
    case n: {                                                                                                \
        constexpr Handler handler = table[n];                                                                \
        return (this->*handler)(pc);                                                                         \
    }
#define VEK_Z80_INDEXED_CASE(n)                                                                              \
    case n: {                                                                                                \
        constexpr IndexedHandler handler = table[n];                                                         \
        return (this->*handler)(d, pc);                                                                      \
    }

// Interrupt acceptance --------------------------------------------------------------------------------------

template <class M> void z80::AcceptInterrupt(int32_t request)
{
    if (request == INT_NMI)
    {
        IFF = static_cast<uint8_t>((IFF & 1) << 1);
        EnterService<M>(0x0066);
    }
    else if (request == INT_MASKABLE && IFF == 3)
    {
        IFF = 0;
        if (IM == 1)
        {
            EnterService<M>(0x0038);
        }
        // Modes 0 and 2 would take an instruction or a vector from the interrupting device; the core
        // has no such path, so the request only clears IFF and stays pending.
    }
}

// Pushes PC and jumps to the service routine. The request is cleared between the two writes, keeping the
// host's bits, which another thread may have raised meanwhile.
template <class M> void z80::EnterService(uint16_t address)
{
    --SP;
    Write<M>(SP, static_cast<uint8_t>(PC >> 8));
    IntRequest.fetch_and(INT_HOST_BITS, std::memory_order_relaxed);
    --SP;
    Write<M>(SP, static_cast<uint8_t>(PC));
    PC = address;
}

// The boundary before an instruction while IntRequest is not 0: a host stop, interrupt acceptance, and the
// boundary hook or else the breakpoint test (with a trace sink attached the bit of the sink alone brings the
// loop here). False when the loop is to return.
template <class M> bool z80::AtBoundary(int32_t request)
{
    if (request & INT_RETURN_BITS)
    {
        LowerRunningCleared();
        return false;
    }
    if (const int32_t interrupt = request & ~INT_HOST_BITS)
        AcceptInterrupt<M>(interrupt);
    if (request & INT_BOUNDARY_HOOK)
    {
        // A hook that ended a HALT wait has had its say for this boundary.
        if (m_bLeftHaltWait)
        {
            m_bLeftHaltWait = false;
            return false;
        }
        if (!Bus<M>().OnBoundary(false))
            return false;
    }
    else if ((request & INT_BREAKPOINT_TEST) && BreakpointAt(PC) && !ResumesHaltWait())
        return Bus<M>().OnBreakpoint();
    return true;
}

// The trace step ----------------------------------------------------------------------------------------------

template <class M> void z80::TraceStep()
{
    const auto read = [this](uint16_t address) { return Read<M>(address); };
    if (m_pTraceSink) [[unlikely]]
    {
        if constexpr (std::is_same_v<M, z80>)
        {
            TraceSink(PC);
            TraceInstruction(PC);
        }
        else
        {
            // A sink may detach itself when told the address; the instruction is then read as without one,
            // as TraceInstruction does.
            m_pTraceSink->Address(PC);
            if (m_pTraceSink)
                FormatTraceWith(PC, read, *m_pTraceSink);
            else
                TraceReadsOnly<M>(PC);
        }
    }
    else
        TraceReadsOnly<M>(PC);
}

// What TraceInstruction reads without a sink, in place; where M's reads have no effect it costs nothing.
template <class M> void z80::TraceReadsOnly(uint16_t pc)
{
    ReadTraceInstruction(pc, [this](uint16_t address) { return Read<M>(address); });
}

// Steps 1 and 2 of every pass: the boundary (only while IntRequest is not the form's quiet value, or at an
// address in the set of the watched form) and the trace step, with the loop's PC in pc. Everything beyond
// the short ways sees PC in place, and may change it.
template <class M, bool watched> z80::Pass z80::BeforeInstruction(uint16_t& pc)
{
    // The only atomic the loop reads: interrupt requests and the host's bits share it. The watched form
    // expects the test's bit there and nothing else, and reads the address's byte of the set. The way out
    // reads the word again (a value at least as new as the one compared), so that the short way is a single
    // compare.
    constexpr int32_t quiet = watched ? INT_BREAKPOINT_TEST : 0;
    if (IntRequest.Differs<quiet>() || (watched && BreakpointAt(pc))) [[unlikely]]
    {
        const int32_t request = IntRequest.load(std::memory_order_relaxed);
        PC = pc;
        // The test switched since the form was chosen: the other form takes this boundary.
        if (((request & INT_BREAKPOINT_TEST) != 0) != watched)
            return Pass::Switch;
        if (!AtBoundary<M>(request))
            return Pass::Return;
        TraceStep<M>();
        pc = PC;
    }
    else
        TraceReadsOnly<M>(pc);
    return Pass::Execute;
}

// Prefixes ----------------------------------------------------------------------------------------------------

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::PrefixCB(uint16_t& pc)
{
    if constexpr (std::is_same_v<M, z80>)
        return s_cbTable[FetchByte<M>(pc)](*this);
    else
    {
        static constexpr HandlerTable table = CbGrid<M>();
        switch (FetchByte<M>(pc))
        {
            VEK_Z80_EACH_OPCODE(VEK_Z80_CASE)
        }
        __builtin_unreachable();
    }
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::PrefixED(uint16_t& pc)
{
    if constexpr (std::is_same_v<M, z80>)
        return s_edTable[FetchByte<M>(pc)](*this);
    else
    {
        static constexpr HandlerTable table = EdGrid<M>();
        switch (FetchByte<M>(pc))
        {
            VEK_Z80_EACH_OPCODE(VEK_Z80_CASE)
        }
        __builtin_unreachable();
    }
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::PrefixDD(uint16_t& pc)
{
    if constexpr (std::is_same_v<M, z80>)
        return s_ddTable[FetchByte<M>(pc)](*this);
    else
    {
        static constexpr HandlerTable table = IndexGrid<M, &z80::IX>();
        switch (FetchByte<M>(pc))
        {
            VEK_Z80_EACH_OPCODE(VEK_Z80_CASE)
        }
        __builtin_unreachable();
    }
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::PrefixFD(uint16_t& pc)
{
    if constexpr (std::is_same_v<M, z80>)
        return s_fdTable[FetchByte<M>(pc)](*this);
    else
    {
        static constexpr HandlerTable table = IndexGrid<M, &z80::IY>();
        switch (FetchByte<M>(pc))
        {
            VEK_Z80_EACH_OPCODE(VEK_Z80_CASE)
        }
        __builtin_unreachable();
    }
}

// DD CB d op and FD CB d op: the displacement comes before the final opcode byte.
template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::PrefixIndexCB(uint16_t& pc)
{
    const int8_t d = static_cast<int8_t>(FetchByte<M>(pc));
    const uint8_t op = FetchByte<M>(pc);
    if constexpr (std::is_same_v<M, z80>)
    {
        if constexpr (ii == &z80::IX)
            return s_ddcbTable[op](*this, d);
        else
            return s_fdcbTable[op](*this, d);
    }
    else
    {
        static constexpr IndexedHandlerTable table = IndexedBitGrid<M, ii>();
        switch (op)
        {
            VEK_Z80_EACH_OPCODE(VEK_Z80_INDEXED_CASE)
        }
        __builtin_unreachable();
    }
}

// The bound loop -------------------------------------------------------------------------------------------

template <class M> void z80::RunAs()
{
    static_assert(std::is_base_of_v<z80, M>, "RunAs binds the loop to a machine derived from z80");
    // With Running clear on entry, one pass through the switch form (in the form the test's state calls
    // for, so that it never switches).
    if (!Running) [[unlikely]]
    {
        LowerRunningCleared();
        uint16_t pc = PC;
        if ((BreakpointTestOn() ? StepBound<M, true>(pc) : StepBound<M, false>(pc)) == Pass::Execute)
            PC = pc;
        LowerRunningCleared();
        return;
    }
    while (BreakpointTestOn() ? RunBound<M, true>() : RunBound<M, false>())
    {
    }
}

template <class M, bool watched> bool z80::RunBound()
{
    // PC lives in a local while the bus is called directly: memory operations then see it as they see
    // nothing else of the processor's, and everything else (the ports, the HALT wait's calls, the boundary's
    // slow way, the trace sink, the return) finds it in place. Through a virtual bus it stays in place.
    uint16_t localPc = PC;
    uint16_t& pc = LocalPc<M>() ? localPc : PC;
#if VEK_Z80_LABELS_AS_VALUES
    static constexpr HandlerTable table = MainGrid<M>();
    // Threaded: every block adds its own T-states and ends with the next boundary, trace step, fetch and
    // jump, so that each opcode's jump is predicted on its own. (The prefixes dispatch by a switch inside
    // their block: every address-taken label is a possible target of every computed jump, and the
    // compiler's work grows with the square of their number.)
    // Where M asks for it (RequestsByDetour) the unwatched form does not test IntRequest at all: it jumps
    // through the table whose address IntRequest gives (QuickTable), which every raise moves to the table's
    // second half while something is pending. That half is the way round: it takes the fetch back and goes
    // to the boundary.
    constexpr bool detour = !watched && RequestsByDetour<M>();
#define VEK_Z80_LABEL(n) &&op_##n,
#define VEK_Z80_ROUND(n) &&way_round,
    alignas(4096) static const void* const labels[512] = {VEK_Z80_EACH_OPCODE(VEK_Z80_LABEL)
                                                              VEK_Z80_EACH_OPCODE(VEK_Z80_ROUND)};
    if constexpr (detour)
        IntRequest.EnterQuickLoop(labels);
#undef VEK_Z80_ROUND
#undef VEK_Z80_LABEL
#define VEK_Z80_NEXT                                                                                         \
    {                                                                                                        \
        if constexpr (detour)                                                                                \
        {                                                                                                    \
            goto* IntRequest.QuickTable()[Bus<M>().ReadByte(pc++, BUS_FETCH)];                               \
        }                                                                                                    \
        else                                                                                                 \
        {                                                                                                    \
            if (const Pass pass = BeforeInstruction<M, watched>(pc); pass != Pass::Execute) [[unlikely]]     \
                return pass == Pass::Switch;                                                                 \
            goto* labels[Bus<M>().ReadByte(pc++, BUS_FETCH)];                                                \
        }                                                                                                    \
    }
#define VEK_Z80_BLOCK(n)                                                                                     \
    op_##n:                                                                                                  \
    {                                                                                                        \
        constexpr Handler handler = table[n];                                                                \
        TStates += static_cast<uint32_t>((this->*handler)(pc));                                              \
        /* Kept a separate add: merged with the T-states' into one vector add it costs more. */              \
        std::atomic_signal_fence(std::memory_order_seq_cst);                                                 \
        ++R;                                                                                                 \
    }                                                                                                        \
    VEK_Z80_NEXT

        // The boundary in full, then the fetch and the jump to the instruction, whatever the detour.
#define VEK_Z80_AROUND                                                                                       \
    {                                                                                                        \
        if (const Pass pass = BeforeInstruction<M, false>(pc); pass != Pass::Execute) [[unlikely]]           \
            return pass == Pass::Switch;                                                                     \
        goto* labels[Bus<M>().ReadByte(pc++, BUS_FETCH)];                                                    \
    }

    // Whatever clears Running raises INT_RUNNING_CLEARED, which the next boundary test sees.
    if constexpr (detour)
        VEK_Z80_AROUND
    else
        VEK_Z80_NEXT

way_round:
    if constexpr (detour)
    {
        --pc;
        IntRequest.SettleDetour();
        VEK_Z80_AROUND
    }
    else
        __builtin_unreachable();

    VEK_Z80_EACH_OPCODE(VEK_Z80_BLOCK)
#undef VEK_Z80_BLOCK
#undef VEK_Z80_NEXT
#undef VEK_Z80_AROUND
#else
    Pass pass;
    while ((pass = StepBound<M, watched>(pc)) == Pass::Execute)
    {
    }
    return pass == Pass::Switch;
#endif
}

// One pass of the bound loop through the switch form of the dispatch: anything but Execute when the loop is
// to leave before the instruction (PC is then in place).
template <class M, bool watched> z80::Pass z80::StepBound(uint16_t& pc)
{
    if (const Pass pass = BeforeInstruction<M, watched>(pc); pass != Pass::Execute)
        return pass;
    TStates += static_cast<uint32_t>(Dispatch<M>(Bus<M>().ReadByte(pc++, BUS_FETCH), pc));
    ++R;
    return Pass::Execute;
}

// The switch form of the bound dispatch, for compilers without labels as values.
template <class M> int32_t z80::Dispatch(uint8_t opcode, uint16_t& pc)
{
    static constexpr HandlerTable table = MainGrid<M>();
    switch (opcode)
    {
        VEK_Z80_EACH_OPCODE(VEK_Z80_CASE)
    }
    __builtin_unreachable();
}
