// The Z80 processor at the level of whole instructions: register file, execution loop, handler tables.
//
// The class has no memory and no devices: a derived machine supplies the bus through the virtual
// operations. Every opcode byte selects a member-function handler from one of seven constant tables
// (main, CB, DD, ED, FD, DDCB, FDCB); a handler returns the T-states of its whole instruction.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

class CTraceSink;

// The bound loop inlines every handler. Builds under sanitizers leave that to the compiler: instrumented,
// the forced whole takes the compiler many times longer to build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEK_Z80_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEK_Z80_SANITIZED 1
#endif
#if (defined(__GNUC__) || defined(__clang__)) && !defined(VEK_Z80_SANITIZED)
#define VEK_Z80_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define VEK_Z80_ALWAYS_INLINE inline
#endif

// The loop's compare of IntRequest with memory, and a barrier that keeps a variable's two updates apart.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VEK_Z80_SANITIZED)
#define VEK_Z80_COMPARE_IN_MEMORY 1
#else
#define VEK_Z80_COMPARE_IN_MEMORY 0
#endif
#if defined(__GNUC__) || defined(__clang__)
#define VEK_Z80_IN_MEMORY(variable) asm("" : "+m"(variable))
#else
#define VEK_Z80_IN_MEMORY(variable)
#endif

// The interrupt input and the host's bits of the processor in one atomic word, so that the loop reads one
// value per instruction. A request is raised and taken back only through Raise and Lower, which keep the
// host's bits; the type has no plain store, which would wipe them.
class CIntRequest
{
public:
    explicit CIntRequest(int32_t value) : m_nValue(value), m_nTable(DETOUR) {}
    CIntRequest(const CIntRequest&) = delete;
    CIntRequest& operator=(const CIntRequest&) = delete;

    int32_t load(std::memory_order order = std::memory_order_seq_cst) const { return m_nValue.load(order); }
    // Whether a relaxed load would not give `value`: on x86-64 one compare of the word in memory, which the
    // compiler does not make of an atomic load.
    template <int32_t value> VEK_Z80_ALWAYS_INLINE bool Differs() const;
    operator int32_t() const { return load(); }
    // A raise is sequentially consistent (on x86 the same instruction as any other order), and raises the
    // detour after it: see SettleDetour.
    int32_t fetch_or(int32_t bits)
    {
        const int32_t before = m_nValue.fetch_or(bits, std::memory_order_seq_cst);
        RaiseDetour();
        return before;
    }
    // A raise by the processor's own thread, which alone takes the detour back: in program order, with no
    // fence and no call in the loop.
    void RaiseOnThisThread(int32_t bits)
    {
        m_nValue.fetch_or(bits, std::memory_order_relaxed);
        m_nTable.fetch_or(DETOUR, std::memory_order_relaxed);
    }
    int32_t fetch_and(int32_t bits, std::memory_order order = std::memory_order_seq_cst)
    {
        return m_nValue.fetch_and(bits, order);
    }
    // Makes `request` (a request value: 0 none, 1 non-maskable, 2 maskable) the pending request in place of
    // the one before; any thread.
    void Raise(int32_t request);
    // Takes back a pending request; any thread.
    void Lower() { Raise(0); }

    // The quick loop's table of jumps (see RunBound), 4 KiB aligned: its address with DETOUR added while
    // the word has not been 0 since the loop last looked, which takes every jump into the table's second
    // half, the way round to the boundary. Whatever raises a bit raises the detour after it; only the
    // processor's thread takes it back, in SettleDetour. The loop enters with the detour raised.
    static constexpr uintptr_t DETOUR = 256 * sizeof(void*);
    void EnterQuickLoop(const void* const* table)
    {
        m_nTable.store(reinterpret_cast<uintptr_t>(table) | DETOUR);
    }
    const void* const* QuickTable() const
    {
        return reinterpret_cast<const void* const*>(m_nTable.load(std::memory_order_relaxed));
    }
    // In the loop's way round: the detour taken back where the word is 0, raised again where a bit was
    // raised meanwhile. Raises change the word, then the detour; this takes the detour back, then reads
    // the word, all four sequentially consistent: either the read sees the raise, or the raise's detour
    // comes after this one's take-back. Two RMWs and a load, only where the word has gone back to 0.
    void SettleDetour()
    {
        if (m_nValue.load(std::memory_order_relaxed) != 0)
            return;
        TakeDetourBack();
    }

private:
    // Out of line: in the loop's handlers a store of the detour would keep the loop's PC out of a register.
    void RaiseDetour();
    void TakeDetourBack();

    std::atomic<int32_t> m_nValue;
    std::atomic<uintptr_t> m_nTable;
};

#if VEK_Z80_COMPARE_IN_MEMORY
template <int32_t value> bool CIntRequest::Differs() const
{
    asm goto("cmpl %1, %0\n\tjne %l2" : : "m"(m_nValue), "i"(value) : "cc" : differs);
    return false;
differs:
    return true;
}
#else
template <int32_t value> bool CIntRequest::Differs() const
{
    return m_nValue.load(std::memory_order_relaxed) != value;
}
#endif

