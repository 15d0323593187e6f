// The grader's command line.
#include "checker/check_main.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <thread>

#include "checker/exercise.h"
#include "checker/grader.h"
#include "checker/report.h"
#include "machine/debug_control.h"

#ifndef VEK_VERSION
// The fallback for a build that passes no version. A build that does define it must include the
// quotes, as --version appends the macro to a std::string.
#define VEK_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace
{

// A usage fault: what() is the message, without the program's name.
class CUsageError : public std::runtime_error
{
public:
    // Being a std::runtime_error, the fault ends up in CheckMain's last handler, which puts the
    // program's name before it and returns CHECK_BAD_INPUT.
    explicit CUsageError(const std::string& message) : std::runtime_error(message) {}
};

// The files of a folder that may be submissions, by name; subfolders are not entered.
void AddFolder(const fs::path& folder, std::vector<std::string>& names)
{
    // In lower case, because the extension found is lowered before it is compared. This filter is
    // for folders alone: a name given on the command line or in a list is taken whatever its
    // extension.
    static const char* const EXTENSIONS[] = {".hex", ".ihx", ".asm", ".s", ".z80", ".a80"};
    std::vector<std::string> found;
    std::error_code error;
    // With an error code the iterator does not throw. A failed open or a failed increment sets
    // `error`, which ends the loop and is reported once below it.
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
    {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(std::begin(EXTENSIONS), std::end(EXTENSIONS), extension) != std::end(EXTENSIONS))
            found.push_back(it->path().string());
    }
    // A fault halfway through counts as much as one on opening, so that a partly read folder never
    // passes for a whole one. `names` is still untouched here.
    if (error)
        throw CUsageError(folder.string() +
                          ": Der Ordner kann nicht gelesen werden: " + SystemErrorText(error.value()) + ".");
    names.insert(names.end(), found.begin(), found.end());
}

// The names of a list file, one a line; blank lines are passed over.
void AddList(const std::string& list, std::istream& in, std::vector<std::string>& names)
{
    std::ifstream file;
    // Points to the caller's stream for "-" and to the local file otherwise. A second "-" finds
    // the stream already at its end and adds nothing.
    std::istream* stream = &in;
    if (list != "-")
    {
        // On Linux a directory can be opened like a file and fails only when read, so it is told
        // apart before opening.
        std::error_code error;
        if (fs::is_directory(list, error))
            throw CUsageError("--list: " + list + ": Das ist ein Verzeichnis.");
        file.open(list);
        if (!file)
            throw CUsageError("--list: " + list + ": Die Liste kann nicht gelesen werden.");
        stream = &file;
    }
    std::string line;
    while (std::getline(*stream, line))
    {
        // A list with CRLF line ends leaves the CR on the line, where it would become part of the
        // file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Spaces and tabs matter only for recognising a blank line; a name keeps those around it.
        if (line.find_first_not_of(" \t") != std::string::npos)
            names.push_back(line);
    }
    // getline stops in the same way at the end and at a fault; only badbit tells a read fault from
    // a finished list.
    if (stream->bad())
        throw CUsageError("--list: " + list + ": Lesefehler.");
}

// "K/N": the K-th of N parts, 1 <= K <= N.
std::pair<unsigned, unsigned> ParseShard(const std::string& text)
{
    unsigned k = 0;
    unsigned n = 0;
    char slash = 0;
    char rest = 0;
    // The fourth conversion catches trailing text: "2/5" converts three items, "2/5x" four and
    // "2/" two. As K is at least 1 and at most N, N = 0 is refused as well. The digit test refuses
    // a leading space or sign, which %u would accept.
    if (std::sscanf(text.c_str(), "%u%c%u%c", &k, &slash, &n, &rest) != 3 || slash != '/' || k < 1 || k > n ||
        !std::isdigit(static_cast<unsigned char>(text[0])))
        throw CUsageError("--shard: \"" + text + "\" ist nicht K/N mit 1 <= K <= N");
    return {k, n};
}

void WriteFile(const std::string& path, const std::string& text, const char* option)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // The text may still be buffered, so a full disk may show only on flushing; the test has to
    // come after it.
    file.flush();
    if (!file)
        throw CUsageError(std::string(option) + ": " + path + ": Die Datei kann nicht geschrieben werden.");
}

constexpr const char* EXIT_STATUS_HELP = R"(Exit status:
  0  every case of every submission passed
  1  a case failed, or a submission did not load or assemble
  2  a bad exercise file, option or submission list: a message on standard error, no report)";

} // namespace

