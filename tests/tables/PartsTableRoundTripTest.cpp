// Part numbers that need care in a CSV table go from the catalogue through a parts table and the
// price export to the shop and into the priced copy unchanged; other readers see the same text.
#include "TablesTestSupport.h"

#include "catalogue/CatalogueConnection.h"
#include "export/PriceExportRun.h"
#include "export/WorkbookPriceSheet.h"
#include "harvest/PriceJob.h"
#include "harvest/TextHelpers.h"
#include "tables/PartsTableExport.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::Std;
using fixtures::TempDir;
using fixtures::TestHttpServer;

namespace {

// The name matches the SUPPLIERS row that catalogue() inserts with SUPID 1, and it is also the
// brand text that goes into every shop search address built in SetUp.
const PartsTableBrand kBrand{QStringLiteral("Odd Numbers"), 1};

// Each one breaks a reader that takes the table's ="..." form apart naively.
const QStringList kNumbers = {
    QStringLiteral("A;1"),        QStringLiteral("B,2"),     QStringLiteral("X\"Y"),
    QStringLiteral("EN\"D\""),    QStringLiteral("=SUM(1)"), QStringLiteral("+49 1"),
    QStringLiteral("-7"),         QStringLiteral("@ref"),    QStringLiteral("  spaced  out "),
    QStringLiteral("T\tAB"),      QStringLiteral("00123"),   QStringLiteral("0986 424 815"),
    QStringLiteral("q\"\";\"\""),
};

// Rows as Python's csv module reads them, with the reference's formula turned into its text the
// way a spreadsheet shows it (="a""b" is a"b).
QJsonArray referencesByPython(const QString& path, const QString& separator)
{
    // strict=True makes a badly quoted field raise, so Python exits non-zero and the caller
    // records a failure. utf-8-sig drops a leading byte order mark if the table has one. A
    // reference cell must be one whole ="..." formula, so ="X""Y" yields X"Y. Any other cell comes
    // back prefixed with NOT A TEXT FORMULA, so the comparison fails and shows the raw cell.
    static const QString script = QStringLiteral(R"py(
import csv, json, re, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig'), delimiter=sys.argv[2], strict=True))
col = rows[0].index('reference')
out = []
for row in rows[1:]:
    m = re.fullmatch(r'="((?:[^"]|"")*)"', row[col], re.S)
    out.append(m.group(1).replace('""', '"') if m else 'NOT A TEXT FORMULA: ' + row[col])
print(json.dumps(out))
)py");
    QProcess python;
    // The script runs through -c, so sys.argv[1] is the table path and sys.argv[2] the separator,
    // passed as the real character (a tab, not the letters TAB).
    python.start(QStringLiteral(CORVINEL_PYTHON3), {QStringLiteral("-c"), script, path, separator});
    // A timeout or a non-zero exit adds a non-fatal failure and returns an empty array, so the
    // caller's comparison also fails instead of reading partial output.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python: " << python.readAllStandardError().toStdString();
        return {};
    }
    // Output that is not a JSON array also becomes an empty array.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The priced copy's rows as openpyxl reads them: reference and price.
QJsonArray copyByOpenpyxl(const QString& path)
{
    // Without data_only, openpyxl returns cell values as stored, so the reference and price are
    // checked exactly as the export wrote them. The header row gives the positions of both
    // columns.
    static const QString script = QStringLiteral(R"py(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows = list(ws.iter_rows(values_only=True))
ref, price = rows[0].index('reference'), rows[0].index('price')
print(json.dumps([[r[ref], r[price]] for r in rows[1:]]))
)py");
    QProcess python;
    python.start(QStringLiteral(CORVINEL_PYTHON3), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl: " << python.readAllStandardError().toStdString();
        return {};
    }
    // Each element is a [reference, price] pair, in sheet order.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Makes the comparison ignore order, because the table is ordered by number rather than by
// kNumbers. A non-string value turns into an empty string, so it can never match a real number.
QJsonArray sorted(QJsonArray values)
{
    QStringList texts;
    for (const QJsonValue& v : std::as_const(values))
        texts << v.toString();
    texts.sort();
    return QJsonArray::fromStringList(texts);
}

class PartsTableRoundTrip : public ::testing::Test
{
protected:
    static const cataloguetest::TestCatalogue& catalogue()
    {
        // Built on the first call and shared by every test of the fixture in the process.
        static const cataloguetest::TestCatalogue c = [] {
            cataloguetest::TestCatalogue made = cataloguetest::CreateCatalogue(QStringLiteral("roundtrip"));
            made.exec({"INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'Odd Numbers')"});
            for (int i = 0; i < kNumbers.size(); ++i) {
                QString code = kNumbers[i];
                // Escapes the number for a single-quoted SQL literal. Backslashes go first, so the
                // backslash added before a quote is not doubled again: a'b becomes a\'b and a\b
                // becomes a\\b.
                code.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
                    .replace(QStringLiteral("'"), QStringLiteral("\\'"));
                // ARTID runs from 100 for "A;1" to 112 for the thirteenth number. FREECODEPART
                // holds CleanCode of the unescaped number.
                made.exec({QStringLiteral("INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) "
                                          "VALUES (%1, 1, 10, '%2', '%3')")
                               .arg(100 + i)
                               .arg(code, CleanCode(kNumbers[i]))});
            }
            return made;
        }();
        return c;
    }

    void SetUp() override
    {
        cataloguetest::PointAt(connection, catalogue());
        connection.Open();
        // The shop answers each number with its own price, and nothing for any other request.
        const QString searchPage = shop.url(QStringLiteral("/search?q={_codepart_}"));
        // base is the length of the server's root address, so mid(base) keeps only the path and
        // query. That is the form the route handler finds in r.target. Prices run from 10 for
        // "A;1" to 22 for the last number.
        const qsizetype base = shop.url(QString()).size();
        for (int i = 0; i < kNumbers.size(); ++i)
            prices.insert(
                BuildSearchAddress(searchPage, kBrand.name, kNumbers[i], QString()).mid(base).toUtf8(),
                10 + i);
        shop.route("/search", [this](const fixtures::HttpRequestRecord& r) {
            // QHash::value gives 0 for an unknown target, and no real price is 0, so any other
            // request gets the "none" page.
            const int price = prices.value(r.target);
            return HttpReply::ok(price ? "<ul><b>" + QByteArray::number(price) + "</b></ul>"
                                       : QByteArray("<ul>none</ul>"));
        });
        // The start-line and price tags match the reply markup above: <ul> opens the result, and
        // the price sits inside <b>.
        siteTemplate = QStringLiteral("<#searchpage>") + searchPage +
                       QStringLiteral("</#searchpage><#getstartline><ul></#getstartline>"
                                      "<#getprice><b>{_price_}</b></#getprice>");
    }

    // The parts table of the brand, written with 'separator' into 'dir'.
    void exportTable(const TempDir& dir, const QString& separator)
    {
        PartsTableSettings settings;
        settings.folder = dir.folder();
        settings.separator = separator;
        settings.brands = {kBrand};
        tablestest::RecordingRunWindow window;
        PartsTableExport run(connection.query(), window, settings);
        run.run();
    }

    void priceTable(const TempDir& dir, const QString& file)
    {
        // factorText "1" goes with the checks below, which expect each price in the copy to equal
        // the shop's, 10 + i.
        PriceExportRun run(&OpenPriceWorkbook);
        tablestest::RecordingRunWindow window;
        PriceExportRun::Inputs inputs;
        inputs.folderText = dir.folder();
        inputs.checkedFiles = {file};
        inputs.site = ParseSiteTemplate(siteTemplate);
        inputs.factorText = QStringLiteral("1");
        // Worker slots are prepared from the text "4" before the run, and stopped after run()
        // returns.
        run.prepareWorkerSlots(QStringLiteral("4"));
        run.run(window, std::make_shared<InternetSession>(), inputs);
        run.stopWorkers();
    }

    CatalogueConnection connection;
    TestHttpServer shop;
    QHash<QByteArray, int> prices; // written before the shop's first request, only read after
    QString siteTemplate;
};

TEST_F(PartsTableRoundTrip, EveryNumberReachesTheShopAndTheCopyAsTheCatalogueHoldsIt)
{
    // Each separator gets a fresh folder, and the request log is cleared, so every check covers
    // only that round. The table for "Odd Numbers" is expected to be written as ODDNUMBERS.csv.
    for (const QString separator : {";", ",", "\t"}) {
        // A tab would be invisible in the trace, so it is shown as TAB.
        SCOPED_TRACE(Std(separator == "\t" ? QStringLiteral("TAB") : separator));
        TempDir dir;
        shop.clearRequests();
        exportTable(dir, separator);
        priceTable(dir, QStringLiteral("ODDNUMBERS.csv"));

        QSet<QByteArray> asked;
        for (const fixtures::HttpRequestRecord& r : shop.requests())
            asked.insert(r.target);
        // As a set, duplicate requests count once, so this catches any extra or misspelled target
        // rather than a repeat. The loop below catches a missing one.
        EXPECT_EQ(asked.size(), kNumbers.size());
        for (auto it = prices.cbegin(); it != prices.cend(); ++it)
            EXPECT_TRUE(asked.contains(it.key())) << "never asked: " << it.key().toStdString();

        // The table is ordered by number; each row keeps its own number and gets its own price.
        const QJsonArray copy = copyByOpenpyxl(dir.path(QStringLiteral("ODDNUMBERS.changed.xlsx")));
        ASSERT_EQ(copy.size(), kNumbers.size());
        for (const QJsonValue& row : copy) {
            const QString number = row.toArray()[0].toString();
            SCOPED_TRACE(Std(number));
            ASSERT_TRUE(kNumbers.contains(number));
            // For example, "-7" sits at index 6, so its price must be 16.
            EXPECT_EQ(row.toArray()[1].toDouble(), 10 + kNumbers.indexOf(number));
        }

        // The CSV read back by an independent parser must yield the same numbers, as a set.
        EXPECT_EQ(sorted(referencesByPython(dir.path(QStringLiteral("ODDNUMBERS.csv")), separator)),
                  sorted(QJsonArray::fromStringList(kNumbers)));
    }
}

TEST_F(PartsTableRoundTrip, LibreOfficeShowsTheSameNumbers)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Skips the test only when soffice is not found on PATH.
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    exportTable(dir, QStringLiteral(";"));
    // Opened as a semicolon-separated UTF-8 table, formulas evaluated, saved as a workbook.
    TempDir profile;
    TempDir out;
    QProcess lo;
    // A throwaway profile directory is passed as the user installation. --convert-to writes
    // ODDNUMBERS.xlsx into out.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(QString()),
                       QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1"),
                       QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                       out.path(QString()), dir.path(QStringLiteral("ODDNUMBERS.csv"))});
    // Only completion is checked. LibreOffice's stderr is printed only if the Python step below
    // fails.
    ASSERT_TRUE(lo.waitForFinished(120000)) << "LibreOffice did not finish";
    QProcess python;
    // data_only=True reads the values LibreOffice evaluated and saved, so each ="..." cell comes
    // back as plain text. The third column is taken as the reference column, and the header row is
    // skipped.
    python.start(QStringLiteral(CORVINEL_PYTHON3), {QStringLiteral("-c"), QStringLiteral(R"py(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]
print(json.dumps([r[2] for r in ws.iter_rows(min_row=2, values_only=True)]))
)py"),
                                                    out.path(QStringLiteral("ODDNUMBERS.xlsx"))});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString()
                                    << lo.readAllStandardError().toStdString();
    EXPECT_EQ(sorted(QJsonDocument::fromJson(python.readAllStandardOutput()).array()),
              sorted(QJsonArray::fromStringList(kNumbers)));
}

} // namespace