// The word at `address` of a flat 64 KiB memory, low byte first, wrapping at 0xFFFF: what two reads of
// such a memory give, for the ReadWord of a machine (see z80::ReadPair).
inline uint16_t FlatMemoryWord(const std::array<uint8_t, 65536>& memory, uint16_t address)
{
    if (address == 0xFFFF || std::endian::native != std::endian::little) [[unlikely]]
        return static_cast<uint16_t>(memory[address] | memory[static_cast<uint16_t>(address + 1)] << 8);
    uint16_t word;
    std::memcpy(&word, &memory[address], sizeof word);
    return word;
}

class z80;
// A processor's bytes as the trace reads them (see CTraceBytes): data reads on its bus.
uint8_t TraceByte(z80& cpu, uint16_t address);

// Running as the loop sees it: an int32_t to read and to assign, whose assignment of 0 also raises the loop's
// bit in IntRequest (z80::INT_RUNNING_CLEARED), so that the loop learns of it from its one test of IntRequest
// before the next instruction, whoever cleared it: an invalid opcode, a bus operation, OnHalt or the hook.
// Assigning any other value takes the bit back.
class CRunningFlag
{
public:
    CRunningFlag(int32_t value, CIntRequest& request) : m_nValue(value), m_request(request) {}
    CRunningFlag(const CRunningFlag&) = delete;
    CRunningFlag& operator=(const CRunningFlag& other) { return *this = static_cast<int32_t>(other); }
    inline CRunningFlag& operator=(int32_t value);
    operator int32_t() const { return m_nValue; }

private:
    int32_t m_nValue;
    CIntRequest& m_request;
};

// A set of processor addresses, one bit each, and beside the bits a byte per address that is not 0 for the
// addresses in the set: the loop's breakpoint test reads that byte, one compare with 0 (see Marks).
class CBreakpointSet
{
public:
    static constexpr std::size_t SIZE = 65536;

    bool test(uint16_t address) const { return m_marks[address] != 0; }
    bool operator[](uint16_t address) const { return test(address); }
    void set(uint16_t address, bool on = true)
    {
        const uint64_t bit = uint64_t{1} << (address & 63);
        m_words[address >> 6] = on ? m_words[address >> 6] | bit : m_words[address >> 6] & ~bit;
        m_marks[address] = on ? 1 : 0;
    }
    void flip(uint16_t address) { set(address, !test(address)); }
    void reset()
    {
        m_words.fill(0);
        m_marks.fill(0);
    }
    bool any() const;
    std::size_t count() const;
    static constexpr std::size_t size() { return SIZE; }
    // The set a byte per address, indexed by the address.
    const uint8_t* Marks() const { return m_marks.data(); }

private:
    std::array<uint64_t, SIZE / 64> m_words{};
    std::array<uint8_t, SIZE> m_marks{};
};

class z80
{
public:
    // Bus access kinds passed to ReadByte and WriteByte.
    static constexpr int BUS_READ = 0;
    static constexpr int BUS_FETCH = 1;
    static constexpr int BUS_WRITE = 2;

    // Values of IntRequest.
    static constexpr int32_t INT_NONE = 0;
    static constexpr int32_t INT_NMI = 1;
    static constexpr int32_t INT_MASKABLE = 2;

    // Reasons an invalid-opcode handler records in StopCode.
    static constexpr int32_t STOP_INVALID = 4;
    static constexpr int32_t STOP_INVALID_INDEXED = 5;

    // A host's request to stop at the next instruction boundary. It lives in a bit of IntRequest above
    // the request values, so the loop still reads one atomic per instruction. See RequestStop.
    static constexpr int32_t INT_STOP_REQUEST = 0x40000000;
    // A host's standing request to see every instruction boundary (see OnBoundary), in a third bit of
    // IntRequest: a loop without it costs nothing more than before.
    static constexpr int32_t INT_BOUNDARY_HOOK = 0x20000000;
    // Raised while a trace sink is attached, so that the loop's one test of IntRequest also covers the
    // sink: without one the trace step takes the short way.
    static constexpr int32_t INT_TRACE_SINK = 0x10000000;
    // Raised whenever Running is set to 0 (see CRunningFlag), so that the loop learns of it from its one
    // test of IntRequest before the next instruction instead of testing Running after every one. The loop
    // lowers it as it returns, and setting Running again takes it back. (Nothing runs between the clearing
    // and that test, so only a store into IntRequest from another thread could lose it, as it would lose
    // the other host bits: hosts raise requests with fetch_or.)
    static constexpr int32_t INT_RUNNING_CLEARED = 0x08000000;
    // Raised while a set of breakpoints is to be tested before each instruction (see SetBreakpointTest).
    static constexpr int32_t INT_BREAKPOINT_TEST = 0x04000000;
    // A host's request that Run return at the next instruction boundary, as for a stop request, which the
    // host takes back itself (see RequestReturn): for a look at the machine now and then from the
    // processor's own thread, apart from the stop request that parking the thread owns.
    static constexpr int32_t INT_RETURN_REQUEST = 0x02000000;
    // The bits that are the host's settings rather than requests, and the loop's own.
    static constexpr int32_t INT_HOST_BITS = INT_STOP_REQUEST | INT_BOUNDARY_HOOK | INT_TRACE_SINK |
                                             INT_RUNNING_CLEARED | INT_BREAKPOINT_TEST | INT_RETURN_REQUEST;
    // The bits that end Run before the next instruction (and a HALT wait, as a stop request does).
    static constexpr int32_t INT_RETURN_BITS = INT_STOP_REQUEST | INT_RUNNING_CLEARED | INT_RETURN_REQUEST;

