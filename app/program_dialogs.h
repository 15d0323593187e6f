// The dialogs of the student's program: the assembler's messages after a failed load, and the choice of
// the assembler with the command it runs.
#pragma once

#include <QDialog>

#include "toolchain/program.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

// Lists each message of the assembler with its file and line, non-modal, so that the student can keep it
// open beside the editor. A double-click opens nothing: there is no editor here.
class CProgramMessagesDlg : public QDialog
{
public:
    static constexpr const char* CAPTION = "Fehler beim Assemblieren";

    explicit CProgramMessagesDlg(QWidget* parent = nullptr);
    // Shows the failure of `program` and its messages.
    void SetProgram(const CProgram& program);
    QListWidget& GetList() const { return *m_pList; }
    QLabel& GetSummary() const { return *m_pSummary; }

private:
    QLabel* m_pSummary;
    QListWidget* m_pList;
    QLineEdit* m_pCommand;
};

// Extras > Assembler: z80asm or pasmo, whether each is installed, and the command line that assembles a
// source.
class CAssemblerDlg : public QDialog
{
public:
    static constexpr const char* CAPTION = "Assembler";

    // `lastCommand`: the command line of the last assembly, empty before one.
    CAssemblerDlg(AssemblerKind kind, const QString& lastCommand, QWidget* parent = nullptr);
    AssemblerKind GetKind() const;
    void SetKind(AssemblerKind kind);
    QLineEdit& GetCommandEdit() const { return *m_pCommand; }

private:
    void ShowCommand();

    QRadioButton* m_pZ80asm;
    QRadioButton* m_pPasmo;
    QLineEdit* m_pCommand;
};

// The command line of an assembler for a source, as the dialog shows it: the temporary folder by name.
QString AssemblerCommandText(const CAssembler& assembler, const QString& source);
