// The runner's command line: options into RunnerOptions, the run, the report and the exit status.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "machine/hex_number.h"
#include "machine/trainer_machine.h"
#include "runner/registers.h"
#include "runner/runner.h"
#include "toolchain/program.h"

#ifndef VEK_VERSION
// Fallback for a build that defines no VEK_VERSION, so --version still has something to print. A
// value from the build has to be text, since it is appended to a std::string below.
#define VEK_VERSION "unknown"
#endif

namespace
{

// A hexadecimal number up to `max`, with or without a leading "0x"; nullopt for anything else.
std::optional<uint32_t> ParseHex(const std::string& text, uint32_t max)
{
    return ParseHexNumber(text, max);
}

// The option's name is passed along only for the message. The cast loses nothing, because ParseHex
// has already refused values above FFFF.
uint16_t ParseAddress(const std::string& option, const std::string& text)
{
    const std::optional<uint32_t> value = ParseHex(text, 0xFFFF);
    if (!value)
        throw CRunnerError(option + ": \"" + text + "\" is not a hexadecimal address from 0 to FFFF");
    return static_cast<uint16_t>(*value);
}

// A label as an address option takes it: "name", "name+N" or "name-N" (N hexadecimal).
bool IsLabelText(const std::string& text)
{
    // The text splits at its first sign: "loop+10" gives the name "loop" and the offset "10". With
    // no sign, substr gets npos as its length and the whole text is the name.
    const std::size_t sign = text.find_first_of("+-");
    if (!CSymbolTable::IsName(text.substr(0, sign)))
        return false;
    // The offset is only checked here; Resolve applies it later, from the full text. A faulty
    // offset such as "loop+xyz" makes the text no label, so ParseAddress reports it as a bad
    // hexadecimal address.
    return sign == std::string::npos || ParseHex(text.substr(sign + 1), 0xFFFF).has_value();
}

// An address option's value, resolved once the program's labels are known: a label of that name first,
// so that a label such as "add" or "beef" is found, else a hexadecimal address.
struct PendingAddress
{
    std::string option;
    std::string text;
    // Written by ResolveAddress, long after the entry is queued, so the variable must neither move
    // nor go out of scope before then.
    uint16_t* target;
};

// The address at once when the value can be no label; otherwise the value waits for the labels.
void ParseAddressOrLabel(const std::string& option, const std::string& text, uint16_t* target,
                         std::vector<PendingAddress>* pending)
{
    // A text that could be a label is queued even when it also reads as a number, such as "beef".
    // A text that can be neither fails right here, before the program is prepared.
    if (IsLabelText(text))
        pending->push_back({option, text, target});
    else
        *target = ParseAddress(option, text);
}

// Settles one queued address through its target pointer, or throws. The origin is a ready-made
// phrase that ends the message and tells the user where the labels were looked for.
void ResolveAddress(const PendingAddress& address, const CSymbolTable& labels, const std::string& origin)
{
    if (const std::optional<uint16_t> value = labels.Resolve(address.text))
    {
        *address.target = *value;
        return;
    }
    // Reached only when no label matched: "beef" without such a label becomes address BEEF. A text
    // with an offset, such as "beef+2", is no plain number and falls through to the error.
    if (const std::optional<uint32_t> value = ParseHex(address.text, 0xFFFF))
    {
        *address.target = static_cast<uint16_t>(*value);
        return;
    }
    // The message names the label alone: for "loop+5" it complains about "loop", as the offset has
    // already passed IsLabelText.
    const std::string name = address.text.substr(0, address.text.find_first_of("+-"));
    throw CRunnerError(address.option + ": no label \"" + name + "\" " + origin);
}

// A decimal count; nothing but digits, so that "-5" is no huge number.
uint64_t ParseCount(const std::string& option, const std::string& text)
{
    // The largest value that may still take another digit. UINT64_MAX / 10 is 1844674407370955161,
    // so MAX is 1844674407370955160, and ten times that plus 9 gives 18446744073709551609. This
    // neither wraps nor reaches UINT64_MAX, which is therefore free to mark an error.
    constexpr uint64_t MAX = UINT64_MAX / 10 - 1;
    uint64_t value = 0;
    for (char c : text)
    {
        // The cast is needed because isdigit is undefined for negative char values. The test
        // against MAX comes before the multiplication, so an overlong number is caught before it
        // can wrap.
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > MAX)
        {
            value = UINT64_MAX;
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // The empty text needs its own test: the loop would not run and the value would pass as 0.
    if (text.empty() || value == UINT64_MAX)
        throw CRunnerError(option + ": \"" + text + "\" is not a decimal number of T-states");
    return value;
}

// The length of ADDR:LEN; the address is the caller's.
uint32_t ParseDumpLength(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw CRunnerError("--dump: \"" + text + "\" is not ADDR:LEN (both hexadecimal)");
    // The limit is one above the highest address, so that "0:10000" can ask for all 65536 bytes. A
    // length of 0 is accepted. Everything after the first colon must be the number, so "1000:20:5"
    // is refused.
    const std::optional<uint32_t> length = ParseHex(text.substr(colon + 1), 0x10000);
    if (!length)
        throw CRunnerError("--dump: \"" + text.substr(colon + 1) +
                           "\" is not a hexadecimal length from 0 to 10000");
    return *length;
}

// Turns the values of all --keys options into one sequence of codes, in the order given. Words are
// split at blanks, so "--keys" twice with "1 2" and "3" equals one "1 2 3". A value without words
// adds no keys.
std::vector<int32_t> ParseKeys(const std::vector<std::string>& lists)
{
    std::vector<int32_t> codes;
    for (const std::string& list : lists)
    {
        std::istringstream words(list);
        std::string legend;
        while (words >> legend)
        {
            const std::optional<int32_t> code = KeyCodeForLegend(legend);
            if (!code)
                throw CRunnerError("--keys: no key has the legend \"" + legend +
                                   "\" (keys: 0 to F, RS SS RN MM EX BP TW TR RL IN - + RG EN SA SD)");
            codes.push_back(*code);
        }
    }
    return codes;
}

// An address of the RAM, where presets may go.
uint16_t ParseRamAddress(const std::string& option, const std::string& text)
{
    // Malformed text is refused by ParseAddress with its own message, so the range message below
    // is kept for real addresses outside the RAM. Labels are not accepted here, only numbers.
    const uint16_t address = ParseAddress(option, text);
    if (address < CTrainerMachine::RAM_START || address > CTrainerMachine::RAM_END)
        throw CRunnerError(option + ": " + text + " is not in the RAM (1000 to 9FFF)");
    return address;
}

// REG=HEX, with a register of the table and a value it takes.
RegisterPreset ParseSet(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw CRunnerError("--set: \"" + text + "\" is not REG=HEX");
    // The preset keeps this pointer rather than a copy, so the register's entry must outlive the
    // options.
    const RegisterInfo* reg = FindRegister(text.substr(0, equals));
    if (!reg)
        throw CRunnerError("--set: \"" + text.substr(0, equals) +
                           "\" is no register (registers: " + RegisterNames() + ")");
    // The limit depends on the register, and the message below spells it out from the same field:
    // FFFF, FF, or "2" for every other maximum. A register with a new maximum needs its own case
    // there.
    const std::optional<uint32_t> value = ParseHex(text.substr(equals + 1), reg->max);
    if (!value)
        throw CRunnerError("--set: \"" + text.substr(equals + 1) +
                           "\" is not a hexadecimal value from 0 to " +
                           (reg->max == 0xFFFF ? "FFFF"
                            : reg->max == 0xFF ? "FF"
                                               : "2") +
                           " for " + reg->name);
    return {reg, static_cast<uint16_t>(*value)};
}

// ADDR=BYTES: hexadecimal bytes separated by blanks or commas, or written together in pairs ("3E2A76").
MemoryPoke ParsePoke(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw CRunnerError("--poke: \"" + text + "\" is not ADDR=BYTES (hexadecimal)");
    // The address is checked before any byte is read, so a bad address is reported first when both
    // parts are wrong.
    MemoryPoke poke{ParseRamAddress("--poke", text.substr(0, equals)), {}};
    std::string list = text.substr(equals + 1);
    // With commas turned into blanks, one split serves both separators: "01,02", "01 02" and "01,
    // 02" give the same two words, and doubled commas add nothing.
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream words(list);
    std::string word;
    while (words >> word)
    {
        // One or two characters are a single byte, so "5" means 05. A longer word is read in pairs
        // and must have an even length, since "123" could be split in two ways.
        const bool pairs = word.size() > 2;
        if (pairs && word.size() % 2 != 0)
            throw CRunnerError("--poke: \"" + word + "\" is not a row of hexadecimal bytes");
        // "3E2A76" is read at positions 0, 2 and 4 and gives 3E, 2A and 76. A short word steps by
        // its own length and runs once; the stream never yields an empty word, so the step cannot
        // be 0.
        for (std::size_t i = 0; i < word.size(); i += pairs ? 2 : word.size())
        {
            const std::optional<uint32_t> byte =
                ParseHexNumber(word.substr(i, pairs ? 2 : word.size()), 0xFF, 2, false);
            if (!byte)
                throw CRunnerError("--poke: \"" + word + "\" is not a hexadecimal byte");
            poke.bytes.push_back(static_cast<uint8_t>(*byte));
        }
    }
    // Catches "9000=" and "9000=,", where the loop above found no word at all.
    if (poke.bytes.empty())
        throw CRunnerError("--poke: \"" + text + "\" names no bytes");
    // Compares the address of the last byte, computed in size_t so that it cannot wrap at 16 bits.
    // Two bytes at 9FFE end at 9FFF and fit; three would end at A000 and are refused.
    if (poke.address + poke.bytes.size() - 1 > CTrainerMachine::RAM_END)
        throw CRunnerError("--poke: " + text.substr(0, equals) + " with " +
                           std::to_string(poke.bytes.size()) + " bytes reaches past the RAM's end at 9FFF");
    return poke;
}

// Only the first colon separates, so the file name may contain others, as a path with a drive
// letter does. The file is not opened here, and its length is not checked against the RAM.
FileLoad ParseLoad(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size())
        throw CRunnerError("--load: \"" + text + "\" is not ADDR:FILE");
    return {ParseRamAddress("--load", text.substr(0, colon)), text.substr(colon + 1)};
}

// The exit statuses, for the end of the help.
constexpr const char* EXIT_STATUS_HELP = R"(Exit status:
  0  the --until condition was met, or the run reached the T-state limit without an --until
  1  the limit came first, or an invalid opcode stopped the processor
  2  bad usage or bad input: a message on standard error, no report)";

} // namespace