    z80();
    virtual ~z80();

    virtual void WriteByte(uint16_t address, uint8_t value, int kind) = 0;
    virtual uint8_t ReadByte(uint16_t address, int kind) = 0;
    virtual uint8_t InPort(uint8_t port) = 0;
    virtual void OutPort(uint8_t port, uint8_t value) = 0;
    virtual void OnHalt(uint16_t pc);

    // Runs instructions until one ends with Running clear; returns after that instruction (whoever cleared
    // Running: an invalid-opcode handler, a bus operation, OnHalt or the hook; with Running clear on entry
    // it runs one, and a HALT wait that Running is cleared in ends as for a host stop). It also
    // returns, before the next instruction, while a host stop request is raised. Each instruction is
    // dispatched through the seven tables, and the trace step reads it on the bus whether or not a sink
    // is attached.
    void Run();

    // The same loop and handlers bound to the machine class M (core/z80_run.h): M derives from z80, and
    // where its bus operations are final (or it declares DIRECT_BUS, see Bus) they are called directly and
    // inlined. A machine opts in with
    // `void Run() { RunAs<ThisClass>(); }` in a source file that includes core/z80_run.h. Everything Run
    // does, RunAs does alike: bus accesses in the same order, the trace step, the boundary hook. Where the
    // bus is called directly, the loop keeps PC in a local: M's memory operations do not see it in place
    // (its ports, OnHalt, the hook, the breakpoint test's call and the trace sink do).
    template <class M> void RunAs();

    // The start state of a machine that clears what the processor leaves open: A to L and F of both sets,
    // IX, IY, SP and IFF become 0, as do TStates and StopCode. Call only while Run is not running.
    void ClearRegisters();

    // PC, I, R, IM, IntRequest and IFF become 0; a HALT wait is left. Call only while Run is not running.
    // The boundary hook and the trace sink are the host's settings, not processor state: they stay.
    void Reset();

    // The boundary hook, for a host that paces the processor or debugs it. While it is on, the loop calls
    // OnBoundary(false) before each instruction, after interrupt acceptance, with PC on the instruction;
    // and a HALT wait calls OnBoundary(true) on each of its passes, with PC past the HALT. A false return
    // ends Run at that point as a stop request does (out of a HALT wait with PC back on the HALT; the next
    // Run then asks OnBoundary(false) before it executes the HALT again). The hook may change registers.
    // Switch it only from the processor's own thread or while Run is not running.
    void SetBoundaryHook(bool on)
    {
        if (on)
            IntRequest.fetch_or(INT_BOUNDARY_HOOK);
        else
            IntRequest.fetch_and(~INT_BOUNDARY_HOOK, std::memory_order_acq_rel);
    }
    bool BoundaryHookOn() const
    {
        return (IntRequest.load(std::memory_order_acquire) & INT_BOUNDARY_HOOK) != 0;
    }
    virtual bool OnBoundary(bool halted);

    // The breakpoint test, for a host that needs to see only the boundaries at some addresses: while a set
    // is given (nullptr: none), the loop calls OnBreakpoint() before each instruction whose address is in
    // the set, after interrupt acceptance, with PC on it, as the hook would; a false return ends Run there.
    // The boundary hook, while on, takes its place. A HALT whose wait a host stop (or the hook) ended is not
    // tested again on its way back into the wait. The set is read while Run runs: change it, and switch the
    // test, only from the processor's own thread or while Run is not running; a change takes effect at the
    // next boundary. Both loops come in two forms, one for the test, in which an address outside the set
    // costs one byte compare: each Run starts in the form the test's state calls for, and a form that finds
    // the test switched on or off leaves before the boundary for the other. (Either form makes the same
    // calls; the wrong one only takes its slow way before every instruction.)
    void SetBreakpointTest(const CBreakpointSet* breakpoints)
    {
        m_pBreakpoints = breakpoints;
        m_pBreakpointMarks = breakpoints ? breakpoints->Marks() : nullptr;
        if (breakpoints)
            IntRequest.fetch_or(INT_BREAKPOINT_TEST);
        else
            IntRequest.fetch_and(~INT_BREAKPOINT_TEST, std::memory_order_acq_rel);
    }
    bool BreakpointTestOn() const
    {
        return (IntRequest.load(std::memory_order_acquire) & INT_BREAKPOINT_TEST) != 0;
    }
    virtual bool OnBreakpoint();
    // At a boundary (in the hook, or a breakpoint's call): PC is on a HALT whose wait a host stop or the hook
    // ended, and nothing has run since, so that executing it goes on with the same wait.
    bool ResumesHaltWait() const { return PC == m_nHaltResumePc && CountedPasses() == m_nHaltResumeMark; }

