// The About box: program name, version and edition, two lines about the program, and an OK button.
#include "app/about_dlg.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "app/app_icons.h"

namespace
{
// Places the children of a fixed-size dialog by hand from rectangles in dialog units, with no
// layout manager. The constructor sets the 8-point font first, because DialogUnitsToPixels
// measures that font to scale each rectangle, then creates the icon, three labels and the OK
// button through one placing helper. Clicking OK ends the dialog through QDialog::accept.
struct Item
{
    const char* name;
    QRect units; // left, top, width, height in dialog units
};
constexpr Item DIALOG{"dialog", {0, 0, 246, 61}};
constexpr Item ICON{"icon", {11, 17, 21, 20}};
constexpr Item VERSION{"versionLine", {40, 10, 190, 8}};
constexpr Item SECOND{"secondLine", {41, 25, 143, 8}};
constexpr Item THIRD{"thirdLine", {39, 40, 143, 8}};
constexpr Item OK{"okButton", {189, 38, 50, 16}};
} // namespace

QFont CAboutDlg::DialogFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

QRect CAboutDlg::DialogUnitsToPixels(const QFont& font, const QRect& units)
{
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // 52 letters divided by 26 give twice the average width, so adding 1 before halving rounds it:
    // 338 pixels give 13, then 14 / 2 = 7.
    const int baseX = (alphabet / 26 + 1) / 2;
    const int baseY = metrics.height();
    // Multiplying before dividing keeps the fraction until the end: with baseX 7, 246 units become
    // 1722 / 4 = 430 pixels.
    return {units.x() * baseX / 4, units.y() * baseY / 8, units.width() * baseX / 4,
            units.height() * baseY / 8};
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(CAPTION));
    setFont(DialogFont());
    setFixedSize(DialogUnitsToPixels(font(), DIALOG.units).size());

    auto place = [this](QWidget* widget, const Item& item) {
        widget->setObjectName(QString::fromLatin1(item.name));
        widget->setGeometry(DialogUnitsToPixels(font(), item.units));
    };

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    place(icon, ICON);
    // The 32-pixel pixmap would be cut if a narrow font made the 21 by 20 units come out smaller.
    icon->resize(std::max(icon->width(), 32), std::max(icon->height(), 32));

    // Text lines get the font's full height, so that descenders are not cut where the units round down.
    for (const auto& [text, item] :
         {std::pair{VERSION_LINE, VERSION}, {SECOND_LINE, SECOND}, {THIRD_LINE, THIRD}})
    {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        place(label, item);
        label->resize(label->width(), std::max(label->height(), label->sizeHint().height()));
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    place(ok, OK);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
