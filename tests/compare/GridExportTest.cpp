/*
 * Checks ExportComparisonGrid, which writes the comparison grid to a workbook in a given folder
 * and asks the shell to open it. ShellRecorder records each path the shell was asked to open and
 * can report that the open failed; ScriptedDialogs records any message shown. A Python process
 * using openpyxl reads the written workbook back as JSON, so values and formatting can be
 * compared. The two kinds of failure are kept apart: a workbook nothing can open is reported in a
 * dialog and removed, while a workbook that cannot be written throws AppError without a dialog and
 * leaves no file behind.
 */
#include "tests/fixtures/QtPrinters.h"

#include "compare/GridExport.h"
#include "platform/Error.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/ShellRecorder.h"
#include "tests/fixtures/TempDir.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

using fixtures::ShellRecorder;
using fixtures::TempDir;

namespace comparetest {
namespace {

// The first sheet as openpyxl reads it: values, bold flags, border styles and column widths.
QJsonObject readWithOpenpyxl(const QString& path)
{
    // The script prints one JSON object: cell values, bold flags and 'top/bottom' border styles
    // for each row, plus the widths of columns A to E; a missing border style becomes an empty
    // string.
    const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows = [[c.value for c in r] for r in ws.iter_rows()]
bold = [[bool(c.font.b) for c in r] for r in ws.iter_rows()]
borders = [[(c.border.top.style or '') + '/' + (c.border.bottom.style or '') for c in r] for r in ws.iter_rows()]
widths = [ws.column_dimensions[l].width for l in 'ABCDE']
print(json.dumps({'rows': rows, 'bold': bold, 'borders': borders, 'widths': widths}))
)";
    QProcess p;
    p.start(QStringLiteral(CORVINEL_PYTHON3), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // A run longer than 60 s or a non-zero exit adds a failure with the script's error output and
    // returns an empty object, so the row-count check that follows fails.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

const QStringList kHeader = {"price", "SUPPLIER", "manufacturer", "reference", "name"};

TEST(GridExport, WritesTheWholeGridFormattedAndOpensIt)
{
    TempDir dir;
    ShellRecorder shell;
    fixtures::ScriptedDialogs dialogs;
    // Five rows go in and five come back, the blank last row included, since it too gets thin
    // borders.
    const QList<QStringList> grid = {
        kHeader,
        {"25", "SHOP [DE]", "BOSCH", "0986", "[BOSCH] >0986< - Brake pad set"},
        {"12,5", "SHOP [PL]", "BOSCH", "0986", "edited by hand"},
        {"0", "SHOP [UA]", "BOSCH", "0986", "[GetPriceError] Connection error ..."},
        {"", "", "", "", ""}};
    ASSERT_TRUE(ExportComparisonGrid(grid, 1, dir.folder()));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ASSERT_EQ(shell.opened.size(), 1);
    const QString path = shell.opened.front();
    EXPECT_TRUE(path.startsWith(QDir::fromNativeSeparators(dir.folder()))) << fixtures::Std(path);
    EXPECT_TRUE(path.endsWith(QLatin1String(".xlsx")));

    const QJsonObject book = readWithOpenpyxl(path);
    const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toArray().toVariantList(),
              QVariantList({"price", "SUPPLIER", "manufacturer", "reference", "name"}));
    EXPECT_EQ(rows[1].toArray()[0].toDouble(), 25); // a number the spreadsheet can sum
    // '12,5', typed with a comma, comes back as the number 12.5.
    EXPECT_EQ(rows[2].toArray()[0].toDouble(), 12.5);
    EXPECT_EQ(rows[2].toArray()[4].toString(), QStringLiteral("edited by hand"));
    EXPECT_EQ(rows[3].toArray()[4].toString(), QStringLiteral("[GetPriceError] Connection error ..."));
    const QJsonArray bold = book.value(QStringLiteral("bold")).toArray();
    const QJsonArray borders = book.value(QStringLiteral("borders")).toArray();
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(r).arg(c).toStdString());
            EXPECT_EQ(bold[r].toArray()[c].toBool(), r == 0);
            // The header row has medium top and bottom borders; every other row, the blank one
            // included, has thin ones.
            EXPECT_EQ(borders[r].toArray()[c].toString(),
                      r == 0 ? QStringLiteral("medium/medium") : QStringLiteral("thin/thin"));
        }
    }
    const QJsonArray widths = book.value(QStringLiteral("widths")).toArray();
    EXPECT_GT(widths[4].toDouble(), widths[0].toDouble()); // the long names get the wide column
    EXPECT_GT(widths[0].toDouble(), 5.0);
}

