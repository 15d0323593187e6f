// The program's entry: the Qt application, then the trainer's application object and its message loop.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QStringList>

#include "app/vektrainer_app.h"

namespace
{

QtMessageHandler s_previousMessageHandler = nullptr;

// While the QApplication is made: a fatal message is the window system that could not start (a display
// that is named but does not answer, say). Qt would end with an abort; the program ends with a message.
void ReportWindowSystemFailure(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg)
    {
        s_previousMessageHandler(type, context, text);
        return;
    }
    std::cerr << "vektrainer: Die grafische Anzeige lässt sich nicht öffnen." << std::endl;
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // A write to a pipe or socket whose reader has gone fails with EPIPE, and a write past the file size
    // limit with EFBIG, which the writer reports (a trace file ends with a message, the machine runs on),
    // instead of ending the whole program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // The whole command line is checked before the window system is asked for: "--help", "--version" and
    // usage errors are answered without a display too, and a missing display is reported in place of Qt's
    // abort. Qt's own options are still in argv here; the parser passes over them.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const CCommandLineInfo info = CCommandLineInfo::Parse(
            arguments, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
        if (const std::optional<int> status = info.AnswerOnConsole())
            return *status;
        const QString problem =
            info.DisplayProblem([](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); });
        if (!problem.isEmpty())
        {
            std::cerr << problem.toLocal8Bit().constData() << std::endl;
            return 1;
        }
    }
    s_previousMessageHandler = qInstallMessageHandler(ReportWindowSystemFailure);
    QApplication application(argc, argv);
    qInstallMessageHandler(s_previousMessageHandler);
    // The one application object. It lives in main, not as a global, so that its windows go before the
    // QApplication does.
    CVekTrainerApp theApp;
    // The arguments also as the system gave them, once Qt has taken its own: a file name need not be valid
    // UTF-8.
    const std::vector<std::string> bytes(argv + std::min(argc, 1), argv + argc);
    if (!theApp.InitInstance(application.arguments().mid(1), bytes))
        return theApp.GetExitCode();
    return application.exec();
}
