/*
 * Tests of PriceExportRun that write tab-separated tables into a temporary folder, run the export
 * against a local test server acting as the shop, and check the saved copies, reports, counts,
 * window labels and dialogs. ExportRun bundles one run with its folder, shop, window, pacing,
 * inputs, session and scripted dialogs. exec prepares worker slots, runs, turns an AppError into
 * its message and stops the workers. Saved copies are read back through ReadCopy, so a priced cell
 * shows as "n:" and an untouched one as "t:". The fixture's destructor stops workers, then the
 * shop, then waits for abandoned workers, in that order.
 */
#include "tests/export/ExportTestSupport.h"

#include "export/PriceExportRun.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/tables/TablesTestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <mutex>

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::Std;
using fixtures::TempDir;
using fixtures::TestHttpServer;
using tablestest::RecordingRunWindow;

namespace exporttest {
namespace {

using Cells = QMap<QPair<int, int>, QString>;

// A shop whose page for part "P<n>" holds the price n,50 and for any other part no price.
class Shop
{
public:
    // The route handler reads delayMs on each request, so a test may change the delay after
    // construction and every later reply is held back that long before its first byte.
    explicit Shop(TestHttpServer::Scheme scheme = TestHttpServer::Scheme::Http) : server(scheme)
    {
        server.route("/search", [this](const HttpRequestRecord& r) {
            // The part code is everything after "q=" in the target: "/search?q=P12" gives "P12".
            // The request record keeps the code as it was sent, so no decoding happens here.
            const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
            // "P12" answers "<ul><b>12,50</b></ul>", a decimal comma the run must read as 12.5;
            // any code not starting with 'P' (such as "NONE") gets a page with no <b> entry, so
            // the row ends without an offer.
            HttpReply reply = HttpReply::ok(code.startsWith('P') ? "<ul><b>" + code.mid(1) + ",50</b></ul>"
                                                                 : QByteArray("<ul>sold out</ul>"));
            reply.delayBeforeFirstByteMs = delayMs;
            return reply;
        });
    }
    // The template's start line "<ul>", next start line "<b>" and price pattern "<b>{_price_}</b>"
    // match the markup the handler above serves; {_codepart_} in the search page is where the run
    // puts each row's reference.
    QString siteTemplate() const
    {
        return QStringLiteral("<#url>x</#url><#searchpage>") +
               server.url(QStringLiteral("/search?q={_codepart_}")) +
               QStringLiteral(
                   "</#searchpage><#getstartline><ul></#getstartline>"
                   "<#getnextstartline><b></#getnextstartline><#getprice><b>{_price_}</b></#getprice>"
                   "<#cleancodepartonly>-</#cleancodepartonly>");
    }
    // Uses the same "q=" extraction as the handler and keeps duplicates, so a row asked again
    // after a refusal shows up once per request.
    QStringList requestedCodes() const
    {
        QStringList codes;
        for (const HttpRequestRecord& r : server.requests())
            codes << QString::fromLatin1(r.target.mid(r.target.indexOf("q=") + 2));
        return codes;
    }

    TestHttpServer server;
    std::atomic<int> delayMs{0};
};

// Short pauses, so refusals cost tests little; a Retry-After is still obeyed up to 2 s.
PacingRules FastPacing()
{
    // Starts from the default rules and shortens only these four values; other fields such as
    // refusalsToGiveUp keep their defaults unless a test sets them.
    PacingRules rules;
    rules.firstPause = std::chrono::milliseconds(50);
    rules.longestPause = std::chrono::milliseconds(200);
    rules.shortestRetryAfter = std::chrono::milliseconds(50);
    // A Retry-After above 2 s is cut to 2 s: the "86400" case further down expects a wait of at
    // least 1.9 s but under 5 s.
    rules.longestRetryAfter = std::chrono::milliseconds(2000);
    return rules;
}

// A table of 'rows' parts "P1".."Pn" without prices.
QString PartsTable(int rows)
{
    // With the default shop and factor 2, row i of this table is priced (i + 0.5) × 2 = 2i + 1;
    // P3, for example, gives 3,50 and then "n:7".
    QString table = QStringLiteral("manufacturer\treference\tprice\n");
    for (int i = 1; i <= rows; ++i)
        table += QStringLiteral("BOSCH\tP%1\t\n").arg(i);
    return table;
}

// Stops the run when the progress label reaches a row, as a Yes to the stop question would.
class StoppingWindow : public RecordingRunWindow
{
public:
    // The base call comes first so the label is recorded even on the call that sets stop.
    void setLabel(RunLabel label, const QString& text) override
    {
        RecordingRunWindow::setLabel(label, text);
        // Matches the whole progress text exactly, so stopAtRow 4 stops on "... :: 4" and not on
        // "... :: 14".
        if (label == RunLabel::Progress &&
            text == QStringLiteral("PROGRESS FOR ACTIVE FILE :: %1").arg(stopAtRow))
            stop = true;
    }
    // At -1 no progress label the run writes is expected to match, so the window never stops the
    // run by itself.
    int stopAtRow = -1;
};

// One run over the files of a folder, as the progress window drives it.
struct ExportRun
{
    TempDir dir;
    Shop shop;
    StoppingWindow window;
    // Declared before run, so it is set from the constructor's rules before run's initializer
    // reads it: members are initialised in declaration order, not in the order of the initializer
    // list.
    PacingRules pacing;
    // Sheets are opened through TextSheet::open, so the test files are tab-separated text whatever
    // their extension.
    PriceExportRun run{&TextSheet::open, std::chrono::milliseconds(5000), pacing};
    PriceExportRun::Inputs inputs;
    // Read through the lambda on every call, so a test may switch it after the fixture is built.
    bool onlyZero = true;
    // Shared with the run; LetsGoOfItsSessionWhenItsWorkersStop checks that the run holds no
    // reference once its workers stop.
    std::shared_ptr<InternetSession> session = std::make_shared<InternetSession>();
    fixtures::ScriptedDialogs dialogs;