TEST(GridExport, SaysSoAndLeavesNothingWhenNothingOpensTheWorkbook)
{
    TempDir dir;
    ShellRecorder shell;
    // The shell reports that nothing opened the workbook.
    shell.opens = false;
    fixtures::ScriptedDialogs dialogs;
    EXPECT_FALSE(ExportComparisonGrid({kHeader, QStringList(5)}, 1, dir.folder()));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("Could not start the MS Excel. Action canceled."));
    EXPECT_EQ(dialogs.titles[0], QStringLiteral("Error"));
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error);
    // The open was still attempted once, yet the folder ends empty, so the written workbook was
    // removed after the failed open.
    EXPECT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A workbook that cannot be written is no missing program: the error says what went wrong, for the
// caller to report, and nothing is left behind.
TEST(GridExport, AWorkbookThatCannotBeWrittenThrowsItsOwnReasonAndLeavesNothing)
{
    struct Case
    {
        const char* what;
        bool folderExists;
        bool diskFull;
        QList<QStringList> grid;
        const char* reason;
    };
    // A cell longer than a spreadsheet holds fails the save after the name was taken.
    const Case cases[] = {
        {"no folder", false, false, {kHeader, QStringList(5)}, "Cannot create a file in"},
        {"a full disk", true, true, {kHeader, QStringList(5)}, "The copy"},
        {"a cell too long for the workbook",
         true,
         false,
         {kHeader, {"1", "S", "M", "R", QString(40000, u'x')}},
         "Cell 5 of row 2 could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ShellRecorder shell;
        fixtures::ScriptedDialogs dialogs;
        // The no-folder case points at a subfolder that does not exist.
        const QString folder = c.folderExists ? dir.folder() : dir.path(QStringLiteral("missing"));
        QString message;
        try {
            // A file size limit of 1024 bytes, less than any workbook and held only inside this
            // try block, makes the write fail as a full disk would.
            std::optional<fixtures::FileSizeLimit> full;
            if (c.diskFull)
                full.emplace(1024); // less than any workbook
            ExportComparisonGrid(c.grid, 1, folder);
            ADD_FAILURE() << "no error";
        } catch (const AppError& error) {
            message = error.message();
        }
        // Each message begins with its own reason, and none of them is the dialog text shown when
        // nothing opens the workbook.
        EXPECT_TRUE(message.startsWith(QLatin1String(c.reason))) << fixtures::Std(message);
        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_TRUE(shell.opened.isEmpty());
        EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// The spreadsheet program reads the workbook after the export returns, so it stays; with the mode
// any new file gets, as when the user shares the temporary folder's copy.
TEST(GridExport, TheOpenedWorkbookStaysWithTheModeOfANewFile)
{
    TempDir dir;
    ShellRecorder shell;
    fixtures::ScriptedDialogs dialogs;
    // Each umask must give a file mode of 0666 without the masked bits: 0644 for 022 and 0660 for
    // 007.
    for (const mode_t mask : {mode_t(022), mode_t(007)}) {
        SCOPED_TRACE(fixtures::OctalMode(mask));
        {
            fixtures::Umask umask(mask);
            ASSERT_TRUE(ExportComparisonGrid({kHeader, QStringList(5)}, 1, dir.folder()));
        }
        EXPECT_EQ(fixtures::FileMode(shell.opened.back()), fixtures::OctalMode(0666 & ~mask));
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ASSERT_EQ(shell.opened.size(), 2);
    // Two exports into the same folder get different names, and both files stay.
    EXPECT_NE(shell.opened[0], shell.opened[1]);
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

} // namespace
} // namespace comparetest
