// Loading a student's program: reading Intel HEX, running the assembler and reading what it wrote.
#include "toolchain/program.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "machine/hex_number.h"
#include "toolchain/child_process.h"
#include "toolchain/input_file.h"

namespace fs = std::filesystem;

namespace
{

// Turns a file into a loaded program: Intel HEX text is parsed straight into the image, while a
// source goes through an external assembler first. AssembleSource checks the file, finds the
// assembler, runs it with a temporary folder for its output, turns what it printed into messages
// and reads the files it wrote. Both ways fill one CProgram that carries its own status and
// failure text, so a failure comes back as data in the same object. Finish runs once the image is
// complete, because it takes the start address from it.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string HexByte(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Reads Intel HEX text into the image; returns the fault as "Zeile N: ..." or "...", empty when none.
std::string ReadHexText(std::string_view text, CProgramImage* image)
{
    const std::vector<std::string_view> lines = TextLines(text);
    if (lines.empty())
        return "Die Datei ist leer.";
    for (std::size_t n = 0; n < lines.size(); ++n)
    {
        const std::string_view line = lines[n];
        const std::string where = "Zeile " + std::to_string(n + 1) + ": ";
        if (line.empty())
            return where + "Die Zeile ist leer.";
        if (line[0] != ':')
            return where + "Die Zeile beginnt nicht mit „:“.";
        // Eleven is the colon plus ten digits: length, address, type and checksum of a record
        // without data.
        if (line.size() < 11)
            return where + "Der Datensatz ist zu kurz: " + std::to_string(line.size()) +
                   " Zeichen statt mindestens 11.";
        // Reads two digits as one byte, or gives -1 when either is no digit. It does no range
        // check of its own, so callers must keep column + 1 inside the line.
        const auto byteAt = [&](std::size_t column) -> int {
            const int high = HexDigitValue(line[column]);
            const int low = HexDigitValue(line[column + 1]);
            return high < 0 || low < 0 ? -1 : high * 16 + low;
        };
        const int length = byteAt(1);
        // Each data byte adds two digits, so a length of 16 gives 11 + 32 = 43 characters. An
        // unreadable length counts as 0 here, and the loop below then reports the column of the
        // bad digit.
        const std::size_t end = 11 + 2 * static_cast<std::size_t>(std::max(length, 0));
        // Digits are checked before the length of the line, up to whichever ends first. Once both
        // tests have passed, byteAt can no longer return -1 or reach past the line for the columns
        // read below.
        for (std::size_t column = 1; column < std::min(end, line.size()); ++column)
            if (HexDigitValue(line[column]) < 0)
                return where + "In Spalte " + std::to_string(column + 1) + " steht keine Hexziffer.";
        if (line.size() < end)
            return where + "Der Datensatz ist zu kurz: " + std::to_string(line.size()) + " Zeichen statt " +
                   std::to_string(end) + " für " + std::to_string(length) + " Datenbytes und die Prüfsumme.";
        unsigned sum = 0;
        for (std::size_t column = 1; column + 2 < end; column += 2)
            sum += static_cast<unsigned>(byteAt(column));
        // For :00000001FF the sum is 1 and the computed checksum 0x100 - 1 = 0xFF. The outer mask
        // turns 0x100 into 0 when the low byte of the sum is 0.
        const unsigned computed = (0x100 - (sum & 0xFF)) & 0xFF;
        const unsigned read = static_cast<unsigned>(byteAt(end - 2));
        if (computed != read)
            return where + "Die Prüfsumme stimmt nicht: " + HexByte(read) + " gelesen, " + HexByte(computed) +
                   " berechnet.";
        const auto address = static_cast<uint16_t>(byteAt(3) * 256 + byteAt(5));
        const int type = byteAt(7);
        // The end record stops the reading with success; lines after it are not looked at.
        if (type == 1)
            return {};
        if (type != 0)
            continue; // start address and segment records, passed over as at power-on
        std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i)
            bytes[static_cast<std::size_t>(i)] =
                static_cast<uint8_t>(byteAt(9 + 2 * static_cast<std::size_t>(i)));
        image->Store(address, bytes.data(), bytes.size());
    }
    return "Die Datei endet nach Zeile " + std::to_string(lines.size()) +
           " ohne Ende-Datensatz (:00000001FF).";
}

// The start of a program with bytes, or the failure of one without.
bool Finish(CProgram* program)
{
    // The image marks filled addresses, so a program made only of zero bytes still has a lowest
    // one, while a file with just an end record has none.
    const std::optional<uint16_t> lowest = program->image.LowestAddress();
    if (!lowest)
    {
        program->status = ProgramStatus::BadFile;
        program->failure = ShownPath(program->file) + " enthält kein einziges Byte Programm.";
        return false;
    }
    program->start = *lowest;
    program->status = ProgramStatus::Ok;
    return true;
}

