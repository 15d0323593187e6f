// The grader's runs: a submission loaded once, each case in a fresh machine on that memory, the checks.
#include "checker/grader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "machine/machine_state.h"
#include "machine/trainer_machine.h"
#include "runner/registers.h"

namespace
{

// Pads with zeros to `digits`, so Hex(0x2D, 4) gives "002D"; a value that needs more digits is not
// cut. The two masks keep the width at 7 or less and the value at 16 bits, which always fits
// `text`.
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits & 7, value & 0xFFFFu);
    return text;
}

std::string Quoted(std::string_view text)
{
    return std::string("„").append(text).append("“");
}

// Bytes as a person reads them in a message: printable ASCII as it is, others as \r, \n, \t or \xNN; long
// texts cut after 60 characters.
std::string Printable(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // The limit applies to the text as escaped, and is tested before a byte is added. A text
        // of exactly 60 characters therefore stays whole, and an escape begun at 59 may run to 63
        // before the ellipsis follows.
        if (text.size() >= 60)
            return text + "…";
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\\')
            text += "\\\\";
        else if (c < 0x20 || c >= 0x7F)
            text += "\\x" + Hex(c, 2);
        else
            text += static_cast<char>(c);
    }
    return text;
}

// An address of the exercise in this program: the number, or the label's value.
std::optional<uint16_t> Resolve(const ExerciseAddress& address, const LoadedProgram& program,
                                std::vector<std::string>& failures)
{
    // A number wins; the label is looked up only without one. An unknown label adds a failure and
    // yields nothing, so a caller may carry on and collect further failures, but must not run the
    // case.
    if (address.address)
        return address.address;
    const auto label = program.labels.find(address.label);
    if (label != program.labels.end())
        return label->second;
    failures.push_back("Marke " + Quoted(address.label) + " fehlt im Programm");
    return std::nullopt;
}

std::string ExpectedFound(const std::string& what, const std::string& expected, const std::string& found)
{
    return what + ": " + expected + " erwartet, " + found + " gefunden";
}

// The checks of a case's expectations against the run's report; the dumps are in expectMemory's order.
void CheckReport(const ExerciseCase& c, const RunReport& report, std::vector<std::string>& failures)
{
    constexpr std::size_t MAX_BYTES_SHOWN = 4;
    // Entry i of the report belongs to entry i of expectMemory because RunCase requests one dump
    // per expectation, in the same order and with the same length. The access to found[j] relies
    // on that length.
    for (std::size_t i = 0; i < c.expectMemory.size() && i < report.memory.size(); ++i)
    {
        const auto& [address, found] = report.memory[i];
        const std::vector<uint8_t>& expected = c.expectMemory[i].bytes;
        std::size_t wrong = 0;
        for (std::size_t j = 0; j < expected.size(); ++j)
        {
            if (found[j] == expected[j])
                continue;
            // Counts every wrong byte but lists only the first four: with six wrong bytes there
            // are four messages and then one saying that 2 more follow. The cast keeps the address
            // at 16 bits, so the byte after FFFF is reported as 0000.
            if (++wrong <= MAX_BYTES_SHOWN)
                failures.push_back(ExpectedFound(Hex(static_cast<uint16_t>(address + j), 4),
                                                 Hex(expected[j], 2), Hex(found[j], 2)));
        }
        if (wrong > MAX_BYTES_SHOWN)
            failures.push_back("und " + std::to_string(wrong - MAX_BYTES_SHOWN) + " weitere Bytes ab " +
                               Hex(address, 4));
    }
    for (const ExerciseRegister& expected : c.expectRegisters)
    {
        const uint16_t found = expected.reg->get(report);
        // Four bits to a hexadecimal digit: an 8-bit register is shown with 2 digits, a 16-bit one
        // with 4.
        const int digits = expected.reg->bits / 4;
        if (found != expected.value)
            failures.push_back(
                ExpectedFound(expected.reg->name, Hex(expected.value, digits), Hex(found, digits)));
    }
    for (const ExerciseFlag& flag : c.expectFlags)
    {
        const bool found = (report.F & flag.mask) != 0;
        if (found != flag.set)
            failures.push_back(
                ExpectedFound(std::string("Flag ") + flag.letter, flag.set ? "1" : "0", found ? "1" : "0"));
    }
    // An expectation that is absent checks nothing, while one that is present but empty demands an
    // empty display. The same holds for the other optional texts below.
    if (c.displayText && *c.displayText != report.displayText)
        failures.push_back(ExpectedFound("Anzeige", Quoted(*c.displayText), Quoted(report.displayText)));
    if (c.userDisplayText && *c.userDisplayText != report.userDisplayText)
        failures.push_back(
            ExpectedFound("Benutzeranzeige", Quoted(*c.userDisplayText), Quoted(report.userDisplayText)));
    if (c.serialOut && *c.serialOut != report.serialOut)
        failures.push_back(ExpectedFound("Serielle Ausgabe", Quoted(Printable(*c.serialOut)),
                                         Quoted(Printable(report.serialOut))));
    if (c.serialOutRegex)
    {
        bool matched = false;
        try
        {
            // A search, not a full match: the expression may fit anywhere in the output unless it
            // has anchors of its own. If the library throws, `matched` stays false and the case
            // fails with the ordinary message.
            matched = std::regex_search(report.serialOut, *c.serialOutRegex);
        }
        catch (const std::regex_error&)
        {
            // The library gives up on an output too long or too complex for the expression.
        }
        if (!matched)
            failures.push_back("Serielle Ausgabe " + Quoted(Printable(report.serialOut)) +
                               " passt nicht zu " + Quoted(Printable(c.serialOutPattern)));
    }
    if (c.leds && *c.leds != report.leds)
        failures.push_back(ExpectedFound("LEDs", Hex(*c.leds, 2), Hex(report.leds, 2)));
}