// Options, exercise, submission names and firmware are dealt with in turn before grading starts.
// The JUnit and CSV files are written before the report goes to `out`, so a failed write gives a
// message and CHECK_BAD_INPUT without a report.
int CheckMain(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    CLI::App app("Grades Intel HEX programs for the Vek Z80 Trainer against the cases of an exercise.",
                 "vektrainer-check");
    app.set_version_flag("--version", std::string("vektrainer-check ") + VEK_VERSION);
    app.footer(EXIT_STATUS_HELP);
    std::string exercisePath;
    std::vector<std::string> submissions;
    std::string firmware;
    unsigned jobs = 0;
    bool json = false;
    std::string junit;
    std::string csv;
    std::vector<std::string> lists;
    std::string shard;
    app.add_option("EXERCISE.toml", exercisePath, "The exercise: its cases, presets and expectations")
        ->required();
    app.add_option("SUBMISSION", submissions, "Programs to grade (HEX files), or folders of them");
    app.add_option("--firmware", firmware, "Folder of the three ROM images (default: the bundled firmware)")
        ->type_name("DIR");
    app.add_option("-j,--jobs", jobs, "Submissions graded at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("--json", json, "The report as one JSON object in place of the table");
    app.add_option("--junit", junit, "Also write the report as JUnit XML")->type_name("FILE");
    app.add_option("--csv", csv, "Also write the points as CSV")->type_name("FILE");
    // One value for each --list: a vector option would otherwise also swallow the submissions that
    // follow it.
    app.add_option("--list", lists, "Submissions named in a file, one a line (- for stdin; repeatable)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("--shard", shard, "Grade only the K-th of N equal parts of the sorted submissions")
        ->type_name("K/N");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // CLI11 reports --help and --version as parse errors with exit code 0; app.exit prints
        // their text to `out`.
        if (e.get_exit_code() == 0)
            return app.exit(e, out, err) == 0 ? CHECK_ALL_PASSED : CHECK_BAD_INPUT;
        err << "vektrainer-check: " << e.what() << "\nRun with --help for more information.\n";
        return CHECK_BAD_INPUT;
    }

    try
    {
        // Further down an empty string means that the option was not given. Without this test,
        // --csv "" would quietly write no file.
        for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"--firmware", &firmware},
                                          {"--junit", &junit},
                                          {"--csv", &csv},
                                          {"--shard", &shard},
                                          {"EXERCISE.toml", &exercisePath}})
            if ((app.count(name) > 0 || std::string(name) == "EXERCISE.toml") && value->empty())
                throw CUsageError(std::string(name) + ": the value is empty");
        const Exercise exercise = ReadExercise(exercisePath);

        std::vector<std::string> names;
        for (const std::string& submission : submissions)
        {
            // A name that does not exist is no directory either, so it goes on to the grader as a
            // submission instead of ending the run here.
            std::error_code error;
            if (submission.empty())
                throw CUsageError("SUBMISSION: the name is empty");
            if (fs::is_directory(submission, error))
                AddFolder(submission, names);
            else
                names.push_back(submission);
        }
        for (const std::string& list : lists)
            AddList(list, in, names);
        // Tests what was asked for, not what was found: a folder or list that yields no names is
        // no usage fault.
        if (submissions.empty() && lists.empty())
            throw CUsageError("SUBMISSION: no submission given (files, folders or --list)");
        // A folder is read in no fixed order. Sorting lets separate runs over the same names agree
        // on which shard holds which; duplicates stay.
        std::stable_sort(names.begin(), names.end());
        if (!shard.empty())
        {
            const auto [k, n] = ParseShard(shard);
            std::vector<std::string> part;
            // Deals the names out in turn: 2/3 takes indices 1, 4, 7 and so on. The parts differ
            // by one name at most, and with fewer names than N some are empty.
            for (std::size_t i = k - 1; i < names.size(); i += n)
                part.push_back(names[i]);
            names = std::move(part);
        }

        const MemoryImage image = LoadFirmwareImage(
            FirmwareSearchPath(firmware.empty() ? std::nullopt : std::optional<fs::path>(firmware)));
        // 0 means that --jobs was not given, since its range starts at 1. hardware_concurrency may
        // itself return 0 when the number is unknown, hence the lower bound.
        const unsigned threads = jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
        const GradeReport report = GradeSubmissions(exercise, image, names, threads);

        if (!junit.empty())
            WriteFile(junit, FormatJUnit(report), "--junit");
        if (!csv.empty())
            WriteFile(csv, FormatCsv(report), "--csv");
        out << (json ? FormatJson(report) : FormatTable(report));
        out.flush();
        return report.AllPassed() ? CHECK_ALL_PASSED : CHECK_SOME_FAILED;
    }
    catch (const std::runtime_error& error)
    {
        // The exercise's, the usage's and the firmware's faults.
        err << "vektrainer-check: " << error.what() << "\n";
        return CHECK_BAD_INPUT;
    }
}
