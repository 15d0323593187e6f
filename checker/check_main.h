// vektrainer-check's command line: the exercise, the submissions, the reports and the exit status.
#pragma once

#include <istream>
#include <ostream>

// Exit statuses of the grader.
constexpr int CHECK_ALL_PASSED = 0;
constexpr int CHECK_SOME_FAILED = 1;
constexpr int CHECK_BAD_INPUT = 2; // a bad exercise file, option or submission list: a message, no report

// The whole program: argv[0] is its name; the submission list "-" is read from `in`; returns the exit status.
int CheckMain(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);
