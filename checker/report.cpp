// The grader's reports in their four forms.
#include "checker/report.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace
{

// The separator goes in front of each part but the first, so an empty list gives an empty text and
// a single part comes back without one. {"a", "b"} with "; " gives "a; b".
std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text.append(i ? separator : "").append(parts[i]);
    return text;
}

// The number of characters of UTF-8 text, for the table's columns.
std::size_t Width(const std::string& text)
{
    // Bytes of the form 10xxxxxx continue a character and are skipped, so each character counts
    // once by its lead byte: "ä" is C3 A4 and counts 1. A combining mark counts as a character of
    // its own.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Serves both attribute values and element text. The apostrophe needs no escape because
// FormatJUnit puts its attributes in double quotes.
std::string XmlEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        // A parser turns a literal line break inside an attribute into a space; the character
        // reference keeps it a line break.
        case '\n': escaped += "&#10;"; break;
        // The cast matters where char is signed: the bytes of "ä" would be negative, compare below
        // 0x20 and become question marks. As unsigned values they pass through unchanged.
        default:
            // XML 1.0 has no other control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                escaped += '?';
            else
                escaped += c;
        }
    }
    return escaped;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b". Other text, the empty one included, is returned as it is.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Fixed notation with six decimals, never an exponent: 0.0125 gives "0.012500". snprintf cuts the
// text at the buffer's size instead of writing past it.
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

int Failures(const SubmissionResult& submission)
{
    return static_cast<int>(std::count_if(submission.cases.begin(), submission.cases.end(),
                                          [](const CaseResult& c) { return !c.passed; }));
}

} // namespace

std::string FormatTable(const GradeReport& report)
{
    // The longest name has to be known before the first row is written, hence a pass of its own.
    std::size_t width = 0;
    for (const SubmissionResult& submission : report.submissions)
        width = std::max(width, Width(submission.name));
    std::string text = "Aufgabe „" + report.title + "“: " + std::to_string(report.caseNames.size()) +
                       (report.caseNames.size() == 1 ? " Fall, " : " Fälle, ") +
                       std::to_string(report.maxPoints) + (report.maxPoints == 1 ? " Punkt\n" : " Punkte\n");
    int passed = 0;
    for (const SubmissionResult& submission : report.submissions)
    {
        passed += submission.Passed() ? 1 : 0;
        const std::string points =
            std::to_string(submission.points) + "/" + std::to_string(submission.maxPoints);
        // Padding counts characters, since byte lengths would shift rows with umlauts. width is
        // the maximum over these same names, so the subtraction can't wrap. Points are
        // right-aligned to 7 places: "8/10" gets three spaces, and a longer text gets none because
        // the check keeps the unsigned difference from wrapping.
        text += submission.name + std::string(width - Width(submission.name) + 2, ' ') +
                std::string(points.size() < 7 ? 7 - points.size() : 0, ' ') + points + "  " +
                (submission.Passed() ? "bestanden" : "nicht bestanden") + "\n";
        // An error takes the place of the case lines; the submission still counts in the totals.
        if (!submission.error.empty())
        {
            text += "    " + submission.error + "\n";
            continue;
        }
        for (const CaseResult& c : submission.cases)
            if (!c.passed)
                text += "    " + c.name + ": " + Join(c.failures, "; ") + "\n";
    }
    text += std::to_string(report.submissions.size()) +
            (report.submissions.size() == 1 ? " Einreichung, " : " Einreichungen, ") +
            std::to_string(passed) + " bestanden\n";
    return text;
}

