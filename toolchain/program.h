// A student's program ready to load: an Intel HEX file read, or a source assembled by an installed
// assembler, with its labels and, where the assembler lists them, its source lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toolchain/assembler.h"
#include "toolchain/program_image.h"
#include "toolchain/source_map.h"
#include "toolchain/symbol_table.h"

enum class ProgramStatus
{
    Ok,
    BadFile,      // missing, no regular file, too large, no HEX, no bytes at all
    NotInstalled, // the assembler is not installed
    TimedOut,     // the assembler did not end in time and was killed
    Crashed,      // the assembler ended by a signal
    SourceErrors, // the assembler found errors: see `messages`
    Failed,       // anything else: the assembler could not be started, or its output was not as expected
};

// One message of an assembler, for a list the user reads.
struct AssemblerMessage
{
    std::filesystem::path file; // as the assembler names it, taken in the source's folder
    long line = 0;              // counted from 1; 0 for the file as a whole
    std::string text;           // the assembler's own words
    bool warning = false;
};

struct AssembleOptions
{
    CAssembler assembler{AssemblerKind::Z80asm};
    std::chrono::milliseconds timeLimit{10'000};
};

struct CProgram
{
    ProgramStatus status = ProgramStatus::Failed;
    // Why there is no program, in German, one or two sentences; empty when there is.
    std::string failure;
    std::vector<AssemblerMessage> messages; // warnings also with a program

    std::filesystem::path file; // the file loaded
    bool assembled = false;     // a source, assembled
    std::string commandLine;    // the assembler's command as it ran
    std::string output;         // what the assembler wrote to its standard output and error

    CProgramImage image;
    uint16_t start = 0; // the lowest address
    CSymbolTable labels;
    CSourceMap lines;                 // empty where the assembler lists nothing
    std::filesystem::path symbolFile; // the symbol file read beside a HEX file; empty without
    std::string note;                 // German: lines of the symbol file that were skipped; empty without

    bool Ok() const { return status == ProgramStatus::Ok; }
};

// Whether the file is taken as an assembly source: *.asm, *.z80 and *.s, in any case.
bool IsSourceFile(const std::filesystem::path& path);

// Assembles `source` in a private temporary folder, removed again on every path; the assembler runs in
// the source's folder, so that its includes are found there. Safe to call from several threads at once.
CProgram AssembleSource(const std::filesystem::path& source, const AssembleOptions& options = {});

// Reads an Intel HEX file as power-on loads one (start address and segment records are passed over),
// with the symbol file beside it (SymbolFileBeside) when there is one.
CProgram ReadHexProgram(const std::filesystem::path& path);

// A source (IsSourceFile) assembled, any other file read as Intel HEX.
CProgram LoadProgramFile(const std::filesystem::path& path, const AssembleOptions& options = {});

// The symbol file with the HEX file's base name: NAME.sym, NAME.lbl or NAME.lab (also in upper case).
std::optional<std::filesystem::path> SymbolFileBeside(const std::filesystem::path& hexFile);

// The failure with the assembler's messages, one "file:line: text" a line, as a terminal shows them.
std::string DescribeFailure(const CProgram& program);