// The memory a case that starts from a state runs: the state's, with the submission's bytes over its RAM.
MemoryImage OverState(const CMachineState& state, const LoadedProgram& program,
                      const LoadedProgram& overFilled)
{
    MemoryImage memory{};
    std::copy_n(state.memory.begin(), std::min(state.memory.size(), memory.size()), memory.begin());
    // A byte the submission loads is the same in both images, even when it is FF. One it does not
    // load shows the firmware's own content in `program` and FF in `overFilled`, so the two differ
    // as long as the firmware image holds no FF there. Only bytes that agree replace the state's.
    for (uint32_t a = CTrainerMachine::RAM_START; a <= CTrainerMachine::RAM_END; ++a)
        if (program.memory[a] == overFilled.memory[a])
            memory[a] = program.memory[a];
    return memory;
}

// Works in three steps: turn the case into runner options, run, then judge the report. Failures of
// the first step are all collected before returning, so a message list can name several missing
// labels at once; the result then keeps passed = false, no points and an empty `stop`.
CaseResult RunCase(const Exercise& exercise, const ExerciseCase& c, const LoadedProgram& program,
                   const LoadedProgram* overFilled)
{
    CaseResult result;
    result.name = c.name;
    result.maxPoints = c.points;
    std::vector<std::string>& failures = result.failures;

    RunnerOptions options;
    // A state goes on where it was, unless the case itself names a start.
    const std::optional<ExerciseAddress>& start = c.start || c.state ? c.start : exercise.start;
    // The order is the case's start, the exercise's, then the program's own. For a case with a
    // state only the first counts; without it options.start stays unset, and a program without a
    // start is no failure.
    if (start)
        options.start = Resolve(*start, program, failures);
    else if (program.start && !c.state)
        options.start = program.start;
    else if (!c.state)
        failures.push_back("Das Programm hat keinen Anfang: die Datei lädt kein Byte");
    // The case's end replaces the exercise's as a whole; the two are not merged.
    const ExerciseUntil& until = c.until ? *c.until : exercise.until;
    options.untilHalt = until.halt;
    if (!until.halt)
        options.untilAddress = Resolve(until.address, program, failures);
    options.maxTStates = c.maxTStates.value_or(exercise.maxTStates);
    options.keys = c.keys;
    // From power-on the switches default to 0. With a state they stay unset unless the case gives
    // them, so that no 0 is forced on the machine.
    options.switches = c.state ? c.switches : c.switches.value_or(0);
    for (const ExerciseBytes& bytes : c.setMemory)
        if (const std::optional<uint16_t> at = Resolve(bytes.at, program, failures))
        {
            // Compares the address of the last byte, not the one after it: one byte at 9FFF
            // passes, two give A000 and are refused. The sum is wider than 16 bits and can't wrap
            // back into the RAM.
            if (*at < CTrainerMachine::RAM_START || *at + bytes.bytes.size() - 1 > CTrainerMachine::RAM_END)
                failures.push_back("set.memory " + Quoted(bytes.at.label) + " = " + Hex(*at, 4) +
                                   " liegt nicht im RAM (1000 bis 9FFF)");
            else
                options.pokes.push_back({*at, bytes.bytes});
        }
    for (const ExerciseRegister& reg : c.setRegisters)
        options.registers.push_back({reg.reg, reg.value});
    for (const ExerciseBytes& bytes : c.expectMemory)
    {
        const std::optional<uint16_t> at = Resolve(bytes.at, program, failures);
        options.dumps.push_back({at.value_or(0), static_cast<uint32_t>(bytes.bytes.size())});
    }
    if (!failures.empty())
        return result;

    // Stays null for a case without a state, which then runs `program` itself. It is declared out
    // here because the copy must live until RunLoaded returns.
    std::unique_ptr<LoadedProgram> fromState;
    std::string serialIn = c.serialIn;
    if (c.state)
    {
        if (!overFilled)
        {
            failures.push_back("Der Fall beginnt mit einem Zustand, das Programm ist dafür nicht geladen");
            return result;
        }
        // Works on a copy, as `program` is shared by all cases of the submission; only the memory
        // is exchanged, the rest of the loaded program is kept.
        fromState = std::make_unique<LoadedProgram>(program);
        fromState->memory = OverState(*c.state, program, *overFilled);
        // The bytes the terminal had sent and the firmware not read yet come first.
        serialIn.insert(serialIn.begin(), c.state->serialToFirmware.begin(), c.state->serialToFirmware.end());
    }

    const auto begin = std::chrono::steady_clock::now();
    const RunReport report =
        RunLoaded(fromState ? *fromState : program, options, serialIn, nullptr, nullptr, c.state.get());
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    result.stop = report.stop;
    result.tstates = report.tstates;
    // A run that hit the limit or an invalid instruction gets just that one message; its
    // expectations are not compared. Reading untilAddress is valid here, because an address that
    // did not resolve has already ended the case above.
    if (report.stop == "limit")
        failures.push_back(
            "Zeitlimit: " + (until.halt ? std::string("HALT") : Hex(*options.untilAddress, 4)) + " nach " +
            std::to_string(options.maxTStates) + " T-Zuständen nicht erreicht");
    else if (report.stop == "invalid")
        failures.push_back("Ungültiger Befehl bei " + Hex(report.PC, 4));
    else
        CheckReport(c, report, failures);
    // All or nothing: a single failure costs the case all its points.
    result.passed = failures.empty();
    result.points = result.passed ? c.points : 0;
    return result;
}