// A private folder for the assembler's files, removed with all it holds when this ends.
class CTemporaryFolder
{
public:
    CTemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X in the buffer itself, so the
        // string must be writable and afterwards holds the real name.
        std::string pattern = (fs::path(base && *base ? base : "/tmp") / "vektrainer-asm-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        else
            m_nError = errno;
    }
    // An empty path means that no folder was made and there is nothing to remove. The error_code
    // overload keeps a file system error from being thrown out of the destructor.
    ~CTemporaryFolder()
    {
        if (!m_path.empty())
        {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;
    const fs::path& Path() const { return m_path; }
    int Error() const { return m_nError; }

private:
    fs::path m_path;
    int m_nError = 0;
};

// An absolute name replaces the folder when joined, so it comes through unchanged but for
// normalising. A relative one such as ./a.asm loses its dot, so that the same file is spelled
// alike in messages and in the source map.
fs::path InFolder(const fs::path& folder, std::string_view name)
{
    return (folder / std::string(name)).lexically_normal();
}

// "FILE:LINE: error: TEXT" and "FILE:LINE: warning: TEXT".
std::vector<AssemblerMessage> Z80asmMessages(std::string_view output, const fs::path& folder)
{
    std::vector<AssemblerMessage> messages;
    for (std::string_view line : TextLines(output))
    {
        bool warning = false;
        std::size_t kind = line.find(": error: ");
        std::size_t skip = 9;
        if (kind == std::string_view::npos)
        {
            kind = line.find(": warning: ");
            skip = 11;
            warning = true;
        }
        if (kind == std::string_view::npos)
            continue;
        const std::string_view place = line.substr(0, kind);
        // The last colon separates the line number, so a colon in the file name stays part of the
        // name: a:b.asm:12 gives a:b.asm and 12.
        const std::size_t colon = place.rfind(':');
        if (colon == std::string_view::npos)
            continue;
        AssemblerMessage message;
        message.file = InFolder(folder, place.substr(0, colon));
        message.line = std::strtol(std::string(place.substr(colon + 1)).c_str(), nullptr, 10);
        std::string_view text = line.substr(kind + skip);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        message.text = text;
        message.warning = warning;
        messages.push_back(message);
    }
    return messages;
}

// "ERROR on line N of file F" followed by "ERROR: TEXT", or "ERROR: TEXT" alone (WARNING alike).
std::vector<AssemblerMessage> PasmoMessages(std::string_view output, const fs::path& folder,
                                            const fs::path& source)
{
    std::vector<AssemblerMessage> messages;
    std::optional<AssemblerMessage> place;
    for (std::string_view line : TextLines(output))
    {
        const bool warning = line.starts_with("WARNING");
        if (!warning && !line.starts_with("ERROR"))
            continue;
        const std::string_view head = warning ? "WARNING" : "ERROR";
        const std::string_view rest = line.substr(head.size());
        if (rest.starts_with(" on line "))
        {
            const std::size_t of = rest.find(" of file ");
            AssemblerMessage message;
            message.line = std::strtol(std::string(rest.substr(9)).c_str(), nullptr, 10);
            message.file = of == std::string_view::npos ? source : InFolder(folder, rest.substr(of + 9));
            message.warning = warning;
            place = message;
        }
        else if (rest.starts_with(": "))
        {
            AssemblerMessage message = place.value_or(AssemblerMessage{source, 0, {}, warning});
            message.text = rest.substr(2);
            messages.push_back(message);
            // A position serves one text only; if kept, it would also be given to a later message
            // that has none.
            place.reset();
        }
    }
    return messages;
}

// Whole seconds are written without a fraction, others with a German decimal comma and one digit,
// cut and not rounded: 2500 ms gives 2,5 and 1250 ms gives 1,2.
std::string Seconds(std::chrono::milliseconds time)
{
    const long long ms = time.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " Sekunde" : " Sekunden");
    std::string text = std::to_string(ms / 1000) + "," + std::to_string(ms % 1000 / 100);
    return text + " Sekunden";
}

// What the assembler wrote, read into the program; false with the failure set when it is not as expected.
bool ReadAssemblerFiles(const CAssembler& assembler, const fs::path& temporary, const fs::path& folder,
                        CProgram* program)
{
    std::string failure;
    const std::optional<std::string> output = ReadInputFile(temporary / assembler.OutputName(), &failure);
    const std::optional<std::string> labels = ReadInputFile(temporary / CAssembler::LABELS_NAME, &failure);
    std::optional<std::string> listing;
    // The listing is read only when the other two files came, so that its failure does not replace
    // theirs.
    if (output && labels && assembler.HasListing())
        listing = ReadInputFile(temporary / CAssembler::LISTING_NAME, &failure);
    if (!output || !labels || (assembler.HasListing() && !listing))
    {
        program->status = ProgramStatus::Failed;
        program->failure = assembler.Name() + " hat seine Ausgabe nicht vollständig geschrieben: " + failure;
        return false;
    }
    program->labels = ReadSymbolText(*labels).symbols;
    if (!assembler.HasListing())
    {
        const std::string fault = ReadHexText(*output, &program->image);
        if (fault.empty())
            return true;
        program->status = ProgramStatus::Failed;
        program->failure = "Die HEX-Ausgabe von pasmo ist nicht lesbar: " + fault;
        return false;
    }
    // z80asm's binary holds the bytes one after another, with nothing for an org's gap: where each
    // line's bytes go, the listing says.
    const std::optional<CSourceMap> lines = ReadZ80asmListing(*listing, folder);
    std::size_t listed = 0;
    if (lines)
        for (const CSourceMap::Entry& entry : lines->Entries())
            listed += entry.length;
    // The sizes must agree exactly before anything is stored, because the loop below advances
    // through the output by the listed lengths and would otherwise run past its end or leave bytes
    // over.
    if (!lines || listed != output->size())
    {
        program->status = ProgramStatus::Failed;
        program->failure = "Das Listing von z80asm passt nicht zu seiner Ausgabe (" + std::to_string(listed) +
                           " Bytes gelistet, " + std::to_string(output->size()) + " geschrieben).";
        return false;
    }
    // Entries stand in listing order, which is taken as the order of the bytes in the binary. With
    // 3 bytes at 0x0000 and 2 at 0x0100, the binary has 5, and the byte at offset 3 goes to
    // 0x0100.
    std::size_t offset = 0;
    for (const CSourceMap::Entry& entry : lines->Entries())
    {
        program->image.Store(entry.address, reinterpret_cast<const uint8_t*>(output->data()) + offset,
                             entry.length);
        offset += entry.length;
    }
    program->lines = *lines;
    return true;
}

} // namespace

