// Printing the panel to PDF files: print, preview, print set-up, printing from the command line.
#include <iostream>

#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include "app/resource.h"
#include "app_fixture.h"

namespace
{

// Runs the print commands with the dialogs replaced by callbacks and the printer directed to a PDF
// file. The result is judged by the file's size and, where pdftoppm is found, by the share of
// panel-coloured pixels on the page. With a window the printer is directed inside the print
// dialog's callback; from the command line no dialog opens, so it has to be directed before
// InitInstance.
void PrintToPdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

// The share of pixels of the page image in the panel's background colour, or -1 without pdftoppm.
double PanelShareOfPage(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // The negative value lets callers skip their check. A conversion that fails returns 0 instead,
    // which fails their test for more than 0.1.
    if (tool.isEmpty())
        return -1;
    // pdftoppm adds the suffix itself, and with -singlefile no page number: panel.pdf becomes
    // panel.pdf-page.png.
    const QString base = pdf + QStringLiteral("-page");
    if (QProcess::execute(tool, {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                 QStringLiteral("-singlefile"), pdf, base}) != 0)
        return 0;
    const QImage page(base + QStringLiteral(".png"));
    if (page.isNull())
        return 0;
    int panel = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
        {
            const QColor c = page.pixelColor(x, y);
            // The distances of the three channels are added, which tolerates small rounding in the
            // conversion: (10, 160, 210) is 10 + 7 + 6 = 23 away and counts, (10, 163, 214) is 30
            // away and does not.
            panel +=
                std::abs(c.red() - 0) + std::abs(c.green() - 153) + std::abs(c.blue() - 204) < 30 ? 1 : 0;
        }
    // Without the cast the integer division would give 0 for every page not wholly in the panel's
    // colour.
    return static_cast<double>(panel) / (page.width() * page.height());
}

} // namespace

using Printing = AppFixture;

TEST_F(Printing, PrintPutsThePanelOnThePage)
{
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    const QString pdf = Path(QStringLiteral("panel.pdf"));
    // The callback plays the user: it chooses the file and returns true for an accepted dialog.
    // The next test returns false to cancel.
    m_dialogs.m_print = [&](QPrinter& printer) {
        PrintToPdf(printer, pdf);
        return true;
    };
    Command(ID_FILE_PRINT);
    EXPECT_EQ(m_dialogs.m_nPrintDialogs, 1);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 2000);
    // The panel fills the lower half of the window, scaled to the page width: a good part of the page.
    const double share = PanelShareOfPage(pdf);
    if (share < 0)
        GTEST_SKIP()
            << "pdftoppm is missing (scripts/deps.sh installs poppler-utils): the page is not looked at";
    EXPECT_GT(share, 0.1);
}

