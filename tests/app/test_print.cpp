// Printing the panel to PDF files: print, preview, print set-up, printing from the command line.
#include <iostream>

#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include "app/resource.h"
#include "app_fixture.h"
#include "panel/trainer_view.h"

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

// The first page of the PDF at 40 dpi, or a null image without pdftoppm (or when it fails).
QImage RenderPage(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty())
        return {};
    const QString base = pdf + QStringLiteral("-page");
    if (QProcess::execute(tool, {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                 QStringLiteral("-singlefile"), pdf, base}) != 0)
        return {};
    return QImage(base + QStringLiteral(".png"));
}

bool IsPanelColour(const QColor& c)
{
    return std::abs(c.red() - 0) + std::abs(c.green() - 153) + std::abs(c.blue() - 204) < 30;
}

// The share of pixels of the page image in the panel's background colour, or -1 without pdftoppm.
double PanelShareOfPage(const QString& pdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        return -1;
    const QImage page = RenderPage(pdf);
    if (page.isNull())
        return 0;
    int panel = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            panel += IsPanelColour(page.pixelColor(x, y)) ? 1 : 0;
    return static_cast<double>(panel) / (page.width() * page.height());
}

// Where the panel's colour begins on the page, as a share of the page's height from its top; -1 without
// pdftoppm.
double PanelTopOfPage(const QString& pdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        return -1;
    const QImage page = RenderPage(pdf);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (IsPanelColour(page.pixelColor(x, y)))
                return static_cast<double>(y) / page.height();
    return 1;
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

// With the terminal above the panel, the page shows the panel strip from its top, not the terminal's place.
TEST_F(Printing, WithTheTerminalThePanelStripFillsThePage)
{
    QSettings().setValue(QStringLiteral("extras/builtInTerminal"), true);
    ASSERT_TRUE(Start());
    Frame().resize(1000, 900);
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(Frame().GetView().IsPanelAtBottom());
    const QString pdf = Path(QStringLiteral("strip.pdf"));
    m_dialogs.m_print = [&](QPrinter& printer) {
        PrintToPdf(printer, pdf);
        return true;
    };
    Command(ID_FILE_PRINT);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const double top = PanelTopOfPage(pdf);
    if (top < 0)
        GTEST_SKIP() << "pdftoppm is missing: the page is not looked at";
    EXPECT_LT(top, 0.05);
    EXPECT_GT(PanelShareOfPage(pdf), 0.05);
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
        const char* option;
        bool withFile;
        bool printerWorks;
        int exitCode;
    };
    const Case cases[] = {
        {"a document, printed", "--print", true, true, 0},
        {"a document, the printer fails", "--print", true, false, 1},
        {"no file: a new document, printed", "--print", false, true, 0},
        {"no file, the printer fails", "--print", false, false, 1},
        {"-p: a document, printed", "-p", true, true, 0},
        {"-p: no file, the printer fails", "-p", false, false, 1},
    };
    const QString vek = Write(QStringLiteral("board.vek"), QByteArray());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString pdf =
            Path(c.printerWorks ? QStringLiteral("out.pdf") : QStringLiteral("missing/out.pdf"));
        QFile::remove(pdf);
        m_dialogs.m_messages.clear();
        m_app = std::make_unique<CVekTrainerApp>();
        m_app->SetDialogs(&m_dialogs);
        PrintToPdf(m_app->GetPrinter(), pdf);
        QStringList arguments{QLatin1String(c.option)};
        if (c.withFile)
            arguments << vek;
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
        EXPECT_EQ(QFileInfo(pdf).size() > 2000, c.printerWorks);
        EXPECT_EQ(Frame().windowTitle().startsWith(QStringLiteral("Unbenannt")), !c.withFile);
        m_app.reset();
    }
}

// Where no box can be seen (a platform without a screen), a print from the command line that fails says so
// on the standard error only and ends with status 1: no box waits for a click that cannot come.
TEST_F(Printing, WithoutAScreenAFailedCommandLinePrintIsReportedOnTheStandardErrorOnly)
{
    const QString missing = Path(QStringLiteral("missing.vek"));
    const struct
    {
        const char* name;
        QStringList arguments;
        QString message;
    } cases[] = {
        {"the printer fails",
         {QStringLiteral("--print")},
         QStringLiteral("Die Frontplatte kann nicht gedruckt werden: Der Drucker ist nicht bereit.")},
        {"the document cannot be opened",
         {QStringLiteral("--print"), missing},
         QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden.\nDatei oder Verzeichnis nicht gefunden.")
             .arg(missing)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_dialogs.m_bBoxesSeen = false;
        m_app = std::make_unique<CVekTrainerApp>();
        m_app->SetDialogs(&m_dialogs);
        PrintToPdf(m_app->GetPrinter(), Path(QStringLiteral("no-such-folder/out.pdf")));
        const CStreamCapture err(std::cerr);
        EXPECT_FALSE(m_app->InitInstance(c.arguments));
        EXPECT_EQ(m_app->GetExitCode(), 1);
        EXPECT_TRUE(m_dialogs.m_messages.empty());
        EXPECT_EQ(err.Text(), QStringLiteral("vektrainer: ") + c.message + QLatin1Char('\n'));
        m_app.reset();
    }

    // The program itself on both platforms without a screen, with no printer to be found.
    for (const char* platform : {"offscreen", "minimal"})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(platform) + ": " + c.name);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
            environment.insert(QStringLiteral("CUPS_SERVER"), Path(QStringLiteral("no-cups.sock")));
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setWorkingDirectory(m_dir.path());
            program.start(QStringLiteral(VEK_APP_EXECUTABLE), c.arguments);
            const bool finished = program.waitForFinished(60000);
            if (!finished)
                program.kill();
            ASSERT_TRUE(finished) << "the program waits";
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 1);
            const QString err = QString::fromLocal8Bit(program.readAllStandardError());
            EXPECT_TRUE(err.endsWith(QStringLiteral("vektrainer: ") + c.message + QLatin1Char('\n')))
                << err.toStdString();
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