bool IsSourceFile(const fs::path& path)
{
    const std::string extension = Lower(path.extension().string());
    return extension == ".asm" || extension == ".z80" || extension == ".s";
}

CProgram AssembleSource(const fs::path& source, const AssembleOptions& options)
{
    const CAssembler& assembler = options.assembler;
    CProgram program;
    program.file = source;
    program.assembled = true;
    // Checked before the assembler is looked for, so a missing source is reported as such even
    // where no assembler is installed.
    program.failure = CheckInputFile(source);
    if (!program.failure.empty())
    {
        program.status = ProgramStatus::BadFile;
        return program;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(source, error).lexically_normal();
    const fs::path folder = absolute.parent_path();
    // Named from its own folder, and never taken for an option.
    const std::string name = "./" + absolute.filename().string();

    const std::optional<fs::path> found = assembler.Find();
    if (!found)
    {
        program.status = ProgramStatus::NotInstalled;
        if (assembler.Program() == assembler.Name())
            program.failure = "Der Assembler " + assembler.Name() +
                              " ist nicht installiert. Er kommt mit dem Debian-Paket „" +
                              assembler.Package() + "“: sudo apt install " + assembler.Package();
        else
            program.failure = "Der Assembler „" + assembler.Program() + "“ ist nicht zu finden.";
        return program;
    }

    // Lives until the function returns, so that the files are still there for ReadAssemblerFiles
    // and are removed on each return below.
    const CTemporaryFolder temporary;
    if (temporary.Path().empty())
    {
        program.status = ProgramStatus::Failed;
        program.failure = std::string("Es kann kein temporärer Ordner angelegt werden: ") +
                          std::strerror(temporary.Error()) + ".";
        return program;
    }
    const std::vector<std::string> arguments = assembler.Arguments(name, temporary.Path());
    program.commandLine = assembler.CommandLine(name, temporary.Path());
    ChildOptions child;
    child.workingDirectory = folder;
    child.timeLimit = options.timeLimit;
    const ChildResult result = RunChild(*found, arguments, child);
    program.output = result.output;

    switch (result.end)
    {
    case ChildResult::End::NotStarted:
        program.status = ProgramStatus::Failed;
        program.failure = "Der Assembler „" + found->string() +
                          "“ kann nicht gestartet werden: " + std::strerror(result.error) + ".";
        return program;
    case ChildResult::End::TimedOut:
        program.status = ProgramStatus::TimedOut;
        program.failure = assembler.Name() + " hat " + ShownPath(source) + " nach " +
                          Seconds(options.timeLimit) + " nicht fertig übersetzt und wurde abgebrochen.";
        return program;
    case ChildResult::End::Signalled: {
        program.status = ProgramStatus::Crashed;
        // sigabbrev_np returns null for a number that has no abbreviation; the message then shows
        // the number alone.
        const char* abbreviation = sigabbrev_np(result.signal);
        program.failure = assembler.Name() + " ist beim Übersetzen von " + ShownPath(source) +
                          " abgestürzt (Signal " + std::to_string(result.signal) +
                          (abbreviation ? std::string(", SIG") + abbreviation : std::string()) + ").";
        return program;
    }
    case ChildResult::End::Exited: break;
    }

    program.messages = assembler.Kind() == AssemblerKind::Z80asm
                           ? Z80asmMessages(result.output, folder)
                           : PasmoMessages(result.output, folder, absolute);
    // Warnings do not count, so a source with warnings alone can still become a program and keeps
    // them in its messages.
    const long errors = std::count_if(program.messages.begin(), program.messages.end(),
                                      [](const AssemblerMessage& m) { return !m.warning; });
    // Either sign is enough: an error message fails the run even with exit status 0, and a nonzero
    // status fails it even with no error recognised.
    if (result.exitCode != 0 || errors > 0)
    {
        if (errors > 0)
        {
            program.status = ProgramStatus::SourceErrors;
            program.failure =
                ShownPath(source) + " enthält Fehler: " +
                (errors == 1 ? std::string("eine Meldung") : std::to_string(errors) + " Meldungen") +
                " von " + assembler.Name() + ".";
        }
        else
        {
            program.status = ProgramStatus::Failed;
            // With no error recognised, the first line of the output is the best explanation at
            // hand; empty output leaves just the status.
            const std::vector<std::string_view> output = TextLines(result.output);
            std::string said(output.empty() ? std::string_view() : output.front());
            program.failure = assembler.Name() + " hat mit Status " + std::to_string(result.exitCode) +
                              " geendet" + (said.empty() ? std::string(".") : ": " + said);
        }
        return program;
    }
    if (!ReadAssemblerFiles(assembler, temporary.Path(), folder, &program))
        return program;
    Finish(&program);
    return program;
}

std::optional<fs::path> SymbolFileBeside(const fs::path& hexFile)
{
    for (const char* extension : {".sym", ".lbl", ".lab", ".SYM", ".LBL", ".LAB"})
    {
        fs::path candidate = hexFile;
        candidate.replace_extension(extension);
        std::error_code error;
        // Skips the program file itself, which would otherwise be its own symbol file when it is
        // named NAME.sym. The error_code overload makes a missing candidate a plain false.
        if (candidate != hexFile && fs::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

CProgram ReadHexProgram(const fs::path& path)
{
    CProgram program;
    program.file = path;
    std::string failure;
    const std::optional<std::string> text = ReadInputFile(path, &failure);
    if (!text)
    {
        program.status = ProgramStatus::BadFile;
        program.failure = failure;
        return program;
    }
    const std::string fault = ReadHexText(*text, &program.image);
    if (!fault.empty())
    {
        program.status = ProgramStatus::BadFile;
        program.failure = ShownPath(path) + (fault.starts_with("Zeile") ? ", " : ": ") + fault;
        // Drops the records stored before the fault, so that a failed program holds no bytes.
        program.image = {};
        return program;
    }
    if (!Finish(&program))
        return program;
    if (const std::optional<fs::path> symbols = SymbolFileBeside(path))
    {
        SymbolFile file = ReadSymbolFile(*symbols);
        program.symbolFile = *symbols;
        program.labels = std::move(file.symbols);
        // The symbol file is optional: a failure to read it ends up in the note, and the status
        // stays Ok.
        program.note = file.Ok() ? SkippedLinesNote(*symbols, file) : file.failure;
    }
    return program;
}

CProgram LoadProgramFile(const fs::path& path, const AssembleOptions& options)
{
    return IsSourceFile(path) ? AssembleSource(path, options) : ReadHexProgram(path);
}

std::string DescribeFailure(const CProgram& program)
{
    std::string text = program.failure;
    for (const AssemblerMessage& message : program.messages)
    {
        text.append("\n").append(message.file.string());
        if (message.line > 0)
            text.append(":").append(std::to_string(message.line));
        text.append(": ").append(message.warning ? "Warnung: " : "").append(message.text);
    }
    return text;
}