TEST_F(Printing, CancelledPrintWritesNothingAndPreviewPaintsThePanel)
{
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    const QString pdf = Path(QStringLiteral("cancelled.pdf"));
    m_dialogs.m_print = [&](QPrinter& printer) {
        PrintToPdf(printer, pdf);
        return false;
    };
    Command(ID_FILE_PRINT);
    EXPECT_FALSE(QFileInfo::exists(pdf));

    const QString preview = Path(QStringLiteral("preview.pdf"));
    m_dialogs.m_preview = [&](QPrinter&, const std::function<void(QPrinter*)>& paint) {
        // The paint function gets a printer made here instead of the one handed to the preview, so
        // that the page lands in a file that can be measured.
        QPrinter page(QPrinter::HighResolution);
        PrintToPdf(page, preview);
        paint(&page);
    };
    Command(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(m_dialogs.m_nPreviews, 1);
    EXPECT_GT(QFileInfo(preview).size(), 2000);

    Command(ID_FILE_PRINT_SETUP);
    EXPECT_EQ(m_dialogs.m_nPageSetups, 1);
}

TEST_F(Printing, PrintFromTheCommandLinePrintsWithoutTheWindowAndEnds)
{
    const QString vek = Write(QStringLiteral("board.vek"), QByteArray());
    const QString pdf = Path(QStringLiteral("direct.pdf"));
    // Built by hand instead of through Start, because the printer has to be directed between the
    // construction and InitInstance, which prints at once.
    m_app = std::make_unique<CVekTrainerApp>();
    m_app->SetDialogs(&m_dialogs);
    PrintToPdf(m_app->GetPrinter(), pdf);
    // False means here that no window is left to run, not that printing failed; the exit code
    // tells that.
    EXPECT_FALSE(m_app->InitInstance({QStringLiteral("--print"), vek}));
    EXPECT_EQ(m_app->GetExitCode(), 0);
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(m_dialogs.m_nPrintDialogs, 0);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
    EXPECT_GT(QFileInfo(pdf).size(), 2000);
    const double share = PanelShareOfPage(pdf);
    if (share < 0)
        GTEST_SKIP()
            << "pdftoppm is missing (scripts/deps.sh installs poppler-utils): the page is not looked at";
    EXPECT_GT(share, 0.1);
}

// The exit status of a print from the command line tells whether the panel was printed. Without a file
// the panel of a new document is printed.
TEST_F(Printing, PrintFromTheCommandLineEndsWithAStatusThatTellsWhetherItPrinted)
{
    struct Case
    {
        const char* name;
        bool withFile;
        bool printerWorks;
        int exitCode;
    };
    const Case cases[] = {
        {"a document, printed", true, true, 0},
        {"a document, the printer fails", true, false, 1},
        {"no file: a new document, printed", false, true, 0},
        {"no file, the printer fails", false, false, 1},
    };
    const QString vek = Write(QStringLiteral("board.vek"), QByteArray());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The folder "missing" is not created here, so the printer cannot open its output there.
        const QString pdf =
            Path(c.printerWorks ? QStringLiteral("out.pdf") : QStringLiteral("missing/out.pdf"));
        // Both working cases write out.pdf. A file left by the first would let the third pass the
        // size check without printing.
        QFile::remove(pdf);
        // The dialogs belong to the fixture and outlast each application, so messages of the case
        // before would be counted again.
        m_dialogs.m_messages.clear();
        m_app = std::make_unique<CVekTrainerApp>();
        m_app->SetDialogs(&m_dialogs);
        PrintToPdf(m_app->GetPrinter(), pdf);
        QStringList arguments{QStringLiteral("--print")};
        if (c.withFile)
            arguments << vek;
        // A new capture in each round holds the error text of that round alone.
        const CStreamCapture err(std::cerr);
        EXPECT_FALSE(m_app->InitInstance(arguments));
        EXPECT_EQ(m_app->GetExitCode(), c.exitCode);
        EXPECT_FALSE(Frame().isVisible());
        EXPECT_EQ(m_dialogs.m_nPrintDialogs, 0);
        EXPECT_EQ(m_dialogs.m_messages.size(), c.printerWorks ? 0u : 1u);
        // Without a window the failure is also told on the standard error, for a script that started it.
        EXPECT_EQ(err.Text(), c.printerWorks ? QString()
                                             : QStringLiteral("vektrainer: ") + m_dialogs.m_messages.at(0) +
                                                   QLatin1Char('\n'));
        // QFileInfo gives size 0 for a file that does not exist, so one comparison covers both
        // outcomes.
        EXPECT_EQ(QFileInfo(pdf).size() > 2000, c.printerWorks);
        // The title "Unbenannt" marks a new document and so tells which document was used.
        EXPECT_EQ(Frame().windowTitle().startsWith(QStringLiteral("Unbenannt")), !c.withFile);
        // Assigning the next application to m_app directly would construct it while the old one
        // still exists.
        m_app.reset();
    }
}

TEST_F(Printing, APrinterThatCannotStartIsReported)
{
    ASSERT_TRUE(Start());
    m_dialogs.m_print = [&](QPrinter& printer) {
        PrintToPdf(printer, Path(QStringLiteral("no-such-folder/out.pdf")));
        return true;
    };
    // Starts after the application is up, so it holds just what the print command writes.
    const CStreamCapture err(std::cerr);
    Command(ID_FILE_PRINT);
    ASSERT_EQ(m_dialogs.m_messages.size(), 1u);
    EXPECT_EQ(m_dialogs.m_messages[0],
              QStringLiteral("Die Frontplatte kann nicht gedruckt werden: Der Drucker ist nicht bereit."));
    // The window shows the box; the standard error stays quiet.
    EXPECT_TRUE(err.Text().isEmpty());
}
