// The price export on real workbooks: a parts table as the parts table export writes it and a
// workbook made by openpyxl, priced against a local shop and read back with openpyxl.
#include "tests/fixtures/QtPrinters.h"

#include "export/PriceExportRun.h"
#include "export/WorkbookPriceSheet.h"
#include "tests/fixtures/FakeOffice.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/tables/TablesTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::TempDir;
using fixtures::TestHttpServer;

namespace exporttest {
namespace {

// Runs a python script with openpyxl; its standard output parsed as JSON.
QJsonValue python(const QString& script, const QStringList& args)
{
    // The interpreter comes from the build-time CORVINEL_PYTHON3 path and the script is passed
    // with -c, so the first entry of args is sys.argv[1] inside each script.
    QProcess p;
    p.start(QStringLiteral(CORVINEL_PYTHON3), QStringList{QStringLiteral("-c"), script} + args);
    // A run over 60 seconds or a nonzero exit records a test failure with the script's stderr and
    // returns a null value, whose toArray() is empty, so later size assertions fail instead of
    // indexing out of range.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return {};
    }
    // The output is wrapped in brackets because a QJsonDocument holds only an array or object;
    // this lets a bare scalar such as "kept" or 0 parse, and element 0 unwraps it again.
    return QJsonDocument::fromJson("[" + p.readAllStandardOutput() + "]").array().at(0);
}

// Prints every row of the first worksheet as lists of cell values: empty cells become null, and
// formulas stay as their text because the workbook is loaded without data_only.
const QString kReadRows = QStringLiteral(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))
)");

// The site template searches the shop's /search with the part's reference in {_codepart_} and
// reads the price from the <b> after <ul>; with factor 2 a reply of 12,50 becomes 25.
PriceExportRun::Inputs shopInputs(const TestHttpServer& shop, const TempDir& dir, const QStringList& files)
{
    PriceExportRun::Inputs inputs;
    inputs.folderText = dir.folder();
    inputs.checkedFiles = files;
    inputs.factorText = QStringLiteral("2");
    // Answering yes here means only empty or zero prices are replaced, which is why the openpyxl
    // test keeps 11.25 and never asks the shop for that row.
    inputs.editOnlyZeroPrices = [] { return true; };
    inputs.site = ParseSiteTemplate(QStringLiteral("<#searchpage>") +
                                    shop.url(QStringLiteral("/search?q={_codepart_}")) +
                                    QStringLiteral("</#searchpage><#getstartline><ul></#getstartline>"
                                                   "<#getprice><b>{_price_}</b></#getprice>"));
    return inputs;
}

// The worker slots must be prepared before run(), and stopWorkers() follows it so no worker
// outlives the test's server and folder.
void runExport(const PriceExportRun::Inputs& inputs)
{
    PriceExportRun run(&OpenPriceWorkbook);
    tablestest::RecordingRunWindow window;
    run.prepareWorkerSlots(QStringLiteral("3"));
    run.run(window, std::make_shared<InternetSession>(), inputs);
    run.stopWorkers();
}

TEST(PriceExportWorkbook, APartsTableGetsItsPricesInTheChangedCopy)
{
    TestHttpServer shop;
    shop.route("/search", HttpReply::ok("<ul><b>12,50</b></ul>"));
    TempDir dir;
    QFile::copy(QStringLiteral(CORVINEL_TABLES_DATA "/semicolon/ABCPARTS.csv"),
                dir.path(QStringLiteral("ABCPARTS.csv")));
    // Read before the run so the comparison below shows the export writes only the .changed.xlsx
    // copy and leaves the source bytes as they were.
    const QByteArray source = dir.read(QStringLiteral("ABCPARTS.csv"));
    runExport(shopInputs(shop, dir, {QStringLiteral("ABCPARTS.csv")}));

    EXPECT_EQ(dir.read(QStringLiteral("ABCPARTS.csv")), source);
    const QJsonArray rows = python(kReadRows, {dir.path(QStringLiteral("ABCPARTS.changed.xlsx"))}).toArray();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray(), QJsonArray({"artid", "manufacturer", "reference", "name", "price"}));
    for (int r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const QJsonArray row = rows[r].toArray();
        EXPECT_EQ(row[1].toString(), QStringLiteral("A.B.C. Parts"));
        // The shop's 12,50 is read with a decimal comma as 12.5, then times the factor 2 gives 25
        // for every row.
        EXPECT_EQ(row[4].toDouble(), 25.0);
    }
    // The reference is compared as text: "00123" read as a number would lose its zeros.
    EXPECT_EQ(rows[1].toArray()[2].toString(), QStringLiteral("00123")); // leading zeros kept
    // One request per data row: the header is not priced, so N rows read back mean N - 1 requests.
    EXPECT_EQ(shop.requestCount(), rows.size() - 1);
}