    explicit ExportRun(const PacingRules& rules = FastPacing()) : pacing(rules)
    {
        inputs.folderText = dir.folder();
        inputs.site = ParseSiteTemplate(shop.siteTemplate());
        // A factor of 2 doubles every found price: a page price of 12,50 becomes the number 25 in
        // the copy.
        inputs.factorText = QStringLiteral("2");
        inputs.editOnlyZeroPrices = [this] { return onlyZero; };
        // The index and caption reappear in end messages: the caption in refusal and layout
        // messages, and 92 in the template check line.
        inputs.supplierIndex = 92;
        inputs.supplierCaption = QStringLiteral("DEMO SHOP 1 (LOCAL)");
    }
    // Members are destroyed after this body, in reverse declaration order.
    ~ExportRun()
    {
        // Requests abandoned by a stop end when the shop goes; their threads are then joined, so
        // none outlives the test.
        run.stopWorkers();
        // Stopping the shop ends any request a stop left running, which lets those workers finish.
        shop.server.stop();
        // Waits up to 20 s; a worker still left over fails the test instead of outliving it.
        EXPECT_TRUE(exporttest::NoAbandonedExportWorkersWithin(20000));
    }
    // ASSERT_TRUE in a void member only returns from this helper on failure; the test itself
    // continues.
    void write(const QString& name, const QString& tsv) { ASSERT_TRUE(dir.write(name, tsv.toUtf8())); }
    // Runs over 'files' (checked, in list order); the error that ended the run, empty when none.
    QString exec(const QStringList& files, const QString& threads = QStringLiteral("5"))
    {
        inputs.checkedFiles = files;
        // The thread count is given as typed text; ExportThreadCount's rules (5 for anything
        // unusable, at most 96) apply to it.
        run.prepareWorkerSlots(threads);
        QString error;
        // Only AppError is caught; a stop surfaces here as the message "StopExportData".
        try {
            run.run(window, session, inputs);
        } catch (const AppError& e) {
            error = e.message();
        }
        // Runs even when the run threw, so each exec leaves no worker running before the next step
        // of the test.
        run.stopWorkers();
        return error;
    }
    // A copy that was never written reads as an empty map, so contains() checks fail instead of
    // crashing.
    Cells copy(const QString& name) const { return ReadCopy(dir.path(name)); }
};

// Row 2 (P12, empty price) becomes 12,50 × 2 = 25 and row 3 ("0", P7) becomes 15. Row 4 is asked
// but gets no offer, so "0,00" stays text. Row 5 holds 4,5 and is never asked. Row 6's text counts
// as zero, so P9 gives 19.
TEST(PriceExportRun, PricesEveryZeroRowTimesTheFactorInTheChangedCopy)
{
    ExportRun t;
    const QString source = QStringLiteral("manufacturer\treference\tprice\tname\n"
                                          "BOSCH\tP12\t\tfilter\n"
                                          "BOSCH\tP7\t0\tbelt\n"
                                          "ATE\tNONE\t0,00\tpads\n"
                                          "ATE\tP3\t4,5\tdisc\n"
                                          "ATE\tP9\ton request\tdrum\n");
    t.write(QStringLiteral("brakes.csv"), source);
    EXPECT_EQ(t.exec({QStringLiteral("brakes.csv")}), QString());

    // The copy is named from the source's base name plus ".changed.xlsx", whatever the source's
    // own extension.
    const Cells copy = t.copy(QStringLiteral("brakes.changed.xlsx"));
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("n:25"));   // 12,50 x 2
    EXPECT_EQ(copy.value({3, 3}), QStringLiteral("n:15"));   // 7,50 x 2
    EXPECT_EQ(copy.value({4, 3}), QStringLiteral("t:0,00")); // no price found: kept
    EXPECT_EQ(copy.value({5, 3}), QStringLiteral("t:4,5"));  // a number: not priced
    EXPECT_EQ(copy.value({6, 3}), QStringLiteral("n:19"));   // text reads as 0
    EXPECT_EQ(copy.value({2, 4}), QStringLiteral("t:filter"));
    // 6 rows × 4 columns = 24 cells: every source cell is kept and the empty price of row 2 is
    // filled in.
    EXPECT_EQ(copy.size(), 24);
    EXPECT_EQ(t.shop.requestedCodes().size(), 4);
    EXPECT_FALSE(t.shop.requestedCodes().contains(QStringLiteral("P3")));
    // The source file is left byte for byte as it was; only the copy changes.
    EXPECT_EQ(t.dir.read(QStringLiteral("brakes.csv")), source.toUtf8());
    EXPECT_EQ(t.run.writtenCopies(), QStringList{t.dir.path(QStringLiteral("brakes.changed.xlsx"))});

    // The total label is written once with nothing after its prefix.
    EXPECT_EQ(t.window.texts(RunLabel::Total),
              QStringList{QStringLiteral("NUMBER OF REMAINING REQUESTS :: ")});
    // Each of these labels is first cleared to its bare prefix and then filled for the active
    // file.
    EXPECT_EQ(t.window.texts(RunLabel::ActiveItem),
              (QStringList{"ACTIVE FILE :: ", "ACTIVE FILE :: brakes.csv"}));
    EXPECT_EQ(t.window.texts(RunLabel::Count),
              (QStringList{"COUNT ROWS FOR ACTIVE FILE :: ", "COUNT ROWS FOR ACTIVE FILE :: 6"}));
    EXPECT_EQ(t.window.label(RunLabel::Progress), QStringLiteral("PROGRESS FOR ACTIVE FILE :: 6"));
    const QStringList status = t.window.texts(RunLabel::Status);
    ASSERT_GE(status.size(), 4);
    // Only the first four status texts are fixed here; later ones depend on how the workers'
    // answers interleave.
    EXPECT_EQ(status.mid(0, 4), (QStringList{"Exporting prices ...", "Wait, openning file [brakes.csv] ...",
                                             "Wait, file processing ...", "... for [BOSCH] [P12] !!!"}));
}

// Every asked row comes back with its outcome and status; refused and failed rows keep their cell.
TEST(PriceExportRun, EveryAskedRowCarriesItsOutcome)
{
    ExportRun t;
    // "R" is refused with a body that holds a price, and that price must not be used. "F" comes
    // with status 200 but a stray 0xFF byte in its page, and the test expects it to count as
    // Failed.
    t.shop.server.route("/search", [](const HttpRequestRecord& r) {
        const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
        if (code == "R")
            return HttpReply::withStatus(429, "Too Many Requests", "<ul><b>1,50</b></ul>");
        if (code == "F")
            return HttpReply::ok("<ul><b>1,50</b>\xFF</ul>");
        return HttpReply::ok(code.startsWith('P') ? "<ul><b>" + code.mid(1) + ",50</b></ul>"
                                                  : QByteArray("<ul>sold out</ul>"));
    });
    // Rows 2 to 7: P4 priced, R refused, NONE no offer, F failed, P5 without brand, P6 with price
    // 3 and never asked.
    t.write(QStringLiteral("a.csv"), QStringLiteral("manufacturer\treference\tprice\n"
                                                    "BOSCH\tP4\t\n"
                                                    "BOSCH\tR\t0\n"
                                                    "ATE\tNONE\t\n"
                                                    "ATE\tF\t\n"
                                                    "\tP5\t\n"
                                                    "ATE\tP6\t3\n"));
    t.write(QStringLiteral("b.csv"), QStringLiteral("manufacturer\treference\tprice\nATE\tP1\t\n"));
    EXPECT_EQ(t.exec({QStringLiteral("a.csv"), QStringLiteral("b.csv")}), QString());

    const Cells copy = t.copy(QStringLiteral("a.changed.xlsx"));
    // 4,50 × 2 = 9.
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("n:9"));
    EXPECT_EQ(copy.value({3, 3}), QStringLiteral("t:0")); // refused: the cell as it was
    EXPECT_FALSE(copy.contains({5, 3}));                  // failed: the cell as it was

    QMap<QPair<QString, int>, PriceExportRun::RowResult> byRow;
    for (const PriceExportRun::RowResult& r : t.run.rowResults())
        byRow.insert({r.file, r.row}, r);
    // Five asked rows of a.csv plus one of b.csv; rows come from both files, so they are keyed by
    // file and row.
    ASSERT_EQ(byRow.size(), 6); // row 7 holds a price and is not asked
    const auto check = [&](const char* file, int row, FetchOutcome outcome, int status, double price) {
        SCOPED_TRACE(QStringLiteral("%1 row %2").arg(QString::fromLatin1(file)).arg(row).toStdString());
        const PriceExportRun::RowResult r = byRow.value({QString::fromLatin1(file), row});
        EXPECT_EQ(r.fetch.outcome, outcome);
        EXPECT_EQ(r.fetch.httpStatus, status);
        // r.price is the page price before the factor: 4.5 here, while the copy holds 9.
        EXPECT_EQ(r.price, price);
    };
    check("a.csv", 2, FetchOutcome::Priced, 200, 4.5);
    check("a.csv", 3, FetchOutcome::Refused, 429, 0);
    check("a.csv", 4, FetchOutcome::NoOffer, 200, 0);
    check("a.csv", 5, FetchOutcome::Failed, 200, 0);
    // A row without a brand gets NoOffer with status 0, since no request was sent.
    check("a.csv", 6, FetchOutcome::NoOffer, 0, 0); // no brand: nothing asked
    check("b.csv", 2, FetchOutcome::Priced, 200, 1.5);
    EXPECT_EQ(byRow.value({QStringLiteral("a.csv"), 3}).brand, QStringLiteral("BOSCH"));
    EXPECT_EQ(byRow.value({QStringLiteral("a.csv"), 3}).partNumber, QStringLiteral("R"));

