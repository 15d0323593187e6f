// Machine state files (.vekstate): the whole trainer at one instruction boundary, written and read back in a
// versioned binary format (docs/state-format.md). Reading checks every byte and every field before anything
// changes; only a state that passed is ever applied to a machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/trainer_machine.h"
#include "machine/trainer_panel.h"

// The processor's registers and the state of its interrupt logic. A processor in a HALT wait is kept as the
// core leaves one that is stopped there: PC back on the HALT and R not yet counting it, so that the HALT
// is executed again and its wait goes on as if never stopped.
struct CProcessorState
{
    uint8_t A = 0, B = 0, C = 0, D = 0, E = 0, H = 0, L = 0;
    uint32_t F = 0;
    uint8_t A_ = 0, B_ = 0, C_ = 0, D_ = 0, E_ = 0, H_ = 0, L_ = 0;
    uint32_t F_ = 0;
    uint16_t IX = 0, IY = 0, SP = 0, PC = 0;
    uint8_t I = 0;
    uint32_t R = 0;  // the whole counter; LD A,R reads its low byte
    uint8_t IFF = 0; // bit 0 IFF1, bit 1 IFF2
    uint8_t IM = 0;
    uint8_t intRequest = 0; // the pending request: z80::INT_NONE, INT_NMI or INT_MASKABLE
    uint8_t running = 1;    // 0 after an invalid opcode stopped the processor
    uint8_t stopCode = 0;

    bool operator==(const CProcessorState&) const = default;
};

// Everything a state file holds.
struct CMachineState
{
    CProcessorState cpu;
    // The machine's counts since power-on or the last Reset.
    uint64_t tStates = 0;
    uint64_t instructions = 0;
    uint64_t haltPasses = 0;
    std::vector<uint8_t> memory = std::vector<uint8_t>(65536);
    CPanelState panel;
    // The serial line: whether a terminal was on it (the ports answer as connected), and the bytes that
    // wait in each direction, oldest first. A network connection itself is not kept.
    bool terminalAttached = false;
    std::vector<uint8_t> serialToTerminal;
    std::vector<uint8_t> serialToFirmware;
    uint32_t clockHz = 0;              // the pacer's clock; 0 unlimited
    std::vector<uint16_t> breakpoints; // ascending, each once
    std::array<CLoadedFile, CTrainerMachine::ROM_IMAGES.size()> roms{};
    CLoadedFile program;

    bool operator==(const CMachineState&) const = default;
};

// The format: the magic bytes, the version this program writes and the newest it reads, and the bounds that
// reading enforces.
constexpr std::array<uint8_t, 8> STATE_MAGIC = {'V', 'E', 'K', 'S', 'T', 'A', 'T', 'E'};
constexpr uint16_t STATE_FORMAT_VERSION = 1;
constexpr std::size_t STATE_HEADER_SIZE = 16; // magic, version, flags, total length
constexpr std::size_t STATE_TRAILER_SIZE = 4; // the CRC-32 of every byte before it
constexpr uint32_t STATE_MAX_SERIAL_BYTES = 16u << 20;
constexpr std::size_t STATE_MAX_NAME_BYTES = 4096;
// The file name suffix of state files.
constexpr const char* STATE_FILE_SUFFIX = ".vekstate";

// The processor's registers and interrupt state alone, taken and put back (R loaded as LD R,A loads it, so
// that the processor's own count goes on). Only while the processor is parked or does not run.
void CaptureProcessorState(const z80& machine, CProcessorState& cpu);
void ApplyProcessorState(const CProcessorState& cpu, z80& machine);
// Takes the machine's state: processor, counts (folded first), memory, its panel's devices (a machine
// without a panel gives a dark panel) and the loaded files. The serial line, the clock and the breakpoints
// belong to whoever runs the machine; they stay as they are in `state`. Only while the processor is parked
// or does not run.
void CaptureMachineState(CTrainerMachine& machine, CMachineState& state);
// Puts the same back: registers (R loaded as LD R,A loads it, so that the processor's own count goes on),
// the pending request, memory, counts, the panel's devices and the loaded files' names. Only with a state
// that DecodeMachineState or ReadStateFile has accepted, and only while the processor is parked or does not
// run.
void ApplyMachineState(const CMachineState& state, CTrainerMachine& machine);

// The file's bytes.
std::vector<uint8_t> EncodeMachineState(const CMachineState& state);
// Reads and checks a whole file's bytes into `state`: false, with the German reason in `reason` and `state`
// unchanged, for a file that is cut short, foreign, damaged (its checksum), of a newer format, or holds a
// value the machine cannot have.
bool DecodeMachineState(const uint8_t* bytes, std::size_t size, CMachineState& state, std::string& reason);

// A regular file, read whole and decoded; false with the German message (naming the file) otherwise.
bool ReadStateFile(const std::filesystem::path& path, CMachineState& state, std::string& message);
// Writes the file beside its place and renames it over an old one once it is complete, so that a failed
// write never leaves a cut file; false with the German message (naming the file).
bool WriteStateFile(const std::filesystem::path& path, const CMachineState& state, std::string& message);

// Empty when the state's ROM images are those the machine has loaded now (by checksum and size); otherwise
// the German warning naming each image that differs. The state holds the whole memory, so a state loaded
// anyway runs with the images it was saved with.
std::string CompareRomImages(const CMachineState& state, const CTrainerMachine& machine);