// A name near the longest a file may have left no room for the saves' temporary names, and a copy
// that could not be saved ended the whole run.
TEST(PriceExportWorkbook, ALongNameIsPricedAndACopyThatCannotBeSavedPassesOnlyItsFileOver)
{
    TestHttpServer shop;
    shop.route("/search", HttpReply::ok("<ul><b>3.5</b></ul>"));
    TempDir dir;
    // 231 'L's plus ".xlsx" is 236 bytes; the copy's ".changed.xlsx" makes 244 and the report's
    // ".changed.report.csv" makes 250, all ASCII so bytes equal characters.
    const QString longName = QString(231, QLatin1Char('L')) + QStringLiteral(".xlsx"); // 236 bytes
    const QString longCopy = QString(231, QLatin1Char('L')) + QStringLiteral(".changed.xlsx");
    // Checks the arithmetic of the name: 231 + 13 = 244 bytes.
    ASSERT_EQ(QFile::encodeName(longCopy).size(), 244);
    const QStringList files{longName, QStringLiteral("b.xlsx"), QStringLiteral("z.xlsx")};
    // Each workbook has one row with an empty price, so every file needs pricing; the script
    // prints 0 only so python() has JSON to parse.
    for (const QString& name : files) {
        python(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active.append(['manufacturer', 'reference', 'price'])
wb.active.append(['ATE', 'A1', None])
wb.save(sys.argv[1])
print('0')
)"),
               {dir.path(name)});
    }
    // b's copy cannot take its place: a folder of that name is there.
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("b.changed.xlsx/kept"))));

    PriceExportRun run(&OpenPriceWorkbook);
    tablestest::RecordingRunWindow window;
    run.prepareWorkerSlots(QStringLiteral("2"));
    // The failed save of b's copy must not escape run() as an exception; the run goes on to
    // z.xlsx.
    ASSERT_NO_THROW(run.run(window, std::make_shared<InternetSession>(), shopInputs(shop, dir, files)));
    run.stopWorkers();

    // The copies are listed in file order with b's missing, the long name first.
    EXPECT_EQ(run.writtenCopies(),
              QStringList({dir.path(longCopy), dir.path(QStringLiteral("z.changed.xlsx"))}));
    for (const QString& copy : run.writtenCopies())
        EXPECT_EQ(python(kReadRows, {copy}).toArray()[1].toArray()[2].toDouble(), 7.0) << copy.size();
    EXPECT_TRUE(dir.exists(QString(231, QLatin1Char('L')) + QStringLiteral(".changed.report.csv")))
        << "the long copy's report too";
    // Exactly one file is passed over, and its reason names the copy that could not take the
    // folder's place.
    ASSERT_EQ(run.passedOver().size(), 1);
    EXPECT_EQ(run.passedOver()[0].file, QStringLiteral("b.xlsx"));
    EXPECT_TRUE(run.passedOver()[0].reason.contains(QStringLiteral("b.changed.xlsx")))
        << qPrintable(run.passedOver()[0].reason);
    EXPECT_TRUE(run.passedOverMessage().contains(QStringLiteral("b.xlsx: ")));
    // Nothing of ours is left beside the copies.
    EXPECT_EQ(QDir(dir.folder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".corvinel-")),
              QStringList());
}

