// Runs the Qt backend tests inside a QApplication on the offscreen platform.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>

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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
