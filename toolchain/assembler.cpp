// The two assemblers' names, packages and command lines.
#include "toolchain/assembler.h"

#include "toolchain/child_process.h"

namespace fs = std::filesystem;

namespace
{

// A word as a POSIX shell reads it back: as it is when that is safe, else in single quotes.
std::string Quoted(const std::string& word)
{
    const bool plain =
        !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_-+=/.,:@%") == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

CAssembler::CAssembler(AssemblerKind kind, std::string program)
    : m_kind(kind), m_strProgram(std::move(program))
{
    if (m_strProgram.empty())
        m_strProgram = Name();
}

std::optional<CAssembler> CAssembler::FromText(std::string_view text)
{
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string program =
        colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
    if (colon != std::string_view::npos && program.empty())
        return std::nullopt;
    for (AssemblerKind kind : KINDS)
        if (CAssembler(kind).Name() == name)
            return CAssembler(kind, program);
    return std::nullopt;
}

std::string CAssembler::Name() const
{
    return m_kind == AssemblerKind::Z80asm ? "z80asm" : "pasmo";
}

std::string CAssembler::Package() const
{
    // Each is packaged under its own name.
    return Name();
}

std::optional<fs::path> CAssembler::Find() const
{
    return FindProgram(m_strProgram);
}

std::string CAssembler::OutputName() const
{
    return m_kind == AssemblerKind::Z80asm ? "program.bin" : "program.hex";
}

std::vector<std::string> CAssembler::Arguments(const std::string& source, const fs::path& folder) const
{
    const std::string output = (folder / OutputName()).string();
    const std::string labels = (folder / LABELS_NAME).string();
    if (m_kind == AssemblerKind::Z80asm)
        // The short options take no separate value: "-l FILE" would list to standard error and assemble
        // FILE as a second source.
        return {"--list=" + (folder / LISTING_NAME).string(), "--label=" + labels, "--output=" + output,
                source};
    return {"--hex", source, output, labels};
}

std::string CAssembler::CommandLine(const std::string& source, const fs::path& folder) const
{
    std::string line = Quoted(m_strProgram);
    for (const std::string& word : Arguments(source, folder))
        line.append(" ").append(Quoted(word));
    return line;
}
