// Whoever looks at the processor's instruction boundaries through its boundary hook.
#pragma once

// The processor host's pacer and debugger, or a headless run's stops (see z80::OnBoundary). The machine keeps
// the hook on exactly while its user says it needs it, whenever it is told to look again.
class CBoundaryUser
{
public:
    virtual bool NeedsBoundaryHook() const = 0;
    // Processor thread. False: the processor stands still at this boundary (Run ends there).
    virtual bool OnBoundary(bool halted) = 0;

protected:
    ~CBoundaryUser() = default;
};