// Builds a result with one failed case for each case of the exercise, so its case list and maximum
// points are complete. The error text also makes Passed() false when the exercise has no points to
// lose.
SubmissionResult Failed(const Exercise& exercise, const std::string& name, const std::string& error)
{
    SubmissionResult result;
    result.name = name;
    result.error = error;
    for (const ExerciseCase& c : exercise.cases)
    {
        CaseResult failed;
        failed.name = c.name;
        failed.maxPoints = c.points;
        failed.failures.push_back(error);
        result.cases.push_back(std::move(failed));
        result.maxPoints += c.points;
    }
    return result;
}

} // namespace

// True for an empty list of submissions as well.
bool GradeReport::AllPassed() const
{
    return std::all_of(submissions.begin(), submissions.end(),
                       [](const SubmissionResult& s) { return s.Passed(); });
}

SubmissionResult GradeProgram(const Exercise& exercise, const LoadedProgram& program, const std::string& name,
                              const LoadedProgram* overFilledRam)
{
    SubmissionResult result;
    result.name = name;
    // Refused before any case runs: a submission that loads bytes outside the RAM fails every case
    // with this one message, which names the line and the address.
    if (program.outsideRam)
        return Failed(exercise, name,
                      name + ":" + std::to_string(program.outsideRamLine) +
                          ": Das Programm lädt Daten nach " + Hex(*program.outsideRam, 4) +
                          ", außerhalb des RAM (1000 bis 9FFF).");
    for (const ExerciseCase& c : exercise.cases)
    {
        CaseResult caseResult = RunCase(exercise, c, program, overFilledRam);
        result.points += caseResult.points;
        result.maxPoints += caseResult.maxPoints;
        // Adds up the run times alone; GradeSubmission overwrites the sum with a time that
        // includes loading.
        result.seconds += caseResult.seconds;
        result.cases.push_back(std::move(caseResult));
    }
    return result;
}

