// The program's modal conversations with the user: file choice, questions, messages, printing dialogs.
#include "platform/qt/shell_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

// Runs the program's modal dialogs and hands back plain outcomes: a path, a yes or no, or a dialog
// result. Questions and messages both go through ExecMessageBox, which lets FitMessageBoxToTitle
// widen the box before showing it; a failed command's text takes the same way through
// CMessageBoxReporter. An empty path means the user cancelled. The printing dialogs work on the
// caller's QPrinter, so accepted settings stay in it.
QString CQtShellDialogs::GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                         const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString CQtShellDialogs::GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                         const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file can be chosen without a question, so the returned path may name one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void FitMessageBoxToTitle(QMessageBox& box)
{
    // Title bars use a bold face, often a little larger, and keep room for the icon and three buttons.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Integer pixels: a title 200 wide counts as 250, and a font height of 16 adds 4 * 16 + 48 =
    // 112, so the spacer becomes 362 wide.
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) * 5 / 4;
    const int buttons = 4 * QFontMetrics(titleFont).height() + 48;
    // The spacer spans all columns in a new last row and has no height of its own, so it only
    // forces a minimum width. With any other layout the box keeps its usual size.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth + buttons, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButton ExecMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent && parent->isVisible() ? parent : nullptr);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    FitMessageBoxToTitle(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool CQtShellDialogs::AskYesNo(QWidget* parent, const QString& title, const QString& text)
{
    // No is the default button, so a hasty Enter does not agree; Escape also gives No.
    return ExecMessageBox(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) == QMessageBox::Yes;
}

bool CQtShellDialogs::BoxesCanBeSeen() const
{
    // These Qt platforms show no windows, so a modal box would wait for an answer nobody can give.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void CQtShellDialogs::ShowMessage(QWidget* parent, const QString& title, const QString& text)
{
    ExecMessageBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

bool CQtShellDialogs::ExecPrintDialog(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool CQtShellDialogs::ExecPageSetupDialog(QWidget* parent, QPrinter& printer)
{
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void CQtShellDialogs::ExecPrintPreview(QWidget* parent, QPrinter& printer,
                                       const std::function<void(QPrinter*)>& paint)
{
    QPrintPreviewDialog dialog(&printer, parent);
    // The preview emits this whenever it needs its pages again, for instance after a change of
    // orientation, so paint must be able to run repeatedly and draw everything each time.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
    dialog.exec();
}

int CQtShellDialogs::ExecModal(QDialog& dialog)
{
    return dialog.exec();
}

void CMessageBoxReporter::ReportError(const std::string& message)
{
    // The bytes are decoded as UTF-8, so messages with umlauts must be encoded that way.
    m_dialogs.ShowMessage(m_pParent, m_strTitle, QString::fromStdString(message));
}
