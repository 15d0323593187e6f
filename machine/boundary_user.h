// Whoever looks at the processor's instruction boundaries through its boundary hook.
#pragma once

#include "core/z80.h"

// The processor host's pacer and debugger, or a headless run's stops (see z80::OnBoundary). The machine keeps
// the hook on exactly while its user says it needs it, and the processor's breakpoint test on the set its
// user gives, whenever it is told to look again.
class CBoundaryUser
{
public:
    virtual bool NeedsBoundaryHook() const = 0;
    // Processor thread. False: the processor stands still at this boundary (Run ends there).
    virtual bool OnBoundary(bool halted) = 0;
    // The addresses whose boundaries the user needs to see while the hook is off, or nullptr (see
    // z80::SetBreakpointTest); OnBreakpoint is then called at each of them, in the processor thread.
    virtual const CBreakpointSet* BreakpointsToTest() const { return nullptr; }
    virtual bool OnBreakpoint() { return OnBoundary(false); }

protected:
    ~CBoundaryUser() = default;
};
