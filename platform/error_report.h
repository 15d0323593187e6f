// Failures of commands: the exception a command raises and the interface that shows its text to the user.
#pragma once

#include <stdexcept>
#include <string>

// Raised by a command handler that cannot complete; what() is the text shown to the user.
class CCommandFailure : public std::runtime_error
{
public:
    explicit CCommandFailure(const std::string& message) : std::runtime_error(message) {}
};

// Shows the text of a failed command to the user. The application shell implements it with a message box
// with an OK button; tests record the texts. Called in the window thread.
class CErrorReporter
{
public:
    virtual ~CErrorReporter() = default;
    virtual void ReportError(const std::string& message) = 0;
};
