// Message boxes: wide enough for their whole title, and centred on the screen without a visible parent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "platform/qt/shell_dialogs.h"

namespace
{

// Shows the box as the program does and, once it is up, reports its geometry and closes it.
QRect ShownGeometry(QWidget* parent, const QString& title, const QString& text)
{
    QRect shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && box->isVisible())
        {
            shown = box->frameGeometry();
            box->accept();
        }
    });
    poll.start(10);
    ExecMessageBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
    return shown;
}

} // namespace

TEST(MessageBox, ShowsItsWholeTitleAndWithoutAVisibleParentSitsInTheMiddleOfTheScreen)
{
    QWidget hidden;
    hidden.setGeometry(0, 0, 50, 50);
    const QString title = QStringLiteral("VekTrainer");
    for (const QString& text : {QStringLiteral("Read ROM"), QStringLiteral("Open ROM z80-trainer.rom")})
    {
        SCOPED_TRACE(text.toStdString());
        const QRect box = ShownGeometry(&hidden, title, text);
        ASSERT_TRUE(box.isValid());
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GT(box.width(), QFontMetrics(bold).horizontalAdvance(title) + 100);
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(std::abs(box.center().x() - screen.center().x()), 2);
        EXPECT_LE(std::abs(box.center().y() - screen.center().y()), 2);
    }
}
