// The program's modal conversations with the user: file choice, questions, messages, printing dialogs.
#include "platform/qt/shell_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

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
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool CQtShellDialogs::AskYesNo(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void CQtShellDialogs::ShowMessage(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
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
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
    dialog.exec();
}

int CQtShellDialogs::ExecModal(QDialog& dialog)
{
    return dialog.exec();
}

void CMessageBoxReporter::ReportError(const std::string& message)
{
    m_dialogs.ShowMessage(m_pParent, m_strTitle, QString::fromStdString(message));
}