    // FetchCounts is in the order priced, no offer, refused, failed, as in the status texts. For
    // a.csv that is row 2; rows 4 and 6; row 3; and row 5.
    EXPECT_EQ(t.run.fileCounts(QStringLiteral("a.csv")), (FetchCounts{1, 2, 1, 1}));
    EXPECT_EQ(t.run.fileCounts(QStringLiteral("b.csv")), (FetchCounts{1, 0, 0, 0}));
    // The run's totals are the sum of both files' counts.
    EXPECT_EQ(t.run.counts(), (FetchCounts{2, 2, 1, 1}));
}

// The run hands the template's next start line to its workers: on a page that lists the number
// under two brands, each row gets its own brand's price.
TEST(PriceExportRun, EachBrandGetsThePriceOfItsOwnEntryOnAPageListingSeveral)
{
    ExportRun t;
    // One page lists X1 twice, under ATE with 3 and then under BOSCH with 4, whatever code is
    // asked.
    t.shop.server.route("/multi", HttpReply::ok("<i>X1</i><u>ATE</u><b>3</b><i>X1</i><u>BOSCH</u><b>4</b>"));
    // The start line is anchored on the part code and the next start line on the brand, so each
    // row picks the entry carrying its own brand.
    t.inputs.site = ParseSiteTemplate(
        QStringLiteral("<#searchpage>") + t.shop.server.url(QStringLiteral("/multi?q={_codepart_}")) +
        QStringLiteral("</#searchpage><#getstartline><i>{_codepart_}</i></#getstartline>"
                       "<#getnextstartline><u>{_brand_}</u></#getnextstartline>"
                       "<#getprice><b>{_price_}</b></#getprice>"));
    t.write(QStringLiteral("multi.csv"), QStringLiteral("manufacturer\treference\tprice\n"
                                                        "BOSCH\tX1\t\n"
                                                        "ATE\tX1\t\n"));
    EXPECT_EQ(t.exec({QStringLiteral("multi.csv")}), QString());
    const Cells copy = t.copy(QStringLiteral("multi.changed.xlsx"));
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("n:8")); // BOSCH 4 x 2
    EXPECT_EQ(copy.value({3, 3}), QStringLiteral("n:6")); // ATE 3 x 2
}

// With zero-only off, rows that already hold a price are asked too.
TEST(PriceExportRun, EveryRowIsPricedWhenZeroPricesOnlyIsOff)
{
    ExportRun t;
    t.onlyZero = false;
    t.write(QStringLiteral("p.csv"), QStringLiteral("manufacturer\treference\tprice\n"
                                                    "A\tP1\t9\n"
                                                    "A\tNONE\t8\n"
                                                    "A\tP2\t\n"));
    EXPECT_EQ(t.exec({QStringLiteral("p.csv")}), QString());
    const Cells copy = t.copy(QStringLiteral("p.changed.xlsx"));
    // P1's 9 becomes 1,50 × 2 = 3, and P2's empty cell becomes 5.
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("n:3"));
    // NONE gets no offer, so its 8 stays as text even though it was asked.
    EXPECT_EQ(copy.value({3, 3}), QStringLiteral("t:8"));
    EXPECT_EQ(copy.value({4, 3}), QStringLiteral("n:5"));
}

