// The program's entry: the Qt application, then the trainer's application object and its message loop.
#include <QApplication>

#include "app/vektrainer_app.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The one application object. It lives in main, not as a global, so that its windows go before the
    // QApplication does.
    CVekTrainerApp theApp;
    if (!theApp.InitInstance(application.arguments().mid(1)))
        return theApp.GetExitCode();
    return application.exec();
}
