// The grader's throughput: 1,000 submissions of a short program, an exercise of ten cases, on all cores and on
// one thread; the ROM images loaded once, each submission once.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

#include "checker/exercise.h"
#include "checker/grader.h"

namespace
{

// The sum 1 + ... + N of the byte at 9000 into 9001, as a HEX file, and an exercise of ten values of N.
class CCourse
{
public:
    CCourse()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        m_dir = pattern;
        // 1000 LD A,(9000) / LD B,A / XOR A / ADD A,B / DJNZ 1005 / LD (9001),A / HALT
        const char* program = ":0C1000003A009047AF8010FD320190765E\n:00000001FF\n";
        for (int i = 0; i < 1000; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "s%04d.hex", i);
            std::ofstream((m_dir / name).string()) << program;
            m_names.push_back((m_dir / name).string());
        }
        std::string toml = "title = \"Summe\"\nstart = \"1000\"\nmax_tstates = 100000\n";
        for (int n = 1; n <= 10; ++n)
            toml += "[[case]]\nname = \"N = " + std::to_string(n) +
                    "\"\n[case.set]\nmemory = { \"9000\" = [" + std::to_string(n) +
                    "] }\n[case.expect]\nmemory = { \"9001\" = [" + std::to_string(n * (n + 1) / 2) + "] }\n";
        m_exercise = ParseExercise(toml, "bench.toml");
    }
    ~CCourse()
    {
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }
    bool Ready() const { return !m_names.empty(); }
    const Exercise& Course() const { return m_exercise; }
    const std::vector<std::string>& Names() const { return m_names; }

private:
    std::filesystem::path m_dir;
    std::vector<std::string> m_names;
    Exercise m_exercise;
};

// The bundled firmware's monitor ROM does not matter to a program started at 1000: an empty image.
void BM_Grade1000x10(benchmark::State& state)
{
    CCourse course;
    if (!course.Ready())
    {
        state.SkipWithError("no scratch directory");
        return;
    }
    const MemoryImage firmware{};
    const unsigned threads =
        state.range(0) ? static_cast<unsigned>(state.range(0)) : std::thread::hardware_concurrency();
    int passed = 0;
    for (auto _ : state)
    {
        const GradeReport report = GradeSubmissions(course.Course(), firmware, course.Names(), threads);
        passed = static_cast<int>(std::count_if(report.submissions.begin(), report.submissions.end(),
                                                [](const SubmissionResult& s) { return s.Passed(); }));
    }
    if (passed != 1000)
        state.SkipWithError("the program did not pass");
    state.counters["cases/s"] = benchmark::Counter(10'000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = threads;
}

BENCHMARK(BM_Grade1000x10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
