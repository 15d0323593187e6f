// Runs the window layout tests inside a QApplication on the offscreen platform with one screen of
// 1920 x 1080, as a desktop has it, and with settings of their own.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QTemporaryDir scratch(QDir::temp().filePath(QStringLiteral("vektrainer-window-tests-XXXXXX")));
    if (!scratch.isValid())
        return EXIT_FAILURE;
    // The offscreen platform's own screen is 800 x 600; its configuration file gives it a larger one. Test
    // discovery runs this binary without the test environment, so the platform is chosen here too; another
    // platform that was asked for (a real display) is left alone.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
    {
        const QString config = scratch.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return EXIT_FAILURE;
        file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                        "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    {
        const QString dir = QDir::temp().filePath(QStringLiteral("vektrainer-runtime-%1").arg(getuid()));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
    // The settings that the tests write and read back go to a folder that no user sees.
    QDir(scratch.path()).mkdir(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
