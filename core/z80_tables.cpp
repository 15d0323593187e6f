// The seven dispatch tables: the grids instantiated for z80 itself, whose bus is the virtual operations.
#include "core/z80_grids.h"
#include "core/z80_run.h"

const z80::DispatchTable z80::s_mainTable = Dispatching<&z80::MainGrid<z80>>::table;
const z80::DispatchTable z80::s_cbTable = Dispatching<&z80::CbGrid<z80>>::table;
const z80::DispatchTable z80::s_edTable = Dispatching<&z80::EdGrid<z80>>::table;
const z80::DispatchTable z80::s_ddTable = Dispatching<&z80::IndexGrid<z80, &z80::IX>>::table;
const z80::DispatchTable z80::s_fdTable = Dispatching<&z80::IndexGrid<z80, &z80::IY>>::table;
const z80::IndexedDispatchTable z80::s_ddcbTable =
    IndexedDispatching<&z80::IndexedBitGrid<z80, &z80::IX>>::table;
const z80::IndexedDispatchTable z80::s_fdcbTable =
    IndexedDispatching<&z80::IndexedBitGrid<z80, &z80::IY>>::table;
