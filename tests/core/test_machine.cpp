// The test machine's bound loop: the core's loop and handlers instantiated for CTestMachine.
#include "tests/core/test_machine.h"

#include "core/z80_run.h"

void CTestMachine::RunBound()
{
    RunAs<CTestMachine>();
}