// A price times the factor is written as the general format shows it, without binary noise.
TEST(PriceExportWorkbook, PricesTimesTheFactorHaveAtMost15SignificantDigits)
{
    TestHttpServer shop;
    // The reply is chosen by the end of the request target, which holds the reference, so each row
    // gets its own price.
    shop.route("/search", [](const fixtures::HttpRequestRecord& r) {
        return HttpReply::ok(r.target.endsWith("A1") ? QByteArray("<ul><b>83,16</b></ul>")
                                                     : QByteArray("<ul><b>288,83</b></ul>"));
    });
    TempDir dir;
    ASSERT_TRUE(dir.write(QStringLiteral("f.csv"), "manufacturer;reference;price\nATE;A1;\nATE;A2;\n"));
    PriceExportRun::Inputs inputs = shopInputs(shop, dir, {QStringLiteral("f.csv")});
    // "1,2" is read with a decimal comma as 1.2.
    inputs.factorText = QStringLiteral("1,2");
    runExport(inputs);

    const QJsonArray rows = python(kReadRows, {dir.path(QStringLiteral("f.changed.xlsx"))}).toArray();
    ASSERT_EQ(rows.size(), 3);
    // 83.16 x 1.2 is 99.79199999999999 in binary, 288.83 x 1.2 is 346.59599999999995.
    EXPECT_EQ(rows[1].toArray()[2].toDouble(), 99.792);
    EXPECT_EQ(rows[2].toArray()[2].toDouble(), 346.596);
}

TEST(PriceExportWorkbook, AnOpenpyxlWorkbookKeepsEveryOtherValue)
{
    TestHttpServer shop;
    shop.route("/search", [](const fixtures::HttpRequestRecord& r) {
        // X9's page has no <b>, so no price is found for it.
        return HttpReply::ok(r.target.endsWith("X9") ? QByteArray("<ul>none</ul>")
                                                     : QByteArray("<ul><b>3.5</b></ul>"));
    });
    TempDir dir;
    // The workbook has a formula in F1 past the data columns and a second sheet, both of which the
    // copy must keep.
    python(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Prices'
ws.append(['note', 'manufacturer', 'reference', 'price', 'stock'])
ws.append(['first', 'BOSCH', '0986', None, 4])
ws.append(['second', 'ATE', 'X9', 0, 5])
ws.append(['third', 'ATE', 'A1', 11.25, 6])
ws['F1'] = '=SUM(E2:E4)'
wb.create_sheet('Other')['A1'] = 'kept'
wb.save(sys.argv[1])
print('0')
)"),
           {dir.path(QStringLiteral("stock.xlsx"))});
    runExport(shopInputs(shop, dir, {QStringLiteral("stock.xlsx")}));

    const QJsonArray rows = python(kReadRows, {dir.path(QStringLiteral("stock.changed.xlsx"))}).toArray();
    // openpyxl pads every row to column F because of the formula, so data rows end in null.
    ASSERT_EQ(rows.size(), 4);
    const QJsonValue null;
    EXPECT_EQ(rows[0].toArray(),
              QJsonArray({"note", "manufacturer", "reference", "price", "stock", "=SUM(E2:E4)"}));
    // The empty price gets 3.5 times 2 = 7; the reference "0986" stays text and the stock stays 4.
    EXPECT_EQ(rows[1].toArray(), QJsonArray({"first", "BOSCH", "0986", 7, 4, null}));
    // A zero price with no offer stays 0 rather than being emptied.
    EXPECT_EQ(rows[2].toArray(), QJsonArray({"second", "ATE", "X9", 0, 5, null}));
    // A nonzero price is left alone since only zero prices are edited.
    EXPECT_EQ(rows[3].toArray(), QJsonArray({"third", "ATE", "A1", 11.25, 6, null}));
    // The other sheet is read by name to show it survives the save.
    const QJsonValue other = python(QStringLiteral(R"(
import json, sys, openpyxl
print(json.dumps(openpyxl.load_workbook(sys.argv[1])['Other']['A1'].value))
)"),
                                    {dir.path(QStringLiteral("stock.changed.xlsx"))});
    EXPECT_EQ(other.toString(), QStringLiteral("kept"));

    // The run report, read by Python's csv module with the parts tables' separator.
    const QJsonArray report = python(QStringLiteral(R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';'))))
)"),
                                     {dir.path(QStringLiteral("stock.changed.report.csv"))})
                                  .toArray();
    // Only rows that were looked up appear, numbered as sheet rows with the header as row 1; the
    // price column holds the shop's price before the factor, 3.5 not 7, and is empty for no offer.
    EXPECT_EQ(report, QJsonArray({QJsonArray({"row", "manufacturer", "reference", "outcome", "tries",
                                              "status", "price", "reason"}),
                                  QJsonArray({"2", "BOSCH", "0986", "priced", "1", "200", "3.5", ""}),
                                  QJsonArray({"3", "ATE", "X9", "no offer", "1", "200", "", ""})}));
}

