// The processor's clock: the chosen frequency and the time source of the pacing.
#include "machine/trainer_doc.h"

void CVekTrainerDoc::SetClockFrequency(uint32_t hz)
{
    // The pacer and the hook belong to the processor thread: change them while it is parked.
    m_host.WithProcessorParked([hz](CProcessorHost::CParked& parked) { parked.Pacer().SetFrequency(hz); });
}

void CVekTrainerDoc::SetPacerClock(CPacerClock& clock)
{
    m_host.WithProcessorParked([&clock](CProcessorHost::CParked& parked) { parked.Pacer().SetClock(clock); });
}