TEST(PriceExportRun, FindsTheHeaderWordsExactlyAndTheRightmostOne)
{
    // priceCell is where P1's price, 1,50 × 2 = 3, must land.
    struct Case
    {
        const char* name;
        QString header;
        QString row;
        QPair<int, int> priceCell;
        QString addedHeader; // the "price" header written into row 1, when one is added
    };
    QString wide;
    // 29 filler headers put manufacturer, reference and price in columns 30, 31 and 32, past
    // column Z.
    for (int c = 1; c <= 29; ++c)
        wide += QStringLiteral("x%1\t").arg(c);
    // 29 tabs leave the first 29 cells of the row empty, so "A" falls in column 30 under
    // manufacturer.
    QString wideRow = QString(29, QLatin1Char('\t'));
    // Headers match only as the exact word: "Price" and " price" are not the price column, so a
    // new "price" column is added as column 4. Where a header repeats, the rightmost column is
    // used: price in column 4, and manufacturer "A" in column 3 rather than "X".
    const QList<Case> cases = {
        {"no price header", "manufacturer\treference\tname", "A\tP1\tn", {2, 4}, "price"},
        {"Price in capitals", "manufacturer\treference\tPrice", "A\tP1\t7", {2, 4}, "price"},
        {"price with a leading blank", "manufacturer\treference\t price", "A\tP1\t7", {2, 4}, "price"},
        {"rightmost price", "price\tmanufacturer\treference\tprice", "3\tA\tP1\t", {2, 4}, ""},
        {"rightmost manufacturer", "manufacturer\treference\tmanufacturer\tprice", "X\tP1\tA\t", {2, 4}, ""},
        {"headers beyond Z", wide + "manufacturer\treference\tprice", wideRow + "A\tP1\t", {2, 32}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so each has its own folder, shop and request list.
        ExportRun t;
        t.write(QStringLiteral("h.csv"), c.header + QLatin1Char('\n') + c.row + QLatin1Char('\n'));
        EXPECT_EQ(t.exec({QStringLiteral("h.csv")}), QString());
        const Cells copy = t.copy(QStringLiteral("h.changed.xlsx"));
        EXPECT_EQ(copy.value(c.priceCell), QStringLiteral("n:3"));
        if (!c.addedHeader.isEmpty()) {
            EXPECT_EQ(copy.value({1, c.priceCell.second}), QStringLiteral("t:") + c.addedHeader);
        }
        // Every case asks for P1 exactly once.
        EXPECT_EQ(t.shop.requestedCodes(), QStringList{"P1"});
    }
}

TEST(PriceExportRun, RowsWithoutBrandOrNumberMakeNoRequest)
{
    ExportRun t;
    // Row 2 has no brand and row 3 no reference, so neither is asked and no price cell is written
    // for them.
    t.write(QStringLiteral("e.csv"), QStringLiteral("manufacturer\treference\tprice\n"
                                                    "\tP1\t\n"
                                                    "A\t\t\n"
                                                    "A\tP4\t\n"));
    EXPECT_EQ(t.exec({QStringLiteral("e.csv")}), QString());
    EXPECT_EQ(t.shop.requestedCodes(), QStringList{"P4"});
    const Cells copy = t.copy(QStringLiteral("e.changed.xlsx"));
    EXPECT_FALSE(copy.contains({2, 3}));
    EXPECT_FALSE(copy.contains({3, 3}));
    // Only P4 is asked: 4,50 × 2 = 9.
    EXPECT_EQ(copy.value({4, 3}), QStringLiteral("n:9"));
}

TEST(PriceExportRun, CreatesOnlyAsManyWorkersAsRowsHanded)
{
    ExportRun t;
    t.write(QStringLiteral("n.csv"), QStringLiteral("manufacturer\treference\tprice\nA\tP1\t\nA\tP2\t\n"));
    // Asking for 40 threads over two rows still prices both; row 3 (P2) gets 5.
    EXPECT_EQ(t.exec({QStringLiteral("n.csv")}, QStringLiteral("40")), QString());
    EXPECT_EQ(t.copy(QStringLiteral("n.changed.xlsx")).value({3, 3}), QStringLiteral("n:5"));

    // The same run object is started again by hand so workerCount can be read before stopWorkers
    // clears it.
    t.inputs.checkedFiles = {QStringLiteral("n.csv")};
    t.run.prepareWorkerSlots(QStringLiteral("40"));
    // Slots are reserved for the full typed count, 40, but workers are created only for the two
    // rows handed out.
    EXPECT_EQ(t.run.slotCount(), 40);
    t.run.run(t.window, t.session, t.inputs);
    EXPECT_EQ(t.run.workerCount(), 2);
    t.run.stopWorkers();
    // Text that is not a whole number of at least one (a letter, zero, a negative, a fraction,
    // nothing) falls back to 5 threads.
    for (const char* text : {"x", "0", "-3", "2.5", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ExportThreadCount(QString::fromLatin1(text)), 5);
    }
}

// A typed number beyond reason neither reserves memory for it nor opens that many connections.
TEST(PriceExportRun, TheNumberOfThreadsIsBounded)
{
    const struct
    {
        const char* text;
        int threads;
    } cases[] = {{"1", 1}, {"96", 96}, {"97", 96}, {"5000", 96}, {"2000000000", 96}, {"9000000000", 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExportThreadCount(QString::fromLatin1(c.text)), c.threads);
    }

    ExportRun t;
    QString table = QStringLiteral("manufacturer\treference\tprice\n");
    // 150 rows are more than 96, so the cap, not the row count, limits the workers below.
    for (int r = 0; r < 150; ++r)
        table += QStringLiteral("A\tP%1\t\n").arg(r);
    t.write(QStringLiteral("n.csv"), table);
    t.inputs.checkedFiles = {QStringLiteral("n.csv")};
    t.run.prepareWorkerSlots(QStringLiteral("2000000000"));
    // Even "2000000000" reserves only 96 slots.
    EXPECT_EQ(t.run.slotCount(), 96);
    t.run.run(t.window, t.session, t.inputs);
    EXPECT_EQ(t.run.workerCount(), 96);
    t.run.stopWorkers();
}

TEST(PriceExportRun, LetsGoOfItsSessionWhenItsWorkersStop)
{
    ExportRun t;
    t.write(QStringLiteral("n.csv"), QStringLiteral("manufacturer\treference\tprice\nA\tP1\t\n"));
    EXPECT_EQ(t.exec({QStringLiteral("n.csv")}), QString());
    // The session closes with the run: nothing but the caller holds it any more.
    EXPECT_EQ(t.session.use_count(), 1);
}

TEST(PriceExportRun, BatchesOfNRowsAllGetTheirPrices)
{
    ExportRun t;
    QString tsv = QStringLiteral("manufacturer\treference\tprice\n");
    // 23 rows over 4 threads is not a multiple of 4, so the last group is a partial one and must
    // be priced as well.
    for (int i = 1; i <= 23; ++i)
        tsv += QStringLiteral("A\tP%1\t\n").arg(i);
    t.write(QStringLiteral("b.csv"), tsv);
    EXPECT_EQ(t.exec({QStringLiteral("b.csv")}, QStringLiteral("4")), QString());
    const Cells copy = t.copy(QStringLiteral("b.changed.xlsx"));
    for (int i = 1; i <= 23; ++i) {
        SCOPED_TRACE(i);
        // Row i + 1 holds part Pi, priced (i + 0.5) × 2 = 2i + 1: P23 gives 47.
        EXPECT_EQ(copy.value({i + 1, 3}), QStringLiteral("n:%1").arg(2 * i + 1));
    }
    EXPECT_EQ(t.run.workerCount(), 0); // stopped
    EXPECT_TRUE(t.window.texts(RunLabel::Status).contains(QStringLiteral("Wait, processing of threads ...")));
}

// Only the last extension is dropped: "a.b.xlsx" becomes "a.b.changed.xlsx". "prices.xls" takes
// "prices.changed.xlsx", and an earlier run's copy of that name is overwritten. "prices.xlsx"
// would get the same name, which this run has already written, so it falls back to
// "prices.xlsx.changed.xlsx".
TEST(PriceExportRun, CopyNamesLoseOnlyTheLastExtensionAndNeverOverwriteThisRunsCopies)
{
    ExportRun t;
    const QString table = QStringLiteral("manufacturer\treference\tprice\nA\tP1\t\n");
    t.write(QStringLiteral("a.b.xlsx"), table);
    t.write(QStringLiteral("prices.xls"), table);
    t.write(QStringLiteral("prices.xlsx"), QStringLiteral("manufacturer\treference\tprice\nA\tP2\t\n"));
    t.write(QStringLiteral("prices.changed.xlsx"), table); // an earlier run's copy, checked too
    EXPECT_EQ(t.exec({"a.b.xlsx", "prices.changed.xlsx", "prices.xls", "prices.xlsx"}), QString());
    const QString f = t.dir.folder();
    EXPECT_EQ(t.run.writtenCopies(),
              (QStringList{f + "a.b.changed.xlsx", f + "prices.changed.changed.xlsx",
                           f + "prices.changed.xlsx", f + "prices.xlsx.changed.xlsx"}));
    // The copy from prices.xls (P1 → 3) replaced the older file of that name, which had been read
    // as an input earlier in the run.
    EXPECT_EQ(t.copy(QStringLiteral("prices.changed.xlsx")).value({2, 3}), QStringLiteral("n:3"));
    EXPECT_EQ(t.copy(QStringLiteral("prices.xlsx.changed.xlsx")).value({2, 3}), QStringLiteral("n:5"));
}

TEST(PriceExportRun, FilesThatCannotBeWorkedArePassedOverWithoutACopy)
{
    ExportRun t;
    // Each numbered file fails in its own way: a first line of "broken" makes TextSheet throw,
    // there is a header with no rows, there is no "reference" header, the file is empty, or the
    // name is a folder; missing.xlsx does not exist at all.
    t.write(QStringLiteral("1 broken.xlsx"), QStringLiteral("broken\n"));
    t.write(QStringLiteral("2 header only.xlsx"), QStringLiteral("manufacturer\treference\tprice\n"));
    t.write(QStringLiteral("3 no reference.xlsx"), QStringLiteral("manufacturer\tref\tprice\nA\tP1\t\n"));
    t.write(QStringLiteral("4 empty.xlsx"), QString());
    ASSERT_TRUE(QDir(t.dir.folder()).mkdir(QStringLiteral("5 folder.xlsx")));
    t.write(QStringLiteral("6 good.xlsx"), QStringLiteral("manufacturer\treference\tprice\nA\tP1\t\n"));
    // None of these ends the run: the error is empty and the good file after them is still priced.
    EXPECT_EQ(t.exec({"1 broken.xlsx", "2 header only.xlsx", "3 no reference.xlsx", "4 empty.xlsx",
                      "5 folder.xlsx", "missing.xlsx", "6 good.xlsx"}),
              QString());
    EXPECT_EQ(t.run.writtenCopies(), QStringList{t.dir.folder() + "6 good.changed.xlsx"});
    // Only one "*.changed.xlsx" file exists in the folder, so no copy was left behind for a
    // passed-over file.
    EXPECT_EQ(QDir(t.dir.folder()).entryList({QStringLiteral("*.changed.xlsx")}, QDir::Files).size(), 1);
    // Reports take the copy's name with "report.csv" in place of its last extension.
    EXPECT_EQ(t.run.writtenReports(), QStringList{t.dir.folder() + "6 good.changed.report.csv"});
    EXPECT_EQ(t.shop.requestedCodes(), QStringList{"P1"});
}

// Given by name (a job's "*" pattern over the program folder, say), the price history's files are
// passed over unopened: opening them would drop SQLite's locks on the history.
TEST(PriceExportRun, ThePriceHistorysFilesAreNeverOpened)
{
    ExportRun t;
    const QString table = QStringLiteral("manufacturer\treference\tprice\nA\tP1\t\n");
    for (const char* name : {"PriceHistory.sqlite", "PriceHistory.sqlite-wal", "PriceHistory.sqlite-shm"})
        t.write(QString::fromLatin1(name), table);
    // The history files hold a valid table, so only their names keep them from being opened; only
    // P2 from good.csv is asked.
    t.write(QStringLiteral("good.csv"), QStringLiteral("manufacturer\treference\tprice\nA\tP2\t\n"));
    EXPECT_EQ(
        t.exec({"PriceHistory.sqlite", "PriceHistory.sqlite-wal", "PriceHistory.sqlite-shm", "good.csv"}),
        QString());
    EXPECT_EQ(t.run.writtenCopies(), QStringList{t.dir.folder() + "good.changed.xlsx"});
    EXPECT_EQ(t.shop.requestedCodes(), QStringList{"P2"});
}

TEST(PriceExportRun, AStopAfterARowSavesWhatWasCollectedAsTheInterruptedCopy)
{
    ExportRun t;
    t.write(QStringLiteral("s.xlsx"),
            QStringLiteral("manufacturer\treference\tprice\tname\n"
                           "A\tP1\t\tone\nA\tP2\t\ttwo\nA\tP3\t\tthree\nA\tP4\t\tfour\n"));
    // Two threads give rows 2 and 3 as one group and rows 4 and 5 as the next. The window stops
    // the run when the progress label reaches row 4.
    t.window.stopAtRow = 4;
    // Row 4 is still being asked at the stop.
    t.shop.server.route("/search", [](const HttpRequestRecord& r) {
        const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
        HttpReply reply = HttpReply::ok("<ul><b>" + code.mid(1) + ",50</b></ul>");
        // P3 (row 4) is held for 2 s, so it is still in flight when the stop comes.
        reply.delayBeforeFirstByteMs = code == "P3" ? 2000 : 0;
        return reply;
    });
    // s.xlsx is listed twice, but the stop during the first pass ends the run, so the second entry
    // is never reached.
    EXPECT_EQ(t.exec({QStringLiteral("s.xlsx"), QStringLiteral("s.xlsx")}, QStringLiteral("2")),
              QStringLiteral("StopExportData"));
    // A stopped file is saved under ".interrupted" and never as ".changed".
    EXPECT_EQ(t.run.writtenCopies(), QStringList{t.dir.folder() + "s.interrupted.xlsx"});
    EXPECT_FALSE(t.dir.exists(QStringLiteral("s.changed.xlsx")));
    const Cells copy = t.copy(QStringLiteral("s.interrupted.xlsx"));
    // Rows 2 and 3 ended before the stop; row 4's request had not.
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("n:3"));
    EXPECT_EQ(copy.value({3, 3}), QStringLiteral("n:5"));
    EXPECT_FALSE(copy.contains({4, 3}));
    EXPECT_FALSE(copy.contains({5, 3}));
    EXPECT_EQ(copy.value({5, 4}), QStringLiteral("t:four"));
    // 4 header cells, plus 4 rows of manufacturer, reference and name, plus the two prices of rows
    // 2 and 3: 4 + 12 + 2 = 18.
    EXPECT_EQ(copy.size(), 4 + 4 * 3 + 2);
    EXPECT_EQ(t.window.label(RunLabel::Status), QStringLiteral("Wait, saving of already exported data ..."));
    // The rows collected so far are reported beside the interrupted copy.
    EXPECT_EQ(t.run.writtenReports(), QStringList{t.dir.folder() + "s.interrupted.report.csv"});
    // The report starts with a UTF-8 byte order mark, uses ";" and CRLF, and gives the page price
    // before the factor: P1 at 1.5, while the copy holds 3.
    EXPECT_EQ(t.dir.read(QStringLiteral("s.interrupted.report.csv")),
              QByteArray("\xEF\xBB\xBFrow;manufacturer;reference;outcome;tries;status;price;reason\r\n"
                         "2;A;P1;priced;1;200;1.5;\r\n"
                         "3;A;P2;priced;1;200;2.5;\r\n"));
}

