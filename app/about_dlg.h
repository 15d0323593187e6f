// The About box: program name, version and edition, two lines about the program, and an OK button.
#pragma once

#include <QDialog>
#include <QRect>

class QFont;

// Dialog 100, laid out in dialog units of the dialog's font as the resource gives them.
class CAboutDlg : public QDialog
{
public:
    static constexpr const char* CAPTION = "Info über VekTrainer";
    static constexpr const char* VERSION_LINE = "VekTrainer Version 1.0  (Linux-Ausgabe)";
    static constexpr const char* SECOND_LINE = "Emulator des Vek Z80 Trainers";
    static constexpr const char* THIRD_LINE = "Copyright (C) Varnolt-Software";

    explicit CAboutDlg(QWidget* parent = nullptr);

    // The dialog's font, "MS Shell Dlg" at 8 points: the system's general font at that size.
    static QFont DialogFont();
    // A rectangle in dialog units in pixels: horizontal units are a quarter, vertical ones an eighth of the
    // font's average character width and height, rounded to the nearest pixel.
    static QRect DialogUnitsToPixels(const QFont& font, const QRect& units);
};
