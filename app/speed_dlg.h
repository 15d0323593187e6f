// The dialog of "Andere...": any processor clock from 0.1 to 50 MHz, typed with a decimal comma or dot.
#pragma once

#include <cstdint>
#include <optional>

#include <QDialog>

class QLabel;
class QLineEdit;

// OK closes the dialog only when the text is a frequency in range; otherwise the dialog says what it takes
// and keeps the text for correction.
class CSpeedDlg : public QDialog
{
public:
    static constexpr const char* CAPTION = "Geschwindigkeit";
    static constexpr const char* PROMPT = "&Taktfrequenz des Prozessors (0,1 bis 50):";
    static constexpr const char* INVALID = "Bitte eine Zahl von 0,1 bis 50 eingeben, zum Beispiel 3,5.";

    // Starts with the given frequency in the field (in Hz; 0 proposes 4 MHz).
    explicit CSpeedDlg(uint32_t hz, QWidget* parent = nullptr);

    // The frequency in Hz that the field holds, or nothing when it holds none in range.
    std::optional<uint32_t> GetFrequency() const;
    QLineEdit& GetEdit() const { return *m_pEdit; }
    QLabel& GetErrorLabel() const { return *m_pError; }

    void accept() override;

private:
    QLineEdit* m_pEdit;
    QLabel* m_pError;
};