// In the window a stop is no error: an information names what the run kept.
TEST(PriceExportRun, TheWindowsRunTellsWhatAStoppedRunKept)
{
    // This test goes through start, run(window) and finish, the path the progress window uses,
    // instead of exec.
    ExportRun t;
    t.write(QStringLiteral("a.csv"), PartsTable(1));
    t.write(QStringLiteral("s.xlsx"), PartsTable(3));
    t.inputs.checkedFiles = {QStringLiteral("a.csv"), QStringLiteral("s.xlsx")};
    t.window.stopAtRow = 3;
    // The threads lambda answers "1" and the inputs lambda returns the fixture's current inputs.
    t.run.setWindowInputs({[] { return QStringLiteral("1"); }, [&t] { return t.inputs; }, TransferLimits()});
    ASSERT_TRUE(t.run.start());
    EXPECT_NO_THROW(t.run.run(t.window));
    t.run.finish();
    // a.csv's one row finished, so its copy and report are listed as well as s.xlsx's interrupted
    // pair; the folder is given with native separators.
    const QString message = QStringLiteral("Export stopped. The prices exported so far are kept in %1:\n"
                                           "a.changed.xlsx\na.changed.report.csv\n"
                                           "s.interrupted.xlsx\ns.interrupted.report.csv")
                                .arg(QDir::toNativeSeparators(t.dir.folder()));
    EXPECT_EQ(t.dialogs.shown, QStringList{message});
    EXPECT_EQ(t.dialogs.icons, QList<Dialogs::Icon>{Dialogs::Icon::Information});
    EXPECT_TRUE(t.dir.exists(QStringLiteral("s.interrupted.xlsx")));

    // Stopped while the first file opens: nothing was saved, and it says so.
    ExportRun early;
    early.write(QStringLiteral("a.csv"), QStringLiteral("broken\n"));
    // stop is already set before the run starts, and a.csv cannot be opened anyway, so nothing is
    // saved.
    early.window.stop = true;
    early.inputs.checkedFiles = {QStringLiteral("a.csv")};
    early.run.setWindowInputs(
        {[] { return QStringLiteral("1"); }, [&early] { return early.inputs; }, TransferLimits()});
    ASSERT_TRUE(early.run.start());
    EXPECT_NO_THROW(early.run.run(early.window));
    EXPECT_EQ(early.dialogs.shown, QStringList{"Export stopped before any copy was saved."});
}

TEST(PriceExportRun, EscapeDuringTheBatchWaitIsAnsweredAtOnce)
{
    ExportRun t;
    // Every answer is held for 3 s, longer than the 2 s limit checked below.
    t.shop.delayMs = 3000;
    t.write(QStringLiteral("w.xlsx"), QStringLiteral("manufacturer\treference\tprice\nA\tP1\t\nA\tP2\t\n"));
    // Sets stop from the window's event handling as soon as the status shows the wait for workers.
    t.window.onEvents = [&] {
        if (t.window.label(RunLabel::Status) == QStringLiteral("Wait, processing of threads ..."))
            t.window.stop = true;
    };
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(t.exec({QStringLiteral("w.xlsx")}, QStringLiteral("1")), QStringLiteral("StopExportData"));
    // Under 2 s against a 3 s reply shows that neither the wait nor the stop held on until the
    // request finished.
    EXPECT_LT(timer.elapsed(), 2000); // neither the wait nor the stop waited for the slow request
    const Cells copy = t.copy(QStringLiteral("w.interrupted.xlsx"));
    EXPECT_FALSE(copy.contains({2, 3}));
    // The interrupted copy keeps row 2's reference but has no price, since P1 never came back.
    EXPECT_EQ(copy.value({2, 2}), QStringLiteral("t:P1"));
}

