// The error reporter of tests: it keeps the text of every failed command, in order.
#pragma once

#include <string>
#include <vector>

#include "platform/error_report.h"

class CRecordingReporter : public CErrorReporter
{
public:
    void ReportError(const std::string& message) override { messages.push_back(message); }

    std::vector<std::string> messages;
};
