// Test doubles for the shell: scripted dialogs, and a fixture starting the application in a scratch folder.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_frame.h"
#include "app/vektrainer_app.h"
#include "machine/trainer_doc.h"
#include "platform/qt/shell_dialogs.h"
#include "tests/support/qt_poll.h"

// Answers every dialog without a user: file dialogs from queues (an empty queue cancels), questions from a
// queue (an empty queue answers No), the printer dialog through a function; keeps what each was asked.
class CScriptedDialogs : public CShellDialogs
{
public:
    struct SaveRequest
    {
        QString caption;
        QString proposed;
        QString filter;
        QString suffix;
    };

    QString GetOpenFileName(QWidget*, const QString&, const QString& directory,
                            const QString& filter) override
    {
        m_openRequests.push_back({QString(), directory, filter, QString()});
        return Take(m_openAnswers);
    }
    QString GetSaveFileName(QWidget*, const QString& caption, const QString& proposed, const QString& filter,
                            const QString& suffix) override
    {
        m_saveRequests.push_back({caption, proposed, filter, suffix});
        return Take(m_saveAnswers);
    }
    bool AskYesNo(QWidget*, const QString&, const QString& text) override
    {
        m_questions.push_back(text);
        if (m_yesNoAnswers.empty())
            return false;
        const bool answer = m_yesNoAnswers.front();
        m_yesNoAnswers.pop_front();
        return answer;
    }
    void ShowMessage(QWidget*, const QString& title, const QString& text) override
    {
        m_messageTitles.push_back(title);
        m_messages.push_back(text);
    }
    bool ExecPrintDialog(QWidget*, QPrinter& printer) override
    {
        ++m_nPrintDialogs;
        return m_print ? m_print(printer) : false;
    }
    bool ExecPageSetupDialog(QWidget*, QPrinter&) override
    {
        ++m_nPageSetups;
        return true;
    }
    void ExecPrintPreview(QWidget*, QPrinter& printer, const std::function<void(QPrinter*)>& paint) override
    {
        ++m_nPreviews;
        if (m_preview)
            m_preview(printer, paint);
    }
    bool BoxesCanBeSeen() const override { return m_bBoxesSeen; }
    int ExecModal(QDialog& dialog) override
    {
        m_modalTitles.push_back(dialog.windowTitle());
        if (m_modal)
            m_modal(dialog);
        return QDialog::Accepted;
    }

    std::deque<QString> m_openAnswers;
    std::deque<QString> m_saveAnswers;
    std::deque<bool> m_yesNoAnswers;
    std::vector<SaveRequest> m_openRequests; // the directory in `proposed`
    std::vector<SaveRequest> m_saveRequests;
    std::vector<QString> m_questions;
    std::vector<QString> m_messages;
    std::vector<QString> m_messageTitles;
    std::function<bool(QPrinter&)> m_print;
    std::function<void(QPrinter&, const std::function<void(QPrinter*)>&)> m_preview;
    std::function<void(QDialog&)> m_modal;
    std::vector<QString> m_modalTitles;
    // Whether the boxes are taken as seen, as on a screen; false as on the offscreen platform.
    bool m_bBoxesSeen = true;
    int m_nPrintDialogs = 0;
    int m_nPageSetups = 0;
    int m_nPreviews = 0;

private:
    static QString Take(std::deque<QString>& answers)
    {
        if (answers.empty())
            return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Makes a folder the current one for its lifetime.
class CCurrentDir
{
public:
    explicit CCurrentDir(const QString& path) : m_previous(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(path)) << path.toStdString();
    }
    ~CCurrentDir() { QDir::setCurrent(m_previous); }
    CCurrentDir(const CCurrentDir&) = delete;
    CCurrentDir& operator=(const CCurrentDir&) = delete;

private:
    QString m_previous;
};

// The window tests wait with the event loop running.
template <class Condition> bool WaitFor(Condition&& condition, int limitMs = DEFAULT_WAIT_LIMIT.count())
{
    return WaitForEvents(condition, std::chrono::milliseconds(limitMs));
}

// Collects what is written to a standard stream (std::cout, std::cerr) while it lives.
class CStreamCapture
{
public:
    explicit CStreamCapture(std::ostream& stream) : m_stream(stream), m_pOld(stream.rdbuf(m_buffer.rdbuf()))
    {
    }
    ~CStreamCapture() { m_stream.rdbuf(m_pOld); }
    CStreamCapture(const CStreamCapture&) = delete;
    CStreamCapture& operator=(const CStreamCapture&) = delete;
    QString Text() const { return QString::fromLocal8Bit(m_buffer.str()); }

private:
    std::ostringstream m_buffer;
    std::ostream& m_stream;
    std::streambuf* m_pOld;
};

// Starts the application with the scripted dialogs; the ROM images, when written, lie in the scratch
// directory, which the document uses as its ROM directory.
class AppFixture : public ::testing::Test
{
protected:
    // A program that shows 0x5A on the LEDs and then loops: LD A,5Ah; OUT (0Ch),A; JR $.
    static constexpr const char* LED_PROGRAM = ":060000003E5AD30C18FE6D\n:00000001FF\n";
    static constexpr const char* EMPTY_PROGRAM = ":00000001FF\n";

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings(QString::fromLatin1(CVekTrainerApp::REGISTRY_KEY), QStringLiteral("VekTrainer")).clear();
    }
    void TearDown() override { m_app.reset(); }

    bool Start(const QStringList& arguments = {})
    {
        m_app = std::make_unique<CVekTrainerApp>();
        m_app->SetDialogs(&m_dialogs);
        m_app->SetExecutableDirectory(m_exeDir);
        const bool started = m_app->InitInstance(arguments);
        if (m_app->GetDocument() && m_bRomsInScratchDir)
            m_app->GetDocument()->SetRomDirectory(m_dir.path().toStdString());
        return started;
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Writes a file of the scratch directory, making its folders.
    QString Write(const QString& name, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return Path(name);
    }
    QByteArray Read(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // ROM images of the sizes power-on needs, all zero (the processor runs through NOPs) but for `monitor`
    // at 0000.
    void WriteRoms(const QByteArray& monitor = {}) const
    {
        QByteArray image(4096, '\0');
        image.replace(0, monitor.size(), monitor);
        Write(QStringLiteral("z80-trainer.rom"), image);
        Write(QStringLiteral("term80-a000.bin"), QByteArray(8192, '\0'));
        Write(QStringLiteral("term80-e000.bin"), QByteArray(8192, '\0'));
    }

    CMainFrame& Frame() const { return *m_app->GetMainFrame(); }
    CVekTrainerDoc& Doc() const { return *m_app->GetDocument(); }
    CCmdUI State(int id) const { return Frame().GetRouter().UpdateCommand(id); }
    // Runs a command as the menu does, then lets posted commands (power-on's Reset) run.
    void Command(int id) const
    {
        Frame().ExecuteCommand(id);
        QCoreApplication::processEvents();
    }
    QString Title() const { return Frame().windowTitle(); }

    QTemporaryDir m_dir;
    // The application's own folder, as Start gives it: under the scratch directory, so the bundled
    // firmware (share/vektrainer/firmware and firmware beside it) is only what a test puts there.
    std::filesystem::path m_exeDir = m_dir.filePath(QStringLiteral("bin")).toStdString();
    // Start makes the scratch directory the only place of the ROM images; off, the search stays the
    // application's own.
    bool m_bRomsInScratchDir = true;
    CScriptedDialogs m_dialogs;
    std::unique_ptr<CVekTrainerApp> m_app;
};