std::string FormatJson(const GradeReport& report)
{
    // Created as an array explicitly, because a default-constructed value would be written as
    // null, not [], when there are no submissions.
    nlohmann::ordered_json submissions = nlohmann::ordered_json::array();
    for (const SubmissionResult& submission : report.submissions)
    {
        nlohmann::ordered_json cases = nlohmann::ordered_json::array();
        for (const CaseResult& c : submission.cases)
        {
            // ordered_json writes keys in the order of insertion, so the order of these
            // assignments is the order in the output.
            nlohmann::ordered_json entry;
            entry["name"] = c.name;
            entry["passed"] = c.passed;
            entry["points"] = c.points;
            entry["max_points"] = c.maxPoints;
            entry["stop"] = c.stop;
            entry["tstates"] = c.tstates;
            entry["failures"] = c.failures;
            cases.push_back(std::move(entry));
        }
        nlohmann::ordered_json entry;
        entry["name"] = submission.name;
        entry["passed"] = submission.Passed();
        entry["points"] = submission.points;
        entry["max_points"] = submission.maxPoints;
        entry["error"] = submission.error;
        entry["cases"] = std::move(cases);
        submissions.push_back(std::move(entry));
    }
    nlohmann::ordered_json json;
    json["title"] = report.title;
    json["max_points"] = report.maxPoints;
    json["cases"] = report.caseNames;
    json["passed"] = report.AllPassed();
    json["submissions"] = std::move(submissions);
    // Indent -1 puts everything on one line, and false leaves non-ASCII characters as UTF-8. With
    // the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string FormatJUnit(const GradeReport& report)
{
    // The root element carries the totals in its start tag, ahead of the suites, so they are
    // summed first.
    int tests = 0;
    int failures = 0;
    double seconds = 0;
    for (const SubmissionResult& submission : report.submissions)
    {
        tests += static_cast<int>(submission.cases.size());
        failures += Failures(submission);
        seconds += submission.seconds;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"" + XmlEscaped(report.title) + "\" tests=\"" + std::to_string(tests) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" time=\"" + Seconds(seconds) +
           "\">\n";
    for (const SubmissionResult& submission : report.submissions)
    {
        // Escaped once here and used again as the classname of each case; escaping it a second
        // time would turn &amp; into &amp;amp;.
        const std::string suite = XmlEscaped(submission.name);
        xml += "  <testsuite name=\"" + suite + "\" tests=\"" + std::to_string(submission.cases.size()) +
               "\" failures=\"" + std::to_string(Failures(submission)) + "\" errors=\"0\" time=\"" +
               Seconds(submission.seconds) + "\">\n";
        xml += "    <properties>\n      <property name=\"points\" value=\"" +
               std::to_string(submission.points) + "\"/>\n      <property name=\"max_points\" value=\"" +
               std::to_string(submission.maxPoints) + "\"/>\n    </properties>\n";
        for (const CaseResult& c : submission.cases)
        {
            xml += "    <testcase name=\"" + XmlEscaped(c.name) + "\" classname=\"" + suite + "\" time=\"" +
                   Seconds(c.seconds) + "\">\n";
            xml += "      <properties>\n        <property name=\"tstates\" value=\"" +
                   std::to_string(c.tstates) + "\"/>\n        <property name=\"points\" value=\"" +
                   std::to_string(c.points) + "\"/>\n" + "      </properties>\n";
            if (!c.passed)
            {
                // The attribute holds the failures on one line, the element's body one per line.
                const std::string message = XmlEscaped(Join(c.failures, "; "));
                xml += "      <failure message=\"" + message + "\">" + XmlEscaped(Join(c.failures, "\n")) +
                       "</failure>\n";
            }
            xml += "    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

std::string FormatCsv(const GradeReport& report)
{
    std::string csv = "submission,points,max_points";
    for (const std::string& name : report.caseNames)
        csv += "," + CsvField(name);
    csv += "\n";
    for (const SubmissionResult& submission : report.submissions)
    {
        csv += CsvField(submission.name) + "," + std::to_string(submission.points) + "," +
               std::to_string(submission.maxPoints);
        // Points are written by position, without names, so a submission's cases must match
        // caseNames in order and number for the columns to line up with the header.
        for (const CaseResult& c : submission.cases)
            csv += "," + std::to_string(c.points);
        csv += "\n";
    }
    return csv;
}
