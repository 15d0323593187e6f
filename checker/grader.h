// Grading submissions against an exercise: each case in a fresh machine, submissions on parallel threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "checker/exercise.h"
#include "runner/runner.h"

struct CaseResult
{
    std::string name;
    bool passed = false;
    int points = 0; // earned
    int maxPoints = 0;
    std::string stop; // as the runner reports it; empty when the case did not run
    uint64_t tstates = 0;
    double seconds = 0;                // host time, for the JUnit report only
    std::vector<std::string> failures; // German sentences, e.g. "9001: 2D erwartet, 2C gefunden"
};

struct SubmissionResult
{
    std::string name;  // as given
    std::string error; // why it did not load; then every case failed with it
    int points = 0;
    int maxPoints = 0;
    double seconds = 0;
    std::vector<CaseResult> cases;

    bool Passed() const { return error.empty() && points == maxPoints; }
};

struct GradeReport
{
    std::string title;
    int maxPoints = 0;
    std::vector<std::string> caseNames;
    std::vector<SubmissionResult> submissions; // sorted by name

    bool AllPassed() const;
};

// Grades one loaded submission. A case that starts from a machine state runs the state's memory with the
// submission's bytes over it: those are the bytes where `program` and `overFilledRam`, the same submission
// loaded over the firmware with its RAM filled with FF, agree. Without `overFilledRam` such a case fails.
SubmissionResult GradeProgram(const Exercise& exercise, const LoadedProgram& program, const std::string& name,
                              const LoadedProgram* overFilledRam = nullptr);
// Loads one submission over the firmware and grades it; a submission that does not load fails every case.
SubmissionResult GradeSubmission(const Exercise& exercise, const MemoryImage& firmware,
                                 const std::string& name);
// Grades every submission on `threads` threads (at least one); the report is sorted by name, the same for any
// number of threads.
GradeReport GradeSubmissions(const Exercise& exercise, const MemoryImage& firmware,
                             std::vector<std::string> names, unsigned threads);