    // The trace step: the loop hands every instruction to an attached sink before it executes. Without
    // a sink (the trainer's own setting) the step still reads the instruction and drops what it formats.
    // The loop looks at the sink before every instruction, so a sink attached or detached while Run is
    // running takes effect at the next instruction; a caller may rely only on the next Run call.
    // Attach or detach only from the processor's own thread (the boundary hook included) or while Run is
    // not running.
    void SetTraceSink(CTraceSink* sink)
    {
        m_pTraceSink = sink;
        if (sink)
            IntRequest.fetch_or(INT_TRACE_SINK);
        else
            IntRequest.fetch_and(~INT_TRACE_SINK, std::memory_order_acq_rel);
    }
    CTraceSink* GetTraceSink() const { return m_pTraceSink; }
    // Passes the address of the next instruction to the sink.
    void TraceSink(uint16_t pc);
    // Formats the instruction at pc for the sink (reads with BUS_READ only) and returns its length.
    int TraceInstruction(uint16_t pc);
    // The trace's byte reader for a processor: context is the z80, each byte a BUS_READ on its bus. A
    // text sink that renders a processor's trace reads through CTraceBytes(cpu), which joins the two.
    static uint8_t ReadForTrace(void* cpu, uint16_t address);

    // Host control of the processor thread, callable from any thread. RequestStop makes Run return at
    // the next instruction boundary, also from inside a HALT wait (the HALT is then executed again once
    // Run is called after ClearStop). The interrupt logic ignores the bit.
    void RequestStop() { IntRequest.fetch_or(INT_STOP_REQUEST); }
    void ClearStop() { IntRequest.fetch_and(~INT_STOP_REQUEST, std::memory_order_acq_rel); }
    bool StopRequested() const
    {
        return (IntRequest.load(std::memory_order_acquire) & INT_STOP_REQUEST) != 0;
    }
    // The same for a host's own looks (INT_RETURN_REQUEST), any thread; TakeReturnRequest lowers it again
    // and says whether it was raised.
    void RequestReturn() { IntRequest.fetch_or(INT_RETURN_REQUEST); }
    bool TakeReturnRequest()
    {
        return (IntRequest.fetch_and(~INT_RETURN_REQUEST, std::memory_order_relaxed) & INT_RETURN_REQUEST) !=
               0;
    }

    // The register file. Pairs have no storage of their own: BC is B * 256 + C, and so on. Each pair's two
    // registers lie side by side, low byte first, so that on a little-endian host the pair is one 16-bit
    // access (see Pair).
    uint8_t C, B, E, D, L, H, A;
    uint32_t F;
    uint16_t IX, IY;
    uint8_t C_, B_, E_, D_, L_, H_, A_;
    uint32_t F_;
    uint16_t PC, SP;
    uint8_t I;
    uint8_t IFF;
    uint32_t R, TStates;
    CIntRequest IntRequest;
    CRunningFlag Running;
    int32_t StopCode, IM;

    // The instructions executed and the passes of HALT waits since construction, as R counts them but
    // unaffected by the loads of R (LD R,A, Reset, LoadR): it only ever goes up, and wraps at 2^32.
    uint32_t CountedPasses() const { return R + m_nRBias; }
    // Sets R as LD R,A does, for a host (a debugger's edit), keeping CountedPasses. Only while Run is not
    // running.
    void LoadR(uint32_t value)
    {
        m_nRBias += R - value;
        R = value;
    }

    // A handler takes PC by reference: the member for the generic loop, a local of the bound one.
    using Handler = int32_t (z80::*)(uint16_t& pc);
    using IndexedHandler = int32_t (z80::*)(int8_t d, uint16_t& pc);
    using HandlerTable = std::array<Handler, 256>;
    using IndexedHandlerTable = std::array<IndexedHandler, 256>;

    // The seven dispatch tables of the generic loop: plain functions, one per cell of a grid, each calling its
    // handler directly with PC in place.
    using DispatchHandler = int32_t (*)(z80& cpu);
    using IndexedDispatchHandler = int32_t (*)(z80& cpu, int8_t d);
    using DispatchTable = std::array<DispatchHandler, 256>;
    using IndexedDispatchTable = std::array<IndexedDispatchHandler, 256>;
    static const DispatchTable s_mainTable;
    static const DispatchTable s_cbTable;
    static const DispatchTable s_ddTable;
    static const DispatchTable s_edTable;
    static const DispatchTable s_fdTable;
    static const IndexedDispatchTable s_ddcbTable;
    static const IndexedDispatchTable s_fdcbTable;

    // The index registers as template arguments of the shared DD/FD handlers.
    using IndexRegister = uint16_t z80::*;

private:
    CTraceSink* m_pTraceSink = nullptr;
    const CBreakpointSet* m_pBreakpoints = nullptr;
    // The set's bytes (CBreakpointSet::Marks) while the test is on, which the loop's test reads.
    const uint8_t* m_pBreakpointMarks = nullptr;
    // Where a HALT whose wait a host stop or the hook ended stands, and CountedPasses as the next boundary
    // sees it if nothing ran meanwhile: that boundary is the same HALT entered again.
    int32_t m_nHaltResumePc = -1;
    uint32_t m_nHaltResumeMark = 0;
    // What the loads of R took away from its count (see CountedPasses).
    uint32_t m_nRBias = 0;
    // Set when the boundary hook ended a HALT wait, so that the loop returns before the next instruction.
    bool m_bLeftHaltWait = false;

