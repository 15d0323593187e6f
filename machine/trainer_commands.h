// The trainer's own command numbers: switching the power line, resetting the CPU, the terminal connection.
#pragma once

constexpr int ID_CONTROL_POWER = 32771;
constexpr int ID_CONTROL_RESET = 32773;
constexpr int ID_CONTROL_TERMINAL = 32775;
