// The installed assemblers the trainer works with, and how each is called.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class AssemblerKind
{
    Z80asm, // Debian's z80asm: a binary, a listing and a label file
    Pasmo,  // pasmo: Intel HEX and a symbol table, no listing
};

class CAssembler
{
public:
    static constexpr std::array<AssemblerKind, 2> KINDS = {AssemblerKind::Z80asm, AssemblerKind::Pasmo};

    // The assembler of this kind, run as `program` (empty: its own name, found on PATH).
    explicit CAssembler(AssemblerKind kind = AssemblerKind::Z80asm, std::string program = {});
    // "z80asm" or "pasmo", optionally followed by ":" and the command to run in its place (a test's
    // stand-in, a build of one's own); nullopt for anything else.
    static std::optional<CAssembler> FromText(std::string_view text);

    AssemblerKind Kind() const { return m_kind; }
    // Its name, as in FromText.
    std::string Name() const;
    // The Debian package that installs it.
    std::string Package() const;
    // What is run: a name looked up on PATH, or a path.
    const std::string& Program() const { return m_strProgram; }
    // The installed program, or nullopt when there is none.
    std::optional<std::filesystem::path> Find() const;
    // Whether it writes a listing, from which the source lines are known.
    bool HasListing() const { return m_kind == AssemblerKind::Z80asm; }

    // The files it writes into the output folder.
    std::string OutputName() const; // program.bin or program.hex
    static constexpr const char* LISTING_NAME = "program.lst";
    static constexpr const char* LABELS_NAME = "program.sym";

    // The arguments after the program's name for `source` (as given to it, in the folder it runs in),
    // writing into `folder`.
    std::vector<std::string> Arguments(const std::string& source, const std::filesystem::path& folder) const;
    // The whole command as a shell would take it, for users to read.
    std::string CommandLine(const std::string& source, const std::filesystem::path& folder) const;

private:
    AssemblerKind m_kind;
    std::string m_strProgram;
};
