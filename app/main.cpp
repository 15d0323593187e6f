// The program's entry: the Qt application, then the trainer's application object and its message loop.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <QApplication>
#include <QStringList>

#include "app/vektrainer_app.h"

int main(int argc, char** argv)
{
    // A write to a pipe or socket whose reader has gone fails with EPIPE, which the writer reports,
    // instead of ending the whole program.
    std::signal(SIGPIPE, SIG_IGN);
    // "--help" and "--version" are answered before the window system is asked for, so that they work
    // without a display too. Qt's own options are still in argv here, which
    // does not matter for these two.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const CCommandLineInfo info = CCommandLineInfo::Parse(arguments);
        if (info.m_bShowHelp || info.m_bShowVersion)
            return info.AnswerOnConsole().value_or(0);
    }
    QApplication application(argc, argv);
    // The one application object. It lives in main, not as a global, so that its windows go before the
    // QApplication does.
    CVekTrainerApp theApp;
    // The arguments also as the system gave them: a file name need not be valid UTF-8.
    const std::vector<std::string> bytes(argv + std::min(argc, 1), argv + argc);
    if (!theApp.InitInstance(application.arguments().mid(1), bytes))
        return theApp.GetExitCode();
    return application.exec();
}
