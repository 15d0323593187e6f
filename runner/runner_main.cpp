// The runner's command line: options into RunnerOptions, the run, the report and the exit status.
#include <CLI/CLI.hpp>
#include <cctype>
#include <sstream>

#include "machine/hex_number.h"
#include "runner/runner.h"

#ifndef VEK_VERSION
#define VEK_VERSION "unknown"
#endif

namespace
{

// A hexadecimal number up to `max`, with or without a leading "0x"; nullopt for anything else.
std::optional<uint32_t> ParseHex(const std::string& text, uint32_t max)
{
    return ParseHexNumber(text, max);
}

uint16_t ParseAddress(const std::string& option, const std::string& text)
{
    const std::optional<uint32_t> value = ParseHex(text, 0xFFFF);
    if (!value)
        throw CRunnerError(option + ": \"" + text + "\" is not a hexadecimal address from 0 to FFFF");
    return static_cast<uint16_t>(*value);
}

// A decimal count; nothing but digits, so that "-5" is no huge number.
uint64_t ParseCount(const std::string& option, const std::string& text)
{
    constexpr uint64_t MAX = UINT64_MAX / 10 - 1;
    uint64_t value = 0;
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > MAX)
        {
            value = UINT64_MAX;
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (text.empty() || value == UINT64_MAX)
        throw CRunnerError(option + ": \"" + text + "\" is not a decimal number of T-states");
    return value;
}

MemoryDump ParseDump(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw CRunnerError("--dump: \"" + text + "\" is not ADDR:LEN (both hexadecimal)");
    const uint16_t address = ParseAddress("--dump", text.substr(0, colon));
    const std::optional<uint32_t> length = ParseHex(text.substr(colon + 1), 0x10000);
    if (!length)
        throw CRunnerError("--dump: \"" + text.substr(colon + 1) +
                           "\" is not a hexadecimal length from 0 to 10000");
    return {address, *length};
}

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

} // namespace

int RunnerMain(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    CLI::App app(
        "Runs an Intel HEX program on the Vek Z80 Trainer without a window and reports how it ended.",
        "vektrainer-run");
    app.set_version_flag("--version", std::string("vektrainer-run ") + VEK_VERSION);

    RunnerOptions options;
    std::string program;
    std::string firmware;
    std::string start;
    std::string until;
    std::string maxTStates;
    std::vector<std::string> keys;
    std::vector<std::string> dumps;
    std::string switches;
    std::string loadState;
    std::string saveState;
    app.add_option(
        "PROGRAM.HEX", program,
        "The program that Power loads after the ROM images; with --load-state optional, loaded over "
        "the state");
    app.add_option("--firmware", firmware, "Folder of the three ROM images (default: the bundled firmware)")
        ->type_name("DIR");
    app.add_option("--start", start, "PC after power-on (hex); without it the monitor starts at 0000")
        ->type_name("ADDR");
    app.add_option("--until", until, "Stop at HALT, or before the instruction at ADDR (hex)")
        ->type_name("halt|ADDR");
    app.add_option("--max-tstates", maxTStates, "Stop after this many T-states (decimal)")
        ->type_name("N")
        ->default_str(std::to_string(DEFAULT_MAX_TSTATES));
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
    app.add_option("--dump", dumps, "Memory for the report (hex; repeatable)")
        ->type_name("ADDR:LEN")
        ->allow_extra_args(false);
    app.add_option("--trace", options.trace, "The text trace of every instruction (- for stdout)")
        ->type_name("FILE");
    app.add_flag("--json", options.json, "The report as one JSON object");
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
        const int status = app.exit(e, out, err);
        return status == 0 ? RUN_DONE : RUN_BAD_INPUT;
    }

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
                                          {"--load-state", &loadState},
                                          {"--save-state", &saveState}})
            if (app.count(name) > 0 && value->empty())
                throw CRunnerError(std::string(name) + ": the value is empty");
        if (app.count("PROGRAM.HEX") > 0 && program.empty())
            throw CRunnerError("PROGRAM.HEX: the name is empty");
        if (program.empty() && loadState.empty())
            throw CRunnerError("PROGRAM.HEX is required (it may be left out with --load-state)");
        options.loadState = loadState;
        options.saveState = saveState;
        for (const std::string& dump : dumps)
            if (dump.empty())
                throw CRunnerError("--dump: the value is empty");
        options.program = program;
        if (!firmware.empty())
            options.firmware = firmware;
        if (!start.empty())
            options.start = ParseAddress("--start", start);
        if (until == "halt" || until == "HALT")
            options.untilHalt = true;
        else if (!until.empty())
            options.untilAddress = ParseAddress("--until", until);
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
        for (const std::string& dump : dumps)
        {
            const MemoryDump parsed = ParseDump(dump);
            for (const MemoryDump& earlier : options.dumps)
                if (earlier.address == parsed.address)
                    throw CRunnerError("--dump: two dumps start at " + dump.substr(0, dump.find(':')));
            options.dumps.push_back(parsed);
        }

        const RunReport report = RunProgram(options, in, out);
        for (const std::string& warning : report.warnings)
            err << "vektrainer-run: warning: " << warning << "\n";
        out << (options.json ? FormatJsonReport(report) : FormatTextReport(report));
        out.flush();
        if (report.stop == "invalid")
            return RUN_NOT_DONE;
        if (report.stop == "limit")
            return options.untilHalt || options.untilAddress ? RUN_NOT_DONE : RUN_DONE;
        return RUN_DONE;
    }
    catch (const CRunnerError& error)
    {
        err << "vektrainer-run: " << error.what() << "\n";
        return RUN_BAD_INPUT;
    }
}