// Works in a fixed order: parse the command line, check the values, prepare the program and its
// labels, settle the waiting addresses, run, report. The streams are parameters, so a caller can
// supply its own in place of the standard ones.
int RunnerMain(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    CLI::App app("Runs an Intel HEX program or an assembly source on the Vek Z80 Trainer without a window "
                 "and reports how "
                 "it ended.",
                 "vektrainer-run");
    app.set_version_flag("--version", std::string("vektrainer-run ") + VEK_VERSION);

    // Options that need no conversion are bound straight to fields of this structure. The others
    // go into the strings below first, because they need checks, labels or a number parser.
    RunnerOptions options;
    std::string program;
    std::string firmware;
    std::string start;
    std::string until;
    std::string maxTStates;
    std::vector<std::string> keys;
    std::vector<std::string> dumps;
    std::string switches;
    std::string symbols;
    std::string assembler;
    std::vector<std::string> sets;
    std::vector<std::string> pokes;
    std::vector<std::string> loads;
    std::string loadState;
    std::string saveState;
    app.footer(EXIT_STATUS_HELP);
    // Not marked as required, because --load-state can stand in for it; the check is made by hand
    // after parsing.
    app.add_option("PROGRAM.HEX", program,
                   "The program that Power loads after the ROM images: Intel HEX, or a source (.asm .z80 .s) "
                   "assembled first; with --load-state optional, loaded over the state");
    app.add_option("--firmware", firmware, "Folder of the three ROM images (default: the bundled firmware)")
        ->type_name("DIR");
    app.add_option("--start", start,
                   "PC after power-on (hex or label); without it the monitor starts at 0000")
        ->type_name("ADDR");
    app.add_option("--until", until, "Stop at HALT, or before the instruction at ADDR (hex or label)")
        ->type_name("halt|ADDR");
    // default_str only changes the help text. Without the option maxTStates stays empty, and
    // options.maxTStates is left as it was constructed.
    app.add_option("--max-tstates", maxTStates, "Stop after this many T-states (decimal)")
        ->type_name("N")
        ->default_str(std::to_string(DEFAULT_MAX_TSTATES));
    // Without allow_extra_args(false) a vector option takes all the plain words that follow it,
    // and the program's name after "--keys 1" would be taken as more keys. The same holds for the
    // other repeatable options.
    app.add_option("--keys", keys, "Panel keys by their legends, each held 20 ms, then 20 ms released")
        ->type_name("\"K K ...\"")
        ->allow_extra_args(false);
    app.add_option("--switches", switches,
                   "The switches (hex byte, bit 7 the leftmost, 1 up) that IN from port 0C reads; default 00")
        ->type_name("HEX");
    app.add_option("--serial-in", options.serialIn,
                   "Bytes the firmware receives from the terminal (- for stdin)")
        ->type_name("FILE");
    app.add_option("--serial-out", options.serialOut, "Where the bytes the firmware sends go (- for stdout)")
        ->type_name("FILE");
    app.add_option("--dump", dumps, "Memory for the report (hex, ADDR also a label; repeatable)")
        ->type_name("ADDR:LEN")
        ->allow_extra_args(false);
    app.add_option("--set", sets, "A register or pair before the run, e.g. A=2A or HL'=1234 (repeatable)")
        ->type_name("REG=HEX")
        ->allow_extra_args(false);
    app.add_option("--poke", pokes, "Bytes into RAM before the run, e.g. 9000=01,02 (hex; repeatable)")
        ->type_name("ADDR=BYTES")
        ->allow_extra_args(false);
    app.add_option("--load", loads, "A binary file into RAM from ADDR before the run (repeatable)")
        ->type_name("ADDR:FILE")
        ->allow_extra_args(false);
    app.add_option("--trace", options.trace, "The text trace of every instruction (- for stdout)")
        ->type_name("FILE");
    app.add_flag("--json", options.json, "The report as one JSON object");
    app.add_option(
           "--symbols", symbols,
           "Labels for the addresses (default: a source's own, or NAME.sym, NAME.lbl, NAME.lab beside "
           "NAME.hex)")
        ->type_name("FILE");
    app.add_option("--assembler", assembler, "The assembler of a source: z80asm (default) or pasmo")
        ->type_name("NAME");
    app.add_flag("--serial-bytes", options.serialBytes,
                 "The JSON report lists the serial output's bytes too");
    app.add_option("--load-state", loadState,
                   "Start from this machine state file (.vekstate) in place of power-on")
        ->type_name("FILE");
    app.add_option("--save-state", saveState, "Write the machine state at the stop, whatever the reason")
        ->type_name("FILE");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // --help and --version end the run with success; anything else is a usage fault with its message.
        if (e.get_exit_code() == 0)
            return app.exit(e, out, err) == 0 ? RUN_DONE : RUN_BAD_INPUT;
        err << "vektrainer-run: " << e.what() << "\nRun with --help for more information.\n";
        return RUN_BAD_INPUT;
    }

    // The parsing helpers report faults by throwing CRunnerError, so this one block turns them all
    // into a message and RUN_BAD_INPUT. Exceptions of other types pass through to the caller.
    try
    {
        // An option given with an empty value is a mistake (an unset variable in a script), never the
        // option left out.
        for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"--firmware", &firmware},
                                          {"--start", &start},
                                          {"--until", &until},
                                          {"--max-tstates", &maxTStates},
                                          {"--serial-in", &options.serialIn},
                                          {"--serial-out", &options.serialOut},
                                          {"--trace", &options.trace},
                                          {"--switches", &switches},
                                          {"--symbols", &symbols},
                                          {"--assembler", &assembler},
                                          {"--load-state", &loadState},
                                          {"--save-state", &saveState}})
            if (app.count(name) > 0 && value->empty())
                throw CRunnerError(std::string(name) + ": the value is empty");
        if (app.count("PROGRAM.HEX") > 0 && program.empty())
            throw CRunnerError("PROGRAM.HEX: the name is empty");
        // For the repeatable options every value is checked, since one empty value may stand among
        // good ones. --keys is not in the list: an empty one simply presses nothing.
        for (const auto& [name, values] :
             {std::pair<const char*, const std::vector<std::string>*>{"--dump", &dumps},
              {"--set", &sets},
              {"--poke", &pokes},
              {"--load", &loads}})
            for (const std::string& value : *values)
                if (value.empty())
                    throw CRunnerError(std::string(name) + ": the value is empty");
        if (program.empty() && loadState.empty())
            throw CRunnerError("PROGRAM.HEX is required (it may be left out with --load-state)");
        options.loadState = loadState;
        options.saveState = saveState;
        options.program = program;
        if (!firmware.empty())
            options.firmware = firmware;
        // The entries point at the two variables below and into options.dumps, so all of these
        // must stay in place until the ResolveAddress loop has run.
        std::vector<PendingAddress> pending;
        // The 0 is only a placeholder. Whether an address was given is decided by the option's
        // text, so an explicit address 0 still counts.
        uint16_t startAddress = 0;
        uint16_t untilAddress = 0;
        if (!start.empty())
            ParseAddressOrLabel("--start", start, &startAddress, &pending);
        // Tested before the labels, so these two spellings always mean the instruction. Another
        // spelling, such as "Halt", is treated as a label.
        if (until == "halt" || until == "HALT")
            options.untilHalt = true;
        else if (!until.empty())
            ParseAddressOrLabel("--until", until, &untilAddress, &pending);
        if (!maxTStates.empty())
            options.maxTStates = ParseCount("--max-tstates", maxTStates);
        options.keys = ParseKeys(keys);
        if (!switches.empty())
        {
            const std::optional<uint32_t> positions = ParseHex(switches, 0xFF);
            if (!positions)
                throw CRunnerError("--switches: \"" + switches + "\" is not a hexadecimal byte from 0 to FF");
            options.switches = static_cast<uint8_t>(*positions);
        }
        // Each dump's address by index: the vector's storage is final before the addresses are written.
        options.dumps.resize(dumps.size());
        for (std::size_t i = 0; i < dumps.size(); ++i)
        {
            // This goes first because it throws when the colon is missing; the substr below can
            // then rely on finding one.
            options.dumps[i].length = ParseDumpLength(dumps[i]);
            ParseAddressOrLabel("--dump", dumps[i].substr(0, dumps[i].find(':')), &options.dumps[i].address,
                                &pending);
        }
        // Starts with the default assembler, so dereferencing it below is valid when --assembler
        // is absent. The assignment inside the condition replaces it, and an unknown name leaves
        // it empty and throws.
        std::optional<CAssembler> chosen = CAssembler();
        if (!assembler.empty() && !(chosen = CAssembler::FromText(assembler)))
            throw CRunnerError("--assembler: \"" + assembler + "\" is neither z80asm nor pasmo");

        // Must come before the waiting addresses are settled, as it returns the labels. The fourth
        // argument is true when an address waits for a label or a trace is written. It also
        // receives the options themselves, and options.image is read only after this call.
        const CSymbolTable labels = PrepareProgram(
            &options, *chosen, symbols.empty() ? std::nullopt : std::optional<std::filesystem::path>(symbols),
            !pending.empty() || !options.trace.empty(), err);
        if (!labels.Empty())
            options.traceSymbols = std::make_shared<const CLabelTraceNames>(labels, options.image);
        // Where the labels came from, for the message on a name that is not among them.
        std::string origin;
        // The cases go from the most specific source of labels to none at all. With a prepared
        // image the phrase names the program, plus the --symbols file if one was given.
        if (options.image)
            origin = "in the labels of " + program + (symbols.empty() ? "" : " and " + symbols);
        else if (!symbols.empty())
            origin = "in " + symbols;
        else if (const std::optional<std::filesystem::path> beside = SymbolFileBeside(program))
            origin = "in " + beside->string();
        else
            origin = "(no symbol file beside " + program + "; --symbols FILE names one)";
        // Has to run before the copies and the comparison of dumps below, which read the variables
        // written here.
        for (const PendingAddress& address : pending)
            ResolveAddress(address, labels, origin);
        if (!start.empty())
            options.start = startAddress;
        if (!until.empty() && !options.untilHalt)
            options.untilAddress = untilAddress;
        // Compares settled addresses, not texts, so a label and a number for the same place count
        // as equal. Only equal starts are refused; dumps that overlap from different starts are
        // accepted.
        for (std::size_t i = 0; i < options.dumps.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (options.dumps[j].address == options.dumps[i].address)
                    throw CRunnerError("--dump: two dumps start at " +
                                       dumps[i].substr(0, dumps[i].find(':')));

        // Registers, pokes and loads each keep their command-line order, but go into separate
        // lists, so the order between the three kinds is not kept.
        for (const std::string& set : sets)
            options.registers.push_back(ParseSet(set));
        for (const std::string& poke : pokes)
            options.pokes.push_back(ParsePoke(poke));
        for (const std::string& load : loads)
            options.loads.push_back(ParseLoad(load));

        const RunReport report = RunProgram(options, in, out);
        // Warnings go to the error stream, so that they never mix with the report, which a script
        // may read as JSON.
        for (const std::string& warning : report.warnings)
            err << "vektrainer-run: warning: " << warning << "\n";
        out << (options.json ? FormatJsonReport(report) : FormatTextReport(report));
        out.flush();
        // An invalid opcode counts as not done even when no --until was given.
        if (report.stop == "invalid")
            return RUN_NOT_DONE;
        // Reaching the limit is a failure only if the run was waiting for something; without
        // --until it is the normal end.
        if (report.stop == "limit")
            return options.untilHalt || options.untilAddress ? RUN_NOT_DONE : RUN_DONE;
        return RUN_DONE;
    }
    catch (const CRunnerError& error)
    {
        err << "vektrainer-run: " << error.what() << "\n";
        // A CRunnerError from RunProgram also ends here, and as the report is written only after
        // that call returns, none appears.
        return RUN_BAD_INPUT;
    }
}
