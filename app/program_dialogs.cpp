// The dialogs of the student's program: the assembler's messages after a failed load, and the choice of
// the assembler with the command it runs.
#include "app/program_dialogs.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds two dialogs in code and fills them from the loader's and assembler's data. The messages
// dialog is laid out once with empty fields, and SetProgram then replaces its summary, list and
// command for each program shown. The assembler dialog keeps its choice in two radio buttons
// alone: GetKind reads them, SetKind sets them, and each toggle makes ShowCommand rebuild the
// displayed command. Both show commands in read-only fields, so the text can be copied but not
// edited.
CProgramMessagesDlg::CProgramMessagesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(CAPTION));
    setObjectName(QStringLiteral("programMessages"));
    auto* layout = new QVBoxLayout(this);
    m_pSummary = new QLabel(this);
    m_pSummary->setWordWrap(true);
    layout->addWidget(m_pSummary);
    m_pList = new QListWidget(this);
    m_pList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pList->setMinimumWidth(560);
    layout->addWidget(m_pList, 1);
    layout->addWidget(new QLabel(QStringLiteral("Befehl:"), this));
    m_pCommand = new QLineEdit(this);
    m_pCommand->setReadOnly(true);
    m_pCommand->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_pCommand);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// May be called again for every failed load: each field is overwritten and the old list cleared,
// so nothing of an earlier program remains.
void CProgramMessagesDlg::SetProgram(const CProgram& program)
{
    m_pSummary->setText(QString::fromStdString(program.failure));
    m_pList->clear();
    for (const AssemblerMessage& message : program.messages)
    {
        const QString file = QFileInfo(QFile::decodeName(message.file.c_str())).fileName();
        const QString where = message.line > 0 ? QStringLiteral("%1:%2").arg(file).arg(message.line) : file;
        const QString kind = message.warning ? QStringLiteral("Warnung: ") : QString();
        // The three strings go into one arg() call because it substitutes them in a single pass; a
        // "%1" inside the message text stays as it is.
        m_pList->addItem(QStringLiteral("%1: %2%3").arg(where, kind, QString::fromStdString(message.text)));
    }
    // Without any parsed message the raw output is listed line by line, so that the list still
    // shows what the assembler printed.
    if (program.messages.empty() && !program.output.empty())
        for (const QString& line :
             QString::fromStdString(program.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            m_pList->addItem(line);
    m_pCommand->setText(QString::fromStdString(program.commandLine));
}

QString AssemblerCommandText(const CAssembler& assembler, const QString& source)
{
    return QString::fromStdString(
        assembler.CommandLine(QFile::encodeName(source).toStdString(), std::filesystem::path("TEMP")));
}

CAssemblerDlg::CAssemblerDlg(AssemblerKind kind, const QString& lastCommand, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(CAPTION));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Quelltexte (*.asm, *.z80, *.s) assembliert"), this);
    auto* boxLayout = new QVBoxLayout(box);
    // Find() is asked once, while the dialog is built. A missing assembler only gets a longer
    // label; its button can still be chosen.
    const auto label = [](AssemblerKind k) {
        const CAssembler assembler(k);
        const QString name = QString::fromStdString(assembler.Name());
        return assembler.Find() ? name
                                : QStringLiteral("%1 (nicht installiert: Paket %2)")
                                      .arg(name, QString::fromStdString(assembler.Package()));
    };
    // Sharing the box as parent makes the two buttons exclude each other.
    m_pZ80asm = new QRadioButton(label(AssemblerKind::Z80asm), box);
    m_pZ80asm->setObjectName(QStringLiteral("z80asm"));
    m_pPasmo = new QRadioButton(label(AssemblerKind::Pasmo), box);
    m_pPasmo->setObjectName(QStringLiteral("pasmo"));
    boxLayout->addWidget(m_pZ80asm);
    boxLayout->addWidget(m_pPasmo);
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral("Befehl (TEMP ist ein eigener temporärer Ordner):"), this));
    m_pCommand = new QLineEdit(this);
    m_pCommand->setReadOnly(true);
    m_pCommand->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pCommand->setMinimumWidth(520);
    layout->addWidget(m_pCommand);
    if (!lastCommand.isEmpty())
    {
        layout->addWidget(new QLabel(QStringLiteral("Zuletzt ausgeführt:"), this));
        auto* last = new QLineEdit(lastCommand, this);
        last->setObjectName(QStringLiteral("lastCommand"));
        last->setReadOnly(true);
        last->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(last);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A switch toggles both buttons and so runs this twice; that does no harm, as the text is
    // derived afresh from GetKind.
    connect(m_pZ80asm, &QRadioButton::toggled, this, [this] { ShowCommand(); });
    connect(m_pPasmo, &QRadioButton::toggled, this, [this] { ShowCommand(); });
    // Checking a button already triggers ShowCommand, so m_pCommand must exist by now.
    SetKind(kind);
    ShowCommand();
}

// Z80asm is also the answer while neither button is checked.
AssemblerKind CAssemblerDlg::GetKind() const
{
    return m_pPasmo->isChecked() ? AssemblerKind::Pasmo : AssemblerKind::Z80asm;
}

void CAssemblerDlg::SetKind(AssemblerKind kind)
{
    (kind == AssemblerKind::Pasmo ? m_pPasmo : m_pZ80asm)->setChecked(true);
}

void CAssemblerDlg::ShowCommand()
{
    // The source name is only a sample for the display.
    m_pCommand->setText(AssemblerCommandText(CAssembler(GetKind()), QStringLiteral("programm.asm")));
}