// An .ods is converted by LibreOffice first, which may take minutes: meanwhile the window keeps
// answering, and a stop ends the conversion and the run at once, with nothing left behind.
TEST(PriceExportWorkbook, AStopDuringAConversionEndsTheRunPromptlyAndLeavesNothing)
{
    TestHttpServer shop;
    shop.route("/search", HttpReply::ok("<ul><b>1</b></ul>"));
    TempDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVINEL_TABLES_DATA "/semicolon/ABCPARTS.csv"),
                            dir.path(QStringLiteral("first.csv"))));
    // The content is never parsed here; only the .ods extension sends the file through conversion.
    ASSERT_TRUE(dir.write(QStringLiteral("slow.ods"), "not read by the stand-in"));
    // The conversion command creates a file in TMPDIR, then waits on a 600-second sleep in a
    // child, so only a kill ends it and a leftover lu1.tmp would show that cleanup was skipped.
    const fixtures::FakeOffice office("touch \"$TMPDIR/lu1.tmp\"\nsleep 600 &\nwait\n");
    TempDir temp;
    // Temporary files go to this folder, so the final check sees anything the conversion left.
    const fixtures::TempPathOverride tempPath(temp.path(QString()));

    PriceExportRun run(&OpenPriceWorkbook);
    tablestest::RecordingRunWindow window;
    QElapsedTimer timer;
    qint64 stoppedAt = -1;
    int passesWhileOpening = 0;
    // Called each time the run lets the window handle events; only passes while the status names
    // slow.ods count.
    window.onEvents = [&] {
        if (!window.label(RunLabel::Status).contains(QStringLiteral("[slow.ods]")))
            return;
        // The window gets its turn again and again while the file converts; then the user stops.
        if (++passesWhileOpening == 20) {
            // The twentieth pass stops the run, so the stop lands mid-conversion and its time is
            // recorded.
            window.stop = true;
            stoppedAt = timer.elapsed();
        }
    };
    run.prepareWorkerSlots(QStringLiteral("3"));
    timer.start();
    bool stopped = false;
    try {
        run.run(window, std::make_shared<InternetSession>(),
                shopInputs(shop, dir, {QStringLiteral("first.csv"), QStringLiteral("slow.ods")}));
    } catch (const StopExportData&) {
        stopped = true;
    }
    run.stopWorkers();
    EXPECT_TRUE(stopped);
    ASSERT_GE(stoppedAt, 0);
    // Under 3 seconds from stop to return; waiting out the 600-second sleep would exceed it by
    // far.
    EXPECT_LT(timer.elapsed() - stoppedAt, 3000) << "the stop waited for the conversion";
    EXPECT_EQ(window.label(RunLabel::Status), QStringLiteral("Wait, openning file [slow.ods] ..."));
    // The file before keeps its copy; the one being converted has none.
    EXPECT_EQ(run.writtenCopies(), QStringList{dir.path(QStringLiteral("first.changed.xlsx"))});
    EXPECT_FALSE(dir.exists(QStringLiteral("slow.interrupted.xlsx")));
    // The folder must be empty: both lu1.tmp and any partial output of the killed conversion are
    // removed.
    EXPECT_EQ(QDir(temp.path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace
} // namespace exporttest
