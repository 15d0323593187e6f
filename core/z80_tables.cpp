// The seven dispatch tables: the grids instantiated for z80 itself, whose bus is the virtual operations.
#include "core/z80_grids.h"
#include "core/z80_run.h"

const z80::HandlerTable z80::s_mainTable = z80::MainGrid<z80>();
const z80::HandlerTable z80::s_cbTable = z80::CbGrid<z80>();
const z80::HandlerTable z80::s_edTable = z80::EdGrid<z80>();
const z80::HandlerTable z80::s_ddTable = z80::IndexGrid<z80, &z80::IX>();
const z80::HandlerTable z80::s_fdTable = z80::IndexGrid<z80, &z80::IY>();
const z80::IndexedHandlerTable z80::s_ddcbTable = z80::IndexedBitGrid<z80, &z80::IX>();
const z80::IndexedHandlerTable z80::s_fdcbTable = z80::IndexedBitGrid<z80, &z80::IY>();
