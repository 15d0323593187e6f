// The dialog of "Andere...": any processor clock from 0.1 to 50 MHz, typed with a decimal comma or dot.
#include "app/speed_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "machine/pacer.h"

// Asks for a processor clock in MHz and hands it out in Hz. The typed text is the only copy of the
// value: GetFrequency parses it anew at each call, and OK closes the dialog only if that parse
// succeeds. After such a close the caller can therefore rely on GetFrequency holding a value.
CSpeedDlg::CSpeedDlg(uint32_t hz, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(CAPTION));
    auto* layout = new QVBoxLayout(this);

    auto* prompt = new QLabel(QString::fromUtf8(PROMPT), this);
    m_pEdit = new QLineEdit(QString::fromStdString(FormatMHz(hz ? hz : 4'000'000)), this);
    m_pEdit->setObjectName(QStringLiteral("frequency"));
    m_pEdit->setMaxLength(16);
    m_pEdit->selectAll();
    prompt->setBuddy(m_pEdit);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pEdit, 1);
    row->addWidget(new QLabel(QStringLiteral("MHz"), this));
    layout->addWidget(prompt);
    layout->addLayout(row);

    m_pError = new QLabel(QString::fromUtf8(INVALID), this);
    m_pError->setObjectName(QStringLiteral("error"));
    m_pError->setVisible(false);
    layout->addWidget(m_pError);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSpeedDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size, so it grows when the hidden error line appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::optional<uint32_t> CSpeedDlg::GetFrequency() const
{
    return ParseFrequency(m_pEdit->text().toStdString(), false);
}

void CSpeedDlg::accept()
{
    if (!GetFrequency())
    {
        // The message stays visible from the first failed attempt on; selecting the text lets new
        // typing replace it.
        m_pError->setVisible(true);
        m_pEdit->setFocus();
        m_pEdit->selectAll();
        return;
    }
    QDialog::accept();
}
