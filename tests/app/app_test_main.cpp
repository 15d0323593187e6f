// Runs the application tests inside a QApplication on the offscreen platform, with settings of their own.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    // Test discovery runs this binary without the test environment, so choose the platform here too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    {
        const QString dir = QDir::temp().filePath(QStringLiteral("vektrainer-runtime-%1").arg(getuid()));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
    // The recent file list goes to settings that no user sees: a fresh directory for each run.
    QTemporaryDir config(QDir::temp().filePath(QStringLiteral("vektrainer-config-XXXXXX")));
    if (!config.isValid())
        return EXIT_FAILURE;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