    template <class M> void AcceptInterrupt(int32_t request);
    template <class M> void EnterService(uint16_t address);
    // The trace step: the sink's address, then the instruction formatted for the sink, or with no sink read
    // as the formatter reads it and dropped.
    template <class M> VEK_Z80_ALWAYS_INLINE void TraceStep();
    template <class M> VEK_Z80_ALWAYS_INLINE void TraceReadsOnly(uint16_t pc);
    template <class M> bool AtBoundary(int32_t request);
    // The HALT's wait is left with PC back on it (the loop then counts its pass): the next boundary, when
    // nothing runs meanwhile, brings it back into its wait.
    void LeaveHaltWait()
    {
        --PC;
        --R;
        m_nHaltResumePc = PC;
        m_nHaltResumeMark = CountedPasses() + 1;
    }
    bool BreakpointAt(uint16_t address) const { return m_pBreakpointMarks[address] != 0; }
    // What a pass of a loop does after the boundary before its instruction.
    enum class Pass
    {
        Execute, // the instruction, with the loop's PC on it
        Return,  // Run returns before the instruction, PC in place
        Switch,  // the loop leaves for its other form (see SetBreakpointTest), PC in place
    };
    // A loop's form: `watched` while the breakpoint test is on (BreakpointTestOn).
    template <class M, bool watched> VEK_Z80_ALWAYS_INLINE Pass BeforeInstruction(uint16_t& pc);
    template <class M> int32_t Dispatch(uint8_t opcode, uint16_t& pc);
    template <class M, bool watched> Pass StepBound(uint16_t& pc);
    // The bound loop in one form until it returns (false) or leaves for the other form (true).
    template <class M, bool watched> bool RunBound();
    template <bool watched> VEK_Z80_ALWAYS_INLINE Pass RunPass();
    // Clears Running on behalf of an invalid-opcode handler, which tells the loop.
    void ClearRunning(int32_t stopCode)
    {
        StopCode = stopCode;
        Running = 0;
    }
    // After a single pass, and before it: the bit that clearing Running raised is not left for the next Run.
    void LowerRunningCleared()
    {
        if (IntRequest.load(std::memory_order_relaxed) & INT_RUNNING_CLEARED)
            IntRequest.fetch_and(~INT_RUNNING_CLEARED, std::memory_order_relaxed);
    }