TEST(PriceExportRun, AFailedInterruptedSaveIsReportedOnlyForAStopAfterARow)
{
    struct Case
    {
        const char* name;
        bool duringWait;
        QString error;
    };
    // After a row the failed save of the interrupted copy is the error; during the wait the error
    // stays "StopExportData" and the failed save is not reported.
    for (const Case& c :
         {Case{"after a row", false, "Cannot write"}, Case{"during the wait", true, "StopExportData"}}) {
        SCOPED_TRACE(c.name);
        ExportRun t;
        t.write(QStringLiteral("f.xlsx"),
                QStringLiteral("manufacturer\treference\tprice\nA\tP1\t\nA\tP2\t\n"));
        // A folder in the way of the copy.
        ASSERT_TRUE(QDir(t.dir.folder()).mkdir(QStringLiteral("f.interrupted.xlsx")));
        if (c.duringWait) {
            // A 500 ms reply leaves time for the handler below to stop the run during the wait.
            t.shop.delayMs = 500;
            t.window.onEvents = [&] {
                if (t.window.label(RunLabel::Status) == QStringLiteral("Wait, processing of threads ..."))
                    t.window.stop = true;
            };
        } else {
            t.window.stopAtRow = 2;
        }
        EXPECT_TRUE(t.exec({QStringLiteral("f.xlsx")}, QStringLiteral("1")).startsWith(c.error));
        // Either way the run lists no written copy.
        EXPECT_TRUE(t.run.writtenCopies().isEmpty());
    }
}

// A copy that cannot be saved is found before the shop is asked, not after every row was fetched.
TEST(PriceExportRun, ACopyThatCannotBeSavedIsFoundBeforeAskingTheShop)
{
    struct Case
    {
        const char* name;
        QString file;
        QString inTheWay; // a folder made before the run
        QString error;
    };
    // The copy's name would be 248 + ".changed.xlsx" = 261 characters.
    const QString longName = QString(248, QLatin1Char('x')) + QStringLiteral(".csv");
    const Case cases[] = {
        {"a folder named like the copy", "w.csv", "w.changed.xlsx", "a folder of that name is in the way"},
        {"a copy's name too long for the folder", longName, QString(), "Cannot save the copy "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun t;
        t.write(c.file, PartsTable(3));
        if (!c.inTheWay.isEmpty())
            ASSERT_TRUE(QDir(t.dir.folder()).mkdir(c.inTheWay));
        // The file is passed over with its reason, unasked; the one after it is priced.
        t.write(QStringLiteral("z.csv"), QStringLiteral("manufacturer\treference\tprice\nA\tZ1\t\n"));
        // The run reports no error: the unsavable file is passed over before any of its rows are
        // asked.
        EXPECT_EQ(t.exec({c.file, QStringLiteral("z.csv")}), QString());
        ASSERT_EQ(t.run.passedOver().size(), 1);
        EXPECT_EQ(t.run.passedOver()[0].file, c.file);
        EXPECT_TRUE(t.run.passedOver()[0].reason.startsWith(QStringLiteral("Cannot save the copy ")))
            << Std(t.run.passedOver()[0].reason);
        EXPECT_TRUE(t.run.passedOver()[0].reason.contains(c.error)) << Std(t.run.passedOver()[0].reason);
        // Only z.csv's Z1 is requested, so none of the first file's P1..P3 reached the shop.
        EXPECT_EQ(t.shop.requestedCodes(), QStringList{"Z1"});
    }

    // A read-only folder; root writes into it all the same, so there it proves nothing.
    ExportRun t;
    t.write(QStringLiteral("r.csv"), PartsTable(3));
    // Owner read and execute only; the probe below shows whether files can still be created here.
    QFile::setPermissions(t.dir.folder(), QFile::ReadOwner | QFile::ExeOwner);
    QTemporaryFile writable(t.dir.path(QStringLiteral("probe-XXXXXX")));
    // Only when the probe fails is the folder really read-only, and only then are the expectations
    // checked.
    if (!writable.open()) {
        EXPECT_EQ(t.exec({QStringLiteral("r.csv")}), QString());
        ASSERT_EQ(t.run.passedOver().size(), 1);
        EXPECT_TRUE(t.run.passedOver()[0].reason.startsWith(QStringLiteral("Cannot save the copy ")));
        EXPECT_EQ(t.shop.server.requestCount(), 0);
    }
    writable.remove();
    // Owner write is given back so the folder can be written again after the test.
    QFile::setPermissions(t.dir.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(PriceExportRun, AShopThatNeverAnswersLeavesThePricesAsTheyWere)
{
    ExportRun t;
    HttpReply silent;
    silent.silent = true;
    // The silent reply never answers, so every request can only end through the session's stall
    // timeout.
    t.shop.server.route("/search", silent);
    TransferLimits limits;
    // Each request is given up after 1 s without data, so the run ends well within the 15 s
    // checked below.
    limits.stallTimeout = std::chrono::milliseconds(1000);
    t.session = std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), limits);
    t.write(QStringLiteral("q.xlsx"), QStringLiteral("manufacturer\treference\tprice\nA\tP1\t0\nA\tP2\t\n"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(t.exec({QStringLiteral("q.xlsx")}), QString());
    EXPECT_LT(timer.elapsed(), 15000);
    const Cells copy = t.copy(QStringLiteral("q.changed.xlsx"));
    // Both rows are left as they were: "0" stays text and the empty cell stays absent.
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("t:0"));
    EXPECT_FALSE(copy.contains({3, 3}));
}

TEST(PriceExportRun, PricesFromAnHttpsShop)
{
    ExportRun t;
    // A second shop over HTTPS; the fixture's plain HTTP shop is not used here.
    Shop https(TestHttpServer::Scheme::Https);
    t.inputs.site = ParseSiteTemplate(https.siteTemplate());
    TransferLimits limits;
    // The session trusts the test server's own CA, so the HTTPS request can succeed.
    limits.caFile = TestHttpServer::caCertificateFile();
    t.session = std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), limits);
    t.inputs.factorText = QStringLiteral("x"); // no number: 1
    t.write(QStringLiteral("h.xlsx"), QStringLiteral("manufacturer\treference\tprice\nA\tP8\t\n"));
    EXPECT_EQ(t.exec({QStringLiteral("h.xlsx")}), QString());
    // With factor 1, P8's 8,50 stays 8.5.
    EXPECT_EQ(t.copy(QStringLiteral("h.changed.xlsx")).value({2, 3}), QStringLiteral("n:8.5"));
    EXPECT_EQ(https.requestedCodes(), QStringList{"P8"});
}

} // namespace
} // namespace exporttest

