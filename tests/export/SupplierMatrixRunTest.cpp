// The supplier matrix: workbooks in the test sheet format priced at local shops; the matrix
// workbook read back with openpyxl.
#include "tests/fixtures/QtPrinters.h"

#include "export/SupplierMatrixRun.h"
#include "history/HistorySink.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "workbook/Workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::TempDir;
using fixtures::TestHttpServer;

namespace exporttest {
namespace {

QJsonValue python(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(CORVINEL_PYTHON3), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson("[" + p.readAllStandardOutput() + "]").array().at(0);
}

// Every sheet's values, the fill of each cell ("" when none), and the frozen cell of each sheet.
const QString kReadBook = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {}
for ws in wb.worksheets:
    out[ws.title] = {
        "values": [[c.value for c in r] for r in ws.iter_rows()],
        "fills": [[(c.fill.fgColor.rgb if c.fill and c.fill.fill_type else "") for c in r] for r in ws.iter_rows()],
        "bold": [c.font.bold for c in next(ws.iter_rows())],
        "frozen": ws.freeze_panes,
    }
out["order"] = wb.sheetnames
print(json.dumps(out))
)");

// A shop whose page gives, for each part number, the price in 'prices' (no entry: no offer).
struct Shop
{
    TestHttpServer server;
    explicit Shop(QMap<QByteArray, QByteArray> prices, int status = 200)
    {
        server.route("/search", [prices, status](const HttpRequestRecord& r) {
            const QByteArray number = r.target.mid(r.target.indexOf("q=") + 2);
            if (status != 200)
                return HttpReply::withStatus(status, "Too Many Requests", "");
            return HttpReply::ok(prices.contains(number) ? "<ul><b>" + prices.value(number) + "</b></ul>"
                                                         : QByteArray("<ul>sold out</ul>"));
        });
    }
    MatrixShop shop(int row, const QString& caption) const
    {
        SiteFields site;
        site.searchpage = server.url(QStringLiteral("/search?q={_codepart_}"));
        site.getstartline = QStringLiteral("<ul>");
        site.getprice = QStringLiteral("<b>{_price_}</b>");
        return {row, caption, site, {}};
    }
};

void WriteSheet(const TempDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.folder() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

class NullWindow : public RunWindow
{
public:
    void setLabel(RunLabel label, const QString& text) override { labels[label] = text; }
    bool stopRequested() const override { return stopAfter >= 0 && ++polls > stopAfter; }
    void processPendingEvents() override {}
    QMap<RunLabel, QString> labels;
    int stopAfter = -1;
    mutable int polls = 0;
};

// Keeps every batch it is given.
class RecordingSink : public HistorySink
{
public:
    void record(QList<Observation> batch, bool) override { observed << batch; }
    QHash<ObservationKey, PricedPoint> lastPricedBefore(const QList<ObservationKey>&, qint64) override
    {
        return {};
    }
    QList<Observation> observed;
};

PacingRules QuickPacing()
{
    PacingRules rules;
    rules.maxTries = 1;
    rules.firstPause = std::chrono::milliseconds(10);
    return rules;
}

} // namespace

TEST(SupplierMatrixRun, EveryRowAtEveryShopWithTheLowestMarkedAndOneOfferPerRow)
{
    Shop a({{"1", "10"}, {"2", "7,5"}, {"3", "4"}});
    Shop b({{"1", "8"}, {"2", "9"}});
    Shop c({}, 429); // refuses everything: its column says so and holds nobody
    TempDir dir;
    WriteSheet(dir, QStringLiteral("list.txt"),
               "manufacturer\treference\tprice\nBOSCH\t1\t\nBOSCH\t2\t\nFEBI\t3\t\n");
    WriteSheet(dir, QStringLiteral("bad.txt"), "broken\n");
    SupplierMatrixInputs inputs;
    inputs.folderText = dir.folder();
    inputs.checkedFiles = {QStringLiteral("bad.txt"), QStringLiteral("list.txt")};
    inputs.shops = {a.shop(91, QStringLiteral("SHOP A")), b.shop(92, QStringLiteral("SHOP B")),
                    c.shop(93, QStringLiteral("SHOP C"))};
    inputs.factorText = QStringLiteral("2");
    inputs.changedCopy = true;
    RecordingSink history;
    inputs.history = &history;
    SupplierMatrixRun run(&TextSheet::open, std::chrono::seconds(5), QuickPacing());
    NullWindow window;
    run.run(window, std::make_shared<InternetSession>(), inputs);

    ASSERT_EQ(run.passedOver().size(), 1);
    EXPECT_EQ(run.passedOver()[0].file, QStringLiteral("bad.txt"));
    EXPECT_EQ(run.writtenFiles(), QStringList({dir.folder() + QStringLiteral("list.shops.xlsx"),
                                               dir.folder() + QStringLiteral("list.changed.xlsx")}));
    ASSERT_EQ(run.shopCounts().size(), 3);
    EXPECT_EQ(run.shopCounts()[0].priced, 3);
    EXPECT_EQ(run.shopCounts()[1].priced, 2);
    EXPECT_EQ(run.shopCounts()[1].noOffer, 1);
    EXPECT_EQ(run.shopCounts()[2].refused, 3);
    EXPECT_TRUE(window.labels[RunLabel::Status].contains(QStringLiteral("SHOP C: 3 of 3 rows")));
    // Every request is remembered as the price export's are: the shop's own price, before the factor.
    ASSERT_EQ(history.observed.size(), 9);
    int pricedAtB = 0;
    for (const Observation& o : std::as_const(history.observed)) {
        EXPECT_EQ(o.source, ObservationSource::Export);
        EXPECT_EQ(o.factor, 2);
        if (o.shopRow == 92 && o.price) {
            ++pricedAtB;
            EXPECT_EQ(o.shop, QStringLiteral("SHOP B"));
            EXPECT_EQ(*o.price, o.part == QLatin1String("1") ? 8 : 9);
        }
    }
    EXPECT_EQ(pricedAtB, 2);

    const QJsonObject book = python(kReadBook, {dir.folder() + QStringLiteral("list.shops.xlsx")}).toObject();
    EXPECT_EQ(book["order"].toArray(), QJsonArray({"Matrix", "Offers"}));
    const QJsonObject matrix = book["Matrix"].toObject();
    const QJsonArray rows = matrix["values"].toArray();
    const QJsonArray expected = QJsonArray{
        QJsonArray{"row", "number", "brand", "SHOP A", "SHOP B", "SHOP C", "Lowest", "Shop", "Second lowest",
                   "Spread %"},
        QJsonArray{2, "1", "BOSCH", 20, 16, "refused", 16, "SHOP B", 20, 25},
        QJsonArray{3, "2", "BOSCH", 15, 18, "refused", 15, "SHOP A", 18, 20},
        QJsonArray{4, "3", "FEBI", 8, QJsonValue(), "refused", 8, "SHOP A", QJsonValue(), QJsonValue()},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(matrix["frozen"].toString(), QStringLiteral("A2"));
    for (const QJsonValue bold : matrix["bold"].toArray())
        EXPECT_TRUE(bold.toBool());
    // The lowest cell of each row, and only it, is filled.
    const QJsonArray fills = matrix["fills"].toArray();
    const int lowest[] = {4, 3, 3}; // zero-based columns of SHOP B, SHOP A, SHOP A
    for (int r = 1; r <= 3; ++r)
        for (int c = 3; c <= 5; ++c)
            EXPECT_EQ(!fills[r].toArray()[c].toString().isEmpty(), c == lowest[r - 1]) << r << "," << c;

    const QJsonArray offers = book["Offers"].toObject()["values"].toArray();
    ASSERT_EQ(offers.size(), 1 + 9);
    EXPECT_EQ(offers[0].toArray(), QJsonArray({"number", "brand", "shop row", "shop", "price", "factor",
                                               "outcome", "HTTP status", "observed at UTC"}));
    int refused = 0;
    for (int i = 1; i < offers.size(); ++i) {
        const QJsonArray o = offers[i].toArray();
        EXPECT_EQ(o[5].toDouble(), 2);
        EXPECT_TRUE(o[8].toString().endsWith(QLatin1Char('Z')));
        if (o[6].toString() == QLatin1String("refused")) {
            ++refused;
            EXPECT_EQ(o[4], QJsonValue());
            EXPECT_EQ(o[7].toInt(), 429);
        }
    }
    EXPECT_EQ(refused, 3);

    // The copy: the lowest times the factor in the price column, its shop after the last used column.
    const auto copy = ReadCopy(dir.folder() + QStringLiteral("list.changed.xlsx"));
    EXPECT_EQ(copy.value({1, 4}), QStringLiteral("t:shop"));
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("n:16"));
    EXPECT_EQ(copy.value({2, 4}), QStringLiteral("t:SHOP B"));
    EXPECT_EQ(copy.value({4, 3}), QStringLiteral("n:8"));
    // The source stays as it was.
    QFile source(dir.folder() + QStringLiteral("list.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(),
              QByteArray("manufacturer\treference\tprice\nBOSCH\t1\t\nBOSCH\t2\t\nFEBI\t3\t\n"));
}

TEST(SupplierMatrixRun, AStopKeepsWhatWasPricedInTheInterruptedMatrix)
{
    Shop quick({{"1", "5"}});
    TestHttpServer stuck;
    HttpReply silent;
    silent.silent = true;
    stuck.route("/search", silent);
    TempDir dir;
    QByteArray text = "manufacturer\treference\n";
    for (int i = 0; i < 20; ++i)
        text += "B\t1\n";
    WriteSheet(dir, QStringLiteral("list.txt"), text);
    SupplierMatrixInputs inputs;
    inputs.folderText = dir.folder();
    inputs.checkedFiles = {QStringLiteral("list.txt")};
    MatrixShop hanging = quick.shop(2, QStringLiteral("STUCK"));
    hanging.site.searchpage = stuck.url(QStringLiteral("/search?q={_codepart_}"));
    inputs.shops = {quick.shop(1, QStringLiteral("QUICK")), hanging};
    inputs.threadsPerShop = 2;
    SupplierMatrixRun run(&TextSheet::open, std::chrono::seconds(30), QuickPacing());
    NullWindow window;
    window.stopAfter = 40;
    EXPECT_THROW(run.run(window, std::make_shared<InternetSession>(), inputs), StopExportData);
    ASSERT_EQ(run.writtenFiles(),
              QStringList({dir.folder() + QStringLiteral("list.shops.interrupted.xlsx")}));
    EXPECT_FALSE(QFileInfo::exists(dir.folder() + QStringLiteral("list.shops.xlsx")));
    // Read with the workbook layer: no process is started while a let-go worker still runs.
    const auto book = Workbook::open(run.writtenFiles()[0]);
    ASSERT_EQ(book->lastRow(), 21);
    int priced = 0;
    for (int r = 2; r <= 21; ++r) {
        priced += book->cellText(r, 4) == QLatin1String("5");
        EXPECT_EQ(book->cellText(r, 5), QString()); // the stuck shop never answered
    }
    EXPECT_GT(priced, 0);
    EXPECT_EQ(run.shopCounts()[0].priced, priced);
    stuck.stop();
    EXPECT_TRUE(NoAbandonedExportWorkersWithin(20000));
}

} // namespace exporttest
