// The processor's clock: the chosen frequency and the count of T-states the status bar measures it by.
#include "machine/trainer_doc.h"

void CVekTrainerDoc::SetClockFrequency(uint32_t hz)
{
    // The pacer and the hook belong to the processor thread: change them while it is parked.
    if (m_hThread)
        m_hThread->Suspend();
    m_pacer.SetFrequency(hz);
    UpdateBoundaryHook();
    if (m_hThread)
        m_hThread->Resume();
}

uint32_t CVekTrainerDoc::SampleTStates()
{
    if (!m_hThread)
        return 0;
    m_hThread->Suspend();
    const uint32_t elapsed = ElapsedTStates();
    m_hThread->Resume();
    return elapsed;
}