namespace exporttest {
namespace {

// Every price of a shop that serves 20 pages a second and refuses beyond: the run slows down and
// asks the refused rows again, so none is left without its price.
TEST(PriceExportRun, AThrottlingShopIsPricedCompletelyWithEveryPriceRight)
{
    ExportRun t;
    // A shop that serves 20 pages a second and refuses requests beyond that.
    t.shop.server.setThrottle(20, "1");
    t.write(QStringLiteral("t.csv"), PartsTable(60));
    EXPECT_EQ(t.exec({QStringLiteral("t.csv")}), QString());
    const Cells copy = t.copy(QStringLiteral("t.changed.xlsx"));
    for (int i = 1; i <= 60; ++i)
        EXPECT_EQ(copy.value({i + 1, 3}), QStringLiteral("n:%1").arg((i + 0.5) * 2)) << "row " << i + 1;
    EXPECT_EQ(t.run.counts(), (FetchCounts{60, 0, 0, 0}));
    // Without a single refusal the retry checks below would pass for no reason.
    EXPECT_GT(t.shop.server.refusalCount(), 0) << "the shop never throttled: the test proves nothing";
    int retried = 0;
    for (const PriceExportRun::RowResult& r : t.run.rowResults())
        retried += r.fetch.tries > 1 ? 1 : 0;
    EXPECT_GT(retried, 0);
    // Refusals that are later priced raise no end message.
    EXPECT_TRUE(t.dialogs.shown.isEmpty()) << Std(t.dialogs.shown.join('|'));
    EXPECT_EQ(t.window.label(RunLabel::Status),
              QStringLiteral("Prices done :: 60 priced, 0 no offer, 0 refused, 0 failed"));
}

// Far more threads than a slow shop serves: the rate falls fast enough that no row runs out of tries.
TEST(PriceExportRun, ASlowShopAskedByManyThreadsIsPricedCompletely)
{
    // Default pacing, not FastPacing, so the run's real pauses are what must keep pace with the
    // shop.
    ExportRun t{PacingRules()};
    // 4 pages a second, a burst of as many; every answer, a refusal too, takes 20 to 200 ms.
    std::mutex mutex;
    double tokens = 4;
    auto refilled = std::chrono::steady_clock::now();
    int answers = 0;
    std::atomic<int> refusals{0};
    t.shop.server.route("/search", [&](const HttpRequestRecord& r) {
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        // Refills 4 tokens a second up to a burst of 4: after 0.5 s idle, 2 tokens are added.
        tokens = std::min(4.0, tokens + std::chrono::duration<double>(now - refilled).count() * 4);
        refilled = now;
        // Spreads reply delays over 20..200 ms: answer 1 waits 93 ms, answer 2 166 ms, answer 3 20
        // + 219 % 181 = 58 ms.
        const int delay = 20 + (++answers * 73) % 181;
        HttpReply reply;
        if (tokens >= 1) {
            tokens -= 1;
            const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
            reply = HttpReply::ok("<ul><b>" + code.mid(1) + ",50</b></ul>");
        } else {
            ++refusals;
            reply = HttpReply::withStatus(429, "Too Many Requests", "slow down");
            // Every refusal asks for one second before the next try.
            reply.headers << qMakePair(QByteArray("Retry-After"), QByteArray("1"));
        }
        reply.delayBeforeFirstByteMs = delay;
        return reply;
    });
    t.write(QStringLiteral("t.csv"), PartsTable(60));
    // 20 threads against 4 pages a second; the run must still price all 60 rows, leaving no row
    // refused or failed.
    EXPECT_EQ(t.exec({QStringLiteral("t.csv")}, QStringLiteral("20")), QString());
    EXPECT_EQ(t.run.counts(), (FetchCounts{60, 0, 0, 0}));
    EXPECT_GT(refusals, 0) << "the shop never throttled: the test proves nothing";
}

// A refusal's Retry-After, as seconds or as a date, is waited out before the row is asked again.
TEST(PriceExportRun, TheRefusedRowIsAskedAgainAfterTheShopsRetryAfter)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray retryAfter;
        double shortestWait; // seconds
    };
    for (const Case& c :
         {Case{"seconds", 429, "1", 0.9}, Case{"HTTP date", 503, "date", 0.9},
          Case{"none: the first pause", 503, {}, 0.04}, Case{"huge: clamped", 429, "86400", 1.9}}) {
        SCOPED_TRACE(c.name);
        ExportRun t;
        // Two seconds ahead, given to the second: at least one second from now.
        const QByteArray retryAfter = c.retryAfter != "date"
                                          ? c.retryAfter
                                          : QLocale::c()
                                                    .toString(QDateTime::currentDateTimeUtc().addSecs(2),
                                                              QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                                                    .toLatin1() +
                                                " GMT";
        // The row is expected to be refused once and then priced, with exactly two tries.
        t.shop.server.setRefusal(c.status, retryAfter, 1);
        t.write(QStringLiteral("r.csv"), PartsTable(1));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(t.exec({QStringLiteral("r.csv")}), QString());
        EXPECT_GE(timer.elapsed() / 1000.0, c.shortestWait);
        // Under 5 s holds in every case, the clamped one included.
        EXPECT_LT(timer.elapsed(), 5000);
        ASSERT_EQ(t.run.rowResults().size(), 1u);
        EXPECT_EQ(t.run.rowResults()[0].fetch.outcome, FetchOutcome::Priced);
        EXPECT_EQ(t.run.rowResults()[0].fetch.tries, 2);
        // P1 gives 1,50 × 2 = 3 after the second try.
        EXPECT_EQ(t.copy(QStringLiteral("r.changed.xlsx")).value({2, 3}), QStringLiteral("n:3"));
    }
}

// A shop that refuses everything: every row refused after all its tries, the cells as they were,
// the report beside the copy and one message naming the shop, the counts and the report.
TEST(PriceExportRun, AShopRefusingEverythingLeavesTheCellsAndSaysSoOnce)
{
    ExportRun t;
    // "0" gives no wait, so each refused row is asked again at once.
    t.shop.server.setRefusal(403, "0");
    t.inputs.reportSeparator = QStringLiteral(",");
    // TextSheet keeps the quotes, so the brand of row 3 is "A, B" with its quote marks.
    t.write(QStringLiteral("a.csv"), QStringLiteral("manufacturer\treference\tprice\n"
                                                    "BOSCH\tP1\t0\n"
                                                    "\"A, B\"\tP2\t\n"));
    t.write(QStringLiteral("b.csv"), PartsTable(1));
    // One thread: no refusal of a request sent at an older rate, which would use up no try.
    EXPECT_EQ(t.exec({QStringLiteral("a.csv"), QStringLiteral("b.csv")}, QStringLiteral("1")), QString());

    const Cells copy = t.copy(QStringLiteral("a.changed.xlsx"));
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("t:0"));
    EXPECT_FALSE(copy.contains({3, 3}));
    EXPECT_EQ(t.run.counts(), (FetchCounts{0, 0, 3, 0}));
    // 3 rows (two in a.csv, one in b.csv) × 3 tries = 9 requests.
    EXPECT_EQ(t.shop.server.requestCount(), 9) << "three tries per row";

    const QString report = t.dir.path(QStringLiteral("a.changed.report.csv"));
    EXPECT_EQ(t.run.writtenReports(),
              (QStringList{report, t.dir.path(QStringLiteral("b.changed.report.csv"))}));
    // The brand's own quotes are doubled and the whole field is quoted because it holds the ","
    // separator; the status is filled in and the price left empty.
    EXPECT_EQ(t.dir.read(QStringLiteral("a.changed.report.csv")),
              QByteArray("\xEF\xBB\xBFrow,manufacturer,reference,outcome,tries,status,price,reason\r\n"
                         "2,BOSCH,P1,refused,3,403,,\r\n"
                         "3,\"\"\"A, B\"\"\",P2,refused,3,403,,\r\n"));

    // Three refused rows in two files still give exactly one message.
    ASSERT_EQ(t.dialogs.shown.size(), 1) << Std(t.dialogs.shown.join('|'));
    const QString message = t.dialogs.shown.first();
    EXPECT_TRUE(message.startsWith(QStringLiteral(
        "DEMO SHOP 1 (LOCAL) refused 3 rows, even after asking again; those rows keep the price they had.")))
        << Std(message);
    EXPECT_TRUE(message.contains(QStringLiteral("a.changed.report.csv, b.changed.report.csv")))
        << Std(message);
    EXPECT_EQ(t.run.endMessages(), t.dialogs.shown);
    EXPECT_EQ(t.window.label(RunLabel::Status),
              QStringLiteral("Prices done :: 0 priced, 0 no offer, 3 refused, 0 failed"));
    // The per-file status counts only a.csv's 2 rows, while the final status counts all 3.
    EXPECT_TRUE(
        t.window.texts(RunLabel::Status)
            .contains(QStringLiteral("Prices of [a.csv] :: 0 priced, 0 no offer, 2 refused, 0 failed")));
}

