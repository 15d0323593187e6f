// The program's modal conversations with the user: file choice, questions, messages, printing dialogs.
#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>

#include "platform/error_report.h"

class QDialog;
class QPrinter;
class QWidget;

// Every modal dialog the shell shows goes through one of these, so that tests can answer them without a
// user. The Qt implementation shows the standard dialogs; all of them block until the user is done.
class CShellDialogs
{
public:
    virtual ~CShellDialogs() = default;

    // The file to open, or empty when the user cancels.
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter) = 0;
    // The name to save under, starting from `proposed`, or empty when the user cancels. A name typed without
    // an extension gets `defaultSuffix`. The dialog asks nothing about existing files: the caller does.
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                    const QString& filter, const QString& defaultSuffix) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    // A message with an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text) = 0;
    // Lets the user choose the printer and pages; false when the user cancels.
    virtual bool ExecPrintDialog(QWidget* parent, QPrinter& printer) = 0;
    // The page set-up for the printer; false when the user cancels.
    virtual bool ExecPageSetupDialog(QWidget* parent, QPrinter& printer) = 0;
    // Shows the print preview; `paint` renders the pages on the preview's printer, and the user may print
    // from the preview.
    virtual void ExecPrintPreview(QWidget* parent, QPrinter& printer,
                                  const std::function<void(QPrinter*)>& paint) = 0;
    // Shows a dialog of the program modally and returns its result code.
    virtual int ExecModal(QDialog& dialog) = 0;
    // Whether a box shown here can be seen, and so closed, by anyone: not on a platform without a screen.
    virtual bool BoxesCanBeSeen() const = 0;
};

// Makes a message box at least wide enough for the window system to show its whole title, however short
// its text: the title's width in the box's font, with room for the title bar's buttons.
void FitMessageBoxToTitle(QMessageBox& box);
// Shows a message box made so, modally. Without a visible parent (the program prints from the command line
// with its window hidden) it is centred on the screen.
QMessageBox::StandardButton ExecMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The standard Qt dialogs.
class CQtShellDialogs : public CShellDialogs
{
public:
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                            const QString& filter, const QString& defaultSuffix) override;
    bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
    void ShowMessage(QWidget* parent, const QString& title, const QString& text) override;
    bool ExecPrintDialog(QWidget* parent, QPrinter& printer) override;
    bool ExecPageSetupDialog(QWidget* parent, QPrinter& printer) override;
    void ExecPrintPreview(QWidget* parent, QPrinter& printer,
                          const std::function<void(QPrinter*)>& paint) override;
    int ExecModal(QDialog& dialog) override;
    // False on the "offscreen" and "minimal" platforms.
    bool BoxesCanBeSeen() const override;
};

// Shows the text of a failed command in a message box with an OK button; the program goes on.
class CMessageBoxReporter : public CErrorReporter
{
public:
    CMessageBoxReporter(CShellDialogs& dialogs, QString title)
        : m_dialogs(dialogs), m_strTitle(std::move(title))
    {
    }

    void SetParent(QWidget* parent) { m_pParent = parent; }
    void ReportError(const std::string& message) override;

private:
    CShellDialogs& m_dialogs;
    QString m_strTitle;
    QWidget* m_pParent = nullptr;
};