    // The bus as the machine class M sees it: M's operations as declared, so virtual calls for M = z80 and
    // direct, inlined calls where M's operations are final. A machine class that declares
    // `static constexpr bool DIRECT_BUS = true;` has its own operations called by their qualified names
    // instead: direct calls whether or not a class derived from it overrides them again (such a class binds
    // its own loop, or runs the generic one).
    template <class M> static constexpr bool DirectBus()
    {
        if constexpr (requires { M::DIRECT_BUS; })
            return M::DIRECT_BUS;
        else
            return false;
    }
    // Whether M's reads (fetches included) have no effect but their value, which M declares with
    // `static constexpr bool READS_WITHOUT_EFFECT = true;`: the core may then read two bytes at once (see
    // ReadPair).
    template <class M> static constexpr bool ReadsWithoutEffect()
    {
        if constexpr (requires { M::READS_WITHOUT_EFFECT; })
            return M::READS_WITHOUT_EFFECT && LocalPc<M>();
        else
            return false;
    }
    // Whether the bound loop tests IntRequest by its detour (see RunBound), which such a machine asks for with
    // `static constexpr bool REQUESTS_BY_DETOUR = true;`: fewer host instructions per instruction while
    // nothing is pending, and more for every boundary that something pending brings to the full test (the
    // boundary hook's at each one). The loop then fetches an opcode that it does not execute yet.
    template <class M> static constexpr bool RequestsByDetour()
    {
        if constexpr (requires { M::REQUESTS_BY_DETOUR; })
            return M::REQUESTS_BY_DETOUR && ReadsWithoutEffect<M>();
        else
            return false;
    }
    // Where the bound loop keeps PC in a local: while M's bus operations are called directly.
    template <class M> static constexpr bool LocalPc() { return DirectBus<M>() || std::is_final_v<M>; }
    template <class M> struct BoundBus
    {
        M& machine;
        uint8_t ReadByte(uint16_t address, int kind)
        {
            if constexpr (DirectBus<M>())
                return machine.M::ReadByte(address, kind);
            else
                return machine.ReadByte(address, kind);
        }
        void WriteByte(uint16_t address, uint8_t value, int kind)
        {
            if constexpr (DirectBus<M>())
                machine.M::WriteByte(address, value, kind);
            else
                machine.WriteByte(address, value, kind);
        }
        uint8_t InPort(uint8_t port)
        {
            if constexpr (DirectBus<M>())
                return machine.M::InPort(port);
            else
                return machine.InPort(port);
        }
        void OutPort(uint8_t port, uint8_t value)
        {
            if constexpr (DirectBus<M>())
                machine.M::OutPort(port, value);
            else
                machine.OutPort(port, value);
        }
        void OnHalt(uint16_t pc)
        {
            if constexpr (DirectBus<M>())
                machine.M::OnHalt(pc);
            else
                machine.OnHalt(pc);
        }
        bool OnBoundary(bool halted)
        {
            if constexpr (DirectBus<M>())
                return machine.M::OnBoundary(halted);
            else
                return machine.OnBoundary(halted);
        }
        bool OnBreakpoint()
        {
            if constexpr (DirectBus<M>())
                return machine.M::OnBreakpoint();
            else
                return machine.OnBreakpoint();
        }
    };
    template <int op> VEK_Z80_ALWAYS_INLINE void AluOnA(uint8_t s);
    template <bool subtract> VEK_Z80_ALWAYS_INLINE void CarryArithmeticOnHL(uint16_t s);
    // F = (F & keep) | computed (which has no bit of keep), as an and and an or on F in place: the barrier
    // between them keeps the compiler from merging the two into a load, two operations and a store.
    template <uint32_t keep> VEK_Z80_ALWAYS_INLINE void MergeFlags(uint32_t computed)
    {
        F &= keep;
        VEK_Z80_IN_MEMORY(F);
        F |= computed;
    }
    template <class M> BoundBus<M> Bus() { return {static_cast<M&>(*this)}; }
    template <class M> uint8_t Read(uint16_t address) { return Bus<M>().ReadByte(address, BUS_READ); }
    template <class M> void Write(uint16_t address, uint8_t value)
    {
        Bus<M>().WriteByte(address, value, BUS_WRITE);
    }
    // The ports see PC in place (pc is read once the other arguments are).
    template <class M> uint8_t In(const uint16_t& pc, uint8_t port)
    {
        PC = pc;
        return Bus<M>().InPort(port);
    }
    template <class M> void Out(const uint16_t& pc, uint8_t port, uint8_t value)
    {
        PC = pc;
        Bus<M>().OutPort(port, value);
    }
    template <class M> uint8_t FetchByte(uint16_t& pc) { return Read<M>(pc++); }
    // Two reads, low byte first, at `at` and the address after it (wrapping): in one where M gives
    // `uint16_t ReadWord(uint16_t address)` for the two and its reads have no effect (ReadsWithoutEffect).
    template <class M> static constexpr bool ReadsWords()
    {
        return ReadsWithoutEffect<M>() && requires(M & machine, uint16_t at)
        {
            machine.ReadWord(at);
        };
    }
    template <class M> uint16_t ReadPair(uint16_t at)
    {
        if constexpr (ReadsWords<M>())
            return static_cast<M&>(*this).M::ReadWord(at);
        else
        {
            const uint8_t low = Read<M>(at);
            const uint8_t high = Read<M>(static_cast<uint16_t>(at + 1));
            return static_cast<uint16_t>(low | (high << 8));
        }
    }
    // PC is advanced once for both bytes: the two reads then do not wait on each other's PC update.
    template <class M> uint16_t FetchWord(uint16_t& pc)
    {
        const uint16_t at = pc;
        pc = static_cast<uint16_t>(at + 2);
        return ReadPair<M>(at);
    }
    template <class M> void Push(uint16_t value)
    {
        --SP;
        Write<M>(SP, static_cast<uint8_t>(value >> 8));
        --SP;
        Write<M>(SP, static_cast<uint8_t>(value));
    }
    // Byte by byte, as Push writes: on the host a read of a word that two byte stores have just written
    // waits for both to reach the cache.
    template <class M> uint16_t Pop()
    {
        const uint8_t low = Read<M>(SP++);
        const uint8_t high = Read<M>(SP++);
        return static_cast<uint16_t>((high << 8) | low);
    }
    uint16_t HL() const { return Pair<2>(); }
    template <int r> uint8_t& Reg();
    template <int p> uint16_t Pair() const;
    template <int p> void SetPair(uint16_t value);
    template <int cc> bool Condition() const;
    // PC moves by the displacement byte at PC, counted from the byte after it.
    template <class M> void JumpRelative(uint16_t& pc)
    {
        const int8_t e = static_cast<int8_t>(FetchByte<M>(pc));
        pc = static_cast<uint16_t>(pc + e);
    }

    // A grid's cells as the functions of a dispatch table.
    template <Handler handler> static int32_t Call(z80& cpu) { return (cpu.*handler)(cpu.PC); }
    template <IndexedHandler handler> static int32_t CallIndexed(z80& cpu, int8_t d)
    {
        return (cpu.*handler)(d, cpu.PC);
    }
    template <HandlerTable (*grid)()> struct Dispatching
    {
        static constexpr HandlerTable cells = grid();
        template <std::size_t... n> static constexpr DispatchTable Table(std::index_sequence<n...>)
        {
            return {&Call<cells[n]>...};
        }
        static constexpr DispatchTable table = Table(std::make_index_sequence<256>());
    };
    template <IndexedHandlerTable (*grid)()> struct IndexedDispatching
    {
        static constexpr IndexedHandlerTable cells = grid();
        template <std::size_t... n> static constexpr IndexedDispatchTable Table(std::index_sequence<n...>)
        {
            return {&CallIndexed<cells[n]>...};
        }
        static constexpr IndexedDispatchTable table = Table(std::make_index_sequence<256>());
    };