// A shop that refuses on and on is given up: the rows after it are refused without asking, with
// the reason in the report, the counts and the message; meanwhile the status tells the wait.
TEST(PriceExportRun, AShopRefusingOnAndOnIsGivenUpAndTheRestIsNotAsked)
{
    PacingRules rules = FastPacing();
    // Two refusals in a row make the run give up on the shop.
    rules.refusalsToGiveUp = 2;
    ExportRun t(rules);
    t.shop.server.setRefusal(429, "1");
    t.write(QStringLiteral("g.csv"), PartsTable(5));
    EXPECT_EQ(t.exec({QStringLiteral("g.csv")}, QStringLiteral("1")), QString());

    // With one thread, P1 is refused twice and no later row reaches the shop.
    EXPECT_EQ(t.shop.server.requestCount(), 2) << "the first row twice, then no more";
    FetchCounts expected{0, 0, 5, 0};
    // All five rows count as refused, 4 of them marked as not asked.
    expected.notAsked = 4;
    EXPECT_EQ(t.run.counts(), expected);
    // Rows not asked show 0 tries, no status and the give-up reason.
    EXPECT_EQ(t.dir.read(QStringLiteral("g.changed.report.csv")),
              QByteArray("\xEF\xBB\xBFrow;manufacturer;reference;outcome;tries;status;price;reason\r\n"
                         "2;BOSCH;P1;refused;2;429;;\r\n"
                         "3;BOSCH;P2;refused;0;;;not asked: the shop refused 2 requests in a row\r\n"
                         "4;BOSCH;P3;refused;0;;;not asked: the shop refused 2 requests in a row\r\n"
                         "5;BOSCH;P4;refused;0;;;not asked: the shop refused 2 requests in a row\r\n"
                         "6;BOSCH;P5;refused;0;;;not asked: the shop refused 2 requests in a row\r\n"));
    EXPECT_EQ(t.window.label(RunLabel::Status),
              QStringLiteral("Prices done :: 0 priced, 0 no offer, 5 refused (4 not asked), 0 failed"));
    ASSERT_EQ(t.dialogs.shown.size(), 1) << Std(t.dialogs.shown.join('|'));
    EXPECT_TRUE(t.dialogs.shown[0].contains(
        QStringLiteral("\n4 of the refused rows were not asked: the shop refused 2 requests in a row.")))
        << Std(t.dialogs.shown[0]);
    // The Retry-After of "1" is shown as the wait "0:01".
    EXPECT_TRUE(t.window.texts(RunLabel::Status)
                    .contains(QStringLiteral("DEMO SHOP 1 (LOCAL) refused; asking again in 0:01")))
        << Std(t.window.texts(RunLabel::Status).join('|'));
}

// A shop that answers every row with a page lacking the part's entry has most likely changed its
// page layout: said once per run, with the template check to run; never for shorter files.
TEST(PriceExportRun, APageLayoutChangeIsToldOnceWithTheTemplateCheck)
{
    ExportRun t;
    // Every page answers without any part entry.
    t.shop.server.route("/search", HttpReply::ok("<div>new layout</div>"));
    // a.csv has 20 rows, b.csv 25 and short.csv 19; only the first two are named in the message.
    t.write(QStringLiteral("a.csv"), PartsTable(20));
    t.write(QStringLiteral("b.csv"), PartsTable(25));
    t.write(QStringLiteral("short.csv"), PartsTable(19));
    EXPECT_EQ(t.exec({QStringLiteral("a.csv"), QStringLiteral("short.csv"), QStringLiteral("b.csv")}),
              QString());
    ASSERT_EQ(t.dialogs.shown.size(), 1) << Std(t.dialogs.shown.join('|'));
    // The message names the files in run order and ends with a check line built from supplier 92
    // and the first row's BOSCH P1.
    EXPECT_EQ(
        t.dialogs.shown.first(),
        QStringLiteral("No price was found in a.csv, b.csv although DEMO SHOP 1 (LOCAL) answered for "
                       "nearly every row: the shop's page layout may have changed. Check the supplier's "
                       "template with:\ncorvinel-sitecheck 92 BOSCH P1"));

    // A run over the 19-row file alone shows no message, so short.csv is not named just because it
    // ran after another file.
    ExportRun shortOnly;
    shortOnly.shop.server.route("/search", HttpReply::ok("<div>new layout</div>"));
    shortOnly.write(QStringLiteral("short.csv"), PartsTable(19));
    EXPECT_EQ(shortOnly.exec({QStringLiteral("short.csv")}), QString());
    EXPECT_TRUE(shortOnly.dialogs.shown.isEmpty());
}

// Escape while every worker waits out a long pause: the run ends at once, and so do the workers.
TEST(PriceExportRun, EscapeDuringALongPauseEndsTheRunAtOnce)
{
    ExportRun t;
    // A 120 s Retry-After: without an answer to the stop, the workers would wait far past the
    // limits checked below.
    t.shop.server.setRefusal(429, "120");
    t.write(QStringLiteral("p.csv"), PartsTable(3));
    QElapsedTimer sinceStop;
    t.window.onEvents = [&] {
        // Once each of the 3 rows has been refused, the stop is set once and the clock starts.
        if (!t.window.stop && t.shop.server.refusalCount() >= 3) {
            t.window.stop = true;
            sinceStop.start();
        }
    };
    EXPECT_EQ(t.exec({QStringLiteral("p.csv")}), QStringLiteral("StopExportData"));
    ASSERT_TRUE(sinceStop.isValid());
    // The run returns within 500 ms of the stop.
    EXPECT_LT(sinceStop.elapsed(), 500);
    QElapsedTimer ending;
    ending.start();
    // Polls every 5 ms for up to 5 s, and then requires that the workers were gone within 500 ms.
    while (AbandonedPriceWorkers() > 0 && ending.elapsed() < 5000)
        QThread::msleep(5);
    EXPECT_EQ(AbandonedPriceWorkers(), 0);
    EXPECT_LT(ending.elapsed(), 500) << "a worker waited out the pause after the stop";
    // After the 3 refusals nothing is sent again, not even when the pause ends.
    EXPECT_EQ(t.shop.server.requestCount(), 3) << "nothing was asked again after the stop";
}

// The shop's own limit holds: never more requests at once than it allows, measured at the shop.
TEST(PriceExportRun, TheShopsConnectionLimitHoldsAtTheShop)
{
    ExportRun t;
    t.shop.server.setSlow(30);
    // The test expects a first field of 2 to keep the shop at two requests at once, whatever the 8
    // threads.
    t.inputs.shopLimits = {2, std::chrono::milliseconds(0)};
    t.write(QStringLiteral("l.csv"), PartsTable(16));
    EXPECT_EQ(t.exec({QStringLiteral("l.csv")}, QStringLiteral("8")), QString());
    // The limit slows the run but still prices all 16 rows.
    EXPECT_EQ(t.run.counts().priced, 16);
    EXPECT_EQ(t.shop.server.mostConcurrentRequests(), 2);

    ExportRun unlimited;
    unlimited.shop.server.setSlow(30);
    unlimited.write(QStringLiteral("l.csv"), PartsTable(16));
    EXPECT_EQ(unlimited.exec({QStringLiteral("l.csv")}, QStringLiteral("8")), QString());
    // Without the limit the same run must exceed two at once; otherwise the 2 measured above would
    // not show the limit working.
    EXPECT_GT(unlimited.shop.server.mostConcurrentRequests(), 2) << "the limit above proves nothing";
}

} // namespace
} // namespace exporttest