SubmissionResult GradeSubmission(const Exercise& exercise, const MemoryImage& firmware,
                                 const std::string& name)
{
    const auto begin = std::chrono::steady_clock::now();
    std::unique_ptr<LoadedProgram> program;
    std::unique_ptr<LoadedProgram> overFilledRam;
    try
    {
        program = std::make_unique<LoadedProgram>(LoadProgram(name, firmware));
        // Cases that start from a state need to know which bytes the submission loads.
        if (std::any_of(exercise.cases.begin(), exercise.cases.end(),
                        [](const ExerciseCase& c) { return c.state != nullptr; }))
        {
            MemoryImage filled = firmware;
            // std::fill excludes its end, hence the + 1 to reach the last RAM byte. The fill
            // happens before loading, so the submission's bytes end up on top of the FF.
            std::fill(filled.begin() + CTrainerMachine::RAM_START,
                      filled.begin() + CTrainerMachine::RAM_END + 1, 0xFF);
            overFilledRam = std::make_unique<LoadedProgram>(LoadProgram(name, filled));
        }
    }
    catch (const CRunnerError& error)
    {
        return Failed(exercise, name, error.what());
    }
    SubmissionResult result = GradeProgram(exercise, *program, name, overFilledRam.get());
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return result;
}

GradeReport GradeSubmissions(const Exercise& exercise, const MemoryImage& firmware,
                             std::vector<std::string> names, unsigned threads)
{
    // Sorting comes before the slots are handed out: slot i belongs to names[i], so the order of
    // the report doesn't depend on which thread finishes first.
    std::stable_sort(names.begin(), names.end());
    GradeReport report;
    report.title = exercise.title;
    report.maxPoints = exercise.MaxPoints();
    for (const ExerciseCase& c : exercise.cases)
        report.caseNames.push_back(c.name);
    // All slots exist before a thread starts. The vector must not grow afterwards, since that
    // would move results other threads are writing.
    report.submissions.resize(names.size());

    // Each thread takes the next submission not yet taken and writes its result into its own slot.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // fetch_add returns the old value, so no two threads get the same index, and each stops at
        // its first index past the end. Relaxed order is enough: the counter only hands out
        // indices, and join() makes the results visible. The try is inside the loop because an
        // exception leaving a thread would end the whole process, and so that the thread goes on
        // with the next submission.
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < names.size();)
            try
            {
                report.submissions[i] = GradeSubmission(exercise, firmware, names[i]);
            }
            catch (const std::exception& error)
            {
                report.submissions[i] =
                    Failed(exercise, names[i], std::string("Interner Fehler: ") + error.what());
            }
    };
    // Between 1 and the number of submissions: 8 threads for 3 names become 3, and 0 becomes 1.
    // With no names a single worker finds nothing to do.
    threads = std::max(
        1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(names.size(), 1))));
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread is a worker too; with `threads` = 1 no thread is
    // created.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    // The workers hold references to `report`, `names` and `next`, so all must have ended before
    // this function returns.
    for (std::thread& thread : pool)
        thread.join();
    return report;
}
