// The grader's reports: the table for people, one JSON object, JUnit XML and CSV for CI and grade books.
#pragma once

#include <string>

#include "checker/grader.h"

// One line per submission with its points, and under it a line per failed case with what was expected and
// what was found; a last line with the totals.
std::string FormatTable(const GradeReport& report);
// The same in one JSON object; equal runs give equal bytes.
std::string FormatJson(const GradeReport& report);
// A test suite per submission, a test case per case with its failure text, host seconds as the time and the
// emulated T-states as a property. Only the times differ between equal runs.
std::string FormatJUnit(const GradeReport& report);
// A header line, then per submission its name, points, maximum and the points of each case.
std::string FormatCsv(const GradeReport& report);