    // The five grids (core/z80_grids.h), each instantiated for a machine class M: the seven tables hold the
    // instantiations for z80, the bound loop of RunAs<M> dispatches on those for M. The DD/FD grid and the
    // DDCB/FDCB grid are written once and instantiated for IX and for IY.
    template <class M> static constexpr HandlerTable MainGrid();
    template <class M> static constexpr HandlerTable CbGrid();
    template <class M> static constexpr HandlerTable EdGrid();
    template <class M, IndexRegister ii> static constexpr HandlerTable IndexGrid();
    template <class M, IndexRegister ii> static constexpr IndexedHandlerTable IndexedBitGrid();

    // Every handler is a template over the machine class M, which it reaches the bus through.
    // Handler names spell the instruction with its operands: r a register, rr or qq a pair, n a byte, nn a
    // word, e a displacement, cc a condition, b a bit number; a trailing i marks an operand in memory: HLi is
    // (HL), nni is (nn), Ci is (C), iid is (IX+d) or (IY+d), iii is (IX) or (IY), ii the index register.

    // Shared handlers.
    int32_t NOP(uint16_t&) { return 4; }
    int32_t InvalidOpcode(uint16_t&)
    {
        ClearRunning(STOP_INVALID);
        return 0;
    }
    int32_t InvalidIndexed(int8_t, uint16_t&)
    {
        ClearRunning(STOP_INVALID_INDEXED);
        return 0;
    }

    // Main table: 8-bit loads.
    template <class M, int d, int s> int32_t LD_r_r(uint16_t& pc);
    template <class M, int d> int32_t LD_r_HLi(uint16_t& pc);
    template <class M, int s> int32_t LD_HLi_r(uint16_t& pc);
    template <class M, int d> int32_t LD_r_n(uint16_t& pc);
    template <class M> int32_t LD_HLi_n(uint16_t& pc);
    template <class M> int32_t LD_A_BCi(uint16_t& pc);
    template <class M> int32_t LD_A_DEi(uint16_t& pc);
    template <class M> int32_t LD_BCi_A(uint16_t& pc);
    template <class M> int32_t LD_DEi_A(uint16_t& pc);
    template <class M> int32_t LD_A_nni(uint16_t& pc);
    template <class M> int32_t LD_nni_A(uint16_t& pc);
    // 16-bit loads and the stack.
    template <class M, int p> int32_t LD_rr_nn(uint16_t& pc);
    template <class M> int32_t LD_HL_nni(uint16_t& pc);
    template <class M> int32_t LD_nni_HL(uint16_t& pc);
    template <class M> int32_t LD_SP_HL(uint16_t& pc);
    template <class M, int p> int32_t PUSH_qq(uint16_t& pc);
    template <class M, int p> int32_t POP_qq(uint16_t& pc);
    // Exchanges.
    template <class M> int32_t EX_AF_AF(uint16_t& pc);
    template <class M> int32_t EXX(uint16_t& pc);
    template <class M> int32_t EX_DE_HL(uint16_t& pc);
    template <class M> int32_t EX_SPi_HL(uint16_t& pc);
    // Jumps, calls, returns.
    template <class M> int32_t JP_nn(uint16_t& pc);
    template <class M, int cc> int32_t JP_cc_nn(uint16_t& pc);
    template <class M> int32_t JP_HLi(uint16_t& pc);
    template <class M> int32_t JR_e(uint16_t& pc);
    template <class M, int cc> int32_t JR_cc_e(uint16_t& pc);
    template <class M> int32_t DJNZ_e(uint16_t& pc);
    template <class M> int32_t CALL_nn(uint16_t& pc);
    template <class M, int cc> int32_t CALL_cc_nn(uint16_t& pc);
    template <class M> int32_t RET(uint16_t& pc);
    template <class M, int cc> int32_t RET_cc(uint16_t& pc);
    template <class M, int p> int32_t RST_p(uint16_t& pc);
    // I/O and processor control.
    template <class M> int32_t IN_A_ni(uint16_t& pc);
    template <class M> int32_t OUT_ni_A(uint16_t& pc);
    template <class M> int32_t DI(uint16_t& pc);
    template <class M> int32_t EI(uint16_t& pc);
    template <class M> int32_t HALT(uint16_t& pc);
    // 8-bit arithmetic and logic.
    template <class M, int op, int s> int32_t ALU_A_r(uint16_t& pc);
    template <class M, int op> int32_t ALU_A_HLi(uint16_t& pc);
    template <class M, int op> int32_t ALU_A_n(uint16_t& pc);
    template <class M, int r> int32_t INC_r(uint16_t& pc);
    template <class M, int r> int32_t DEC_r(uint16_t& pc);
    template <class M> int32_t INC_HLi(uint16_t& pc);
    template <class M> int32_t DEC_HLi(uint16_t& pc);
    // 16-bit arithmetic.
    template <class M, int p> int32_t INC_rr(uint16_t& pc);
    template <class M, int p> int32_t DEC_rr(uint16_t& pc);
    template <class M, int p> int32_t ADD_HL_rr(uint16_t& pc);
    // Accumulator and flag operations; op is SHIFT_RLC, SHIFT_RRC, SHIFT_RL or SHIFT_RR.
    template <class M, int op> int32_t ROTATE_A(uint16_t& pc);
    template <class M> int32_t DAA(uint16_t& pc);
    template <class M> int32_t CPL(uint16_t& pc);
    template <class M> int32_t SCF(uint16_t& pc);
    template <class M> int32_t CCF(uint16_t& pc);
    // Prefixes.
    template <class M> int32_t PrefixCB(uint16_t& pc);
    template <class M> int32_t PrefixDD(uint16_t& pc);
    template <class M> int32_t PrefixED(uint16_t& pc);
    template <class M> int32_t PrefixFD(uint16_t& pc);

    // CB table.
    template <class M, int op, int r> int32_t SHIFT_r(uint16_t& pc);
    template <class M, int op> int32_t SHIFT_HLi(uint16_t& pc);
    template <class M, int b, int r> int32_t BIT_b_r(uint16_t& pc);
    template <class M, int b> int32_t BIT_b_HLi(uint16_t& pc);
    template <class M, int b, int r> int32_t RES_b_r(uint16_t& pc);
    template <class M, int b> int32_t RES_b_HLi(uint16_t& pc);
    template <class M, int b, int r> int32_t SET_b_r(uint16_t& pc);
    template <class M, int b> int32_t SET_b_HLi(uint16_t& pc);

    // ED table.
    template <class M, int r> int32_t IN_r_Ci(uint16_t& pc);
    template <class M, int r> int32_t OUT_Ci_r(uint16_t& pc);
    template <class M, int p> int32_t ADC_HL_rr(uint16_t& pc);
    template <class M, int p> int32_t SBC_HL_rr(uint16_t& pc);
    template <class M> int32_t NEG(uint16_t& pc);
    template <class M> int32_t RETN(uint16_t& pc);
    template <class M> int32_t RETI(uint16_t& pc);
    template <class M, int mode> int32_t IM_n(uint16_t& pc);
    template <class M> int32_t LD_I_A(uint16_t& pc);
    template <class M> int32_t LD_R_A(uint16_t& pc);
    template <class M> int32_t LD_A_I(uint16_t& pc);
    template <class M> int32_t LD_A_R(uint16_t& pc);
    template <class M> int32_t RRD(uint16_t& pc);
    template <class M> int32_t RLD(uint16_t& pc);
    template <class M, int p> int32_t LD_nni_rr(uint16_t& pc);
    template <class M, int p> int32_t LD_rr_nni(uint16_t& pc);
    template <class M, int step> int32_t LDI_LDD(uint16_t& pc);
    template <class M, int step> int32_t CPI_CPD(uint16_t& pc);
    template <class M, int step> int32_t INI_IND(uint16_t& pc);
    template <class M, int step> int32_t OUTI_OUTD(uint16_t& pc);
    template <class M, int step> int32_t LDIR_LDDR(uint16_t& pc);
    template <class M, int step> int32_t CPIR_CPDR(uint16_t& pc);
    template <class M, int step> int32_t INIR_INDR(uint16_t& pc);
    template <class M, int step> int32_t OTIR_OTDR(uint16_t& pc);

    // DD and FD tables, one instantiation per index register.
    template <IndexRegister ii> uint16_t IndexedAddress(int8_t d) const
    {
        return static_cast<uint16_t>(this->*ii + d);
    }
    template <class M, IndexRegister ii> int32_t LD_ii_nn(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t LD_nni_ii(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t LD_ii_nni(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t INC_ii(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t DEC_ii(uint16_t& pc);
    template <class M, IndexRegister ii, int p> int32_t ADD_ii_rr(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t PUSH_ii(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t POP_ii(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t EX_SPi_ii(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t JP_iii(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t LD_SP_ii(uint16_t& pc);
    template <class M, IndexRegister ii, int r> int32_t LD_r_iid(uint16_t& pc);
    template <class M, IndexRegister ii, int r> int32_t LD_iid_r(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t LD_iid_n(uint16_t& pc);
    template <class M, IndexRegister ii, int op> int32_t ALU_A_iid(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t INC_iid(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t DEC_iid(uint16_t& pc);
    template <class M, IndexRegister ii> int32_t PrefixIndexCB(uint16_t& pc);

    // DDCB and FDCB tables: the displacement travels as the argument.
    template <class M, IndexRegister ii, int op> int32_t SHIFT_iid(int8_t d, uint16_t& pc);
    template <class M, IndexRegister ii, int b> int32_t BIT_b_iid(int8_t d, uint16_t& pc);
    template <class M, IndexRegister ii, int b> int32_t RES_b_iid(int8_t d, uint16_t& pc);
    template <class M, IndexRegister ii, int b> int32_t SET_b_iid(int8_t d, uint16_t& pc);
};

CRunningFlag& CRunningFlag::operator=(int32_t value)
{
    m_nValue = value;
    if (value == 0)
        m_request.RaiseOnThisThread(z80::INT_RUNNING_CLEARED);
    else if (m_request.load(std::memory_order_relaxed) & z80::INT_RUNNING_CLEARED)
        m_request.fetch_and(~z80::INT_RUNNING_CLEARED, std::memory_order_relaxed);
    return *this;
}
