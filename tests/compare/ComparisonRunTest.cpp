/*
 * Runs whole supplier comparisons against local HTTP and HTTPS test servers and checks what a fake
 * comparison window ends up holding: grid rows, ticks, the wait window and any dialog. Each test
 * installs site templates by supplier index through a SiteRows scope, ticks suppliers on a
 * FakeComparisonWindow, and calls RunComparison or CompareChosenItem with the short limits of
 * FastSettings. Server handlers, a Meeting that holds requests until all have arrived, and thread
 * counts read from /proc show that suppliers are asked together and that every worker thread ends
 * with its run, even a run that throws part way.
 */
#include "CompareTestSupport.h"

#include "compare/CompareSupplierList.h"
#include "harvest/SiteTable.h"
#include "platform/Error.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/harvest/SiteRowsScope.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace comparetest;
using fixtures::HttpReply;
using fixtures::TestHttpServer;

namespace {

// Text of the chosen item, written to the name column of every answered row; Brand and Code are
// its parts, which RunComparison receives separately and the grid echoes in its brand and
// reference columns.
const QString Item = QStringLiteral("[BOSCH] >0 986 424 815< - Brake pad");
const QString Brand = QStringLiteral("BOSCH");
const QString Code = QStringLiteral("0 986 424 815");

// Captions SHOP-0 [FR] up to SHOP-(count-1) [FR]; their count is the number of suppliers the
// window offers, and each row's supplier column shows the caption at its index.
QStringList Captions(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("SHOP-%1 [FR]").arg(i);
    return out;
}

// Template for one supplier whose search URL is the given path on the server: the brand follows
// <div>, the price is read from <b>{_price_}</b>, and the two optional start fields are unset.
QString SimpleRow(const TestHttpServer& server, const QString& path)
{
    return MakeSiteTemplate({server.baseUrl(), server.url(path), QStringLiteral("<div>{_brand_}"),
                             std::nullopt, std::nullopt, QStringLiteral("<b>{_price_}</b>")});
}
// The leading <b>1</b> comes before the brand; rows built from this page expect 12.5, so the price
// taken is the one that follows BOSCH.
const QByteArray SimplePage = "<b>1</b><div>BOSCH <b>12.50</b></div>";

// Short limits used by every run here: the whole comparison gets 1.5 s while the connect and
// transfer timeouts are longer, so a slow shop is ended by the deadline; the test servers' CA file
// lets HTTPS shops be accepted, and the factor text multiplies each price.
ComparisonSettings FastSettings(const QString& factor = QStringLiteral("1"))
{
    ComparisonSettings s;
    s.factorText = factor;
    s.deadline = std::chrono::milliseconds(1500);
    s.limits.caFile = TestHttpServer::caCertificateFile();
    s.limits.connectTimeout = std::chrono::milliseconds(5000);
    s.limits.transferTimeout = std::chrono::milliseconds(10000);
    return s;
}

// Holds every request until 'expected' requests arrived, so a run that asks its suppliers one
// after another shows up as handlers that gave up waiting.
class Meeting
{
public:
    explicit Meeting(int expected) : m_expected(expected) {}
    // Counts this arrival, wakes those already waiting and waits up to 10 s for the rest; only a
    // handler that saw all 'expected' arrivals adds to m_metAll, so it reaches 'expected' only if
    // every request was in flight at once.
    void arrive()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_all.notify_all();
        if (m_all.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrived >= m_expected; }))
            ++m_metAll;
    }
    int metAll() const
    {
        const std::lock_guard lock(m_mutex);
        return m_metAll;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_all;
    int m_expected;
    int m_arrived = 0;
    int m_metAll = 0;
};

// Threads of this process now. A joined thread may stay listed for a moment, so a count that
// should drop back to 'expected' is given a little while to do so.
int ThreadCount(int expected = -1)
{
    // Each entry under /proc/self/task is one thread of this process.
    const auto count = [] {
        return static_cast<int>(
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    };
    // With the default expected of -1 nothing waits; otherwise the count is polled up to 100
    // times, 20 ms apart (about 2 s), until it is no more than expected, and the count at that
    // point is returned.
    for (int i = 0; i < 100 && count() > expected && expected >= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return count();
}

// One grid row in column order: price, supplier caption, brand, reference, name.
QStringList Row(const QString& price, const QString& supplier, const QString& name,
                const QString& code = Code)
{
    return {price, supplier, Brand, code, name};
}

} // namespace

TEST(ComparisonRun, AsksEveryTickedSupplierAtOnceAndFillsTheGridInListOrder)
{
    // All four handlers block in arrive until the fourth request comes; had the run asked one shop
    // after another, the first handler would wait alone and give up, leaving metAll below 4.
    Meeting meeting(4);
    // The expected 25 is the BOSCH price 12.50 times the factor 2; taking the FEBI entry's 99.00
    // would give 198.
    TestHttpServer familyOne;
    familyOne.route("*", [&](const fixtures::HttpRequestRecord&) {
        meeting.arrive();
        // A decoy entry of another brand before the wanted one.
        return HttpReply::ok("<span itemprop=\"brand\">FEBI</span> - </span>R\xc3\xa9"
                             "f. 0 986 424 815</a>"
                             "<meta itemprop=\"price\" content=\"99.00\" />"
                             "<span itemprop=\"brand\">BOSCH</span> - </span>R\xc3\xa9"
                             "f. 0 986 424 815</a>"
                             "<span>stock</span><meta itemprop=\"price\" content=\"12.50\" />");
    });
    TestHttpServer slow;
    slow.route("*", [&](const fixtures::HttpRequestRecord&) {
        meeting.arrive();
        HttpReply reply = HttpReply::ok("<div>BOSCH <b>3.00</b></div>........................");
        // The body comes in 16-byte chunks 2.5 s apart, so the price cannot be read before the 1.5
        // s deadline, and this row expects kLargeIntervalErrorText with price 0.
        reply.chunkBytes = 16;
        reply.delayBetweenChunksMs = 2500;
        return reply;
    });
    TestHttpServer nextStartLine;
    nextStartLine.route("*", [&](const fixtures::HttpRequestRecord&) {
        meeting.arrive();
        // The first article number differs from the code and carries 5.00; the expected 14.5 is
        // the second entry's 7,25, read with a comma decimal, times 2, so the price after the
        // matching article line is the one taken.
        return HttpReply::ok("<a>BOSCH</a><span class=\"article_number\">Art. 1 111</span>"
                             "<meta itemprop=\"price\" content=\"5.00\" />"
                             "<span class=\"article_number\">Art. 0 986 424 815</span>"
                             "<meta itemprop=\"price\" content=\"7,25\" />");
    });
    TestHttpServer secure(TestHttpServer::Scheme::Https);
    secure.route("*", [&](const fixtures::HttpRequestRecord&) {
        meeting.arrive();
        // 20 times the factor 2 gives the expected 40.
        return HttpReply::ok("<div class=\"item\">BOSCH <b>20</b></div>");
    });

    // Templates keyed by supplier index; only these four of the 24 suppliers have one, and they
    // are the four ticked below.
    const sitetest::SiteRows rows({
        {3,
         MakeSiteTemplate({familyOne.baseUrl(), familyOne.url("/fr/search_s_refoem_{_codepart_}.html"),
                           QString::fromUtf8("<span itemprop=\"brand\">{_brand_}</span> - </span>R\xc3\xa9"
                                             "f. "
                                             "{_codepart_}</a>"),
                           std::nullopt, std::nullopt, "<meta itemprop=\"price\" content=\"{_price_}\" />"})},
        {6, SimpleRow(slow, "/slow")},
        {12, MakeSiteTemplate({nextStartLine.baseUrl(),
                               nextStartLine.url("/search?keyword={_cleancodepart_}"), ">{_brand_}",
                               QStringLiteral("<span class=\"article_number\">Art. {_codepart_}</span>"),
                               QString(), "<meta itemprop=\"price\" content=\"{_price_}\" />"})},
        {20,
         MakeSiteTemplate({secure.baseUrl(), secure.url("/p?q={_codepart_}"), "<div class=\"item\">{_brand_}",
                           std::nullopt, std::nullopt, "<b>{_price_}</b>"})},
    });

    ScriptedDialogs dialogs;
    FakeComparisonWindow window(Captions(24));
    for (const int i : {3, 6, 12, 20})
        window.ticks[i] = true;
    ComparisonSettings settings = FastSettings(QStringLiteral("2"));
    // Supplier 5 is the fallback for when nothing is ticked; with four ticks it is neither asked
    // nor ticked.
    settings.mainSupplier = 5;

    EXPECT_TRUE(RunComparison(Brand, Code, Item, window, settings));

    EXPECT_EQ(meeting.metAll(), 4) << "the suppliers were not all asked at the same time";
    // Rows follow list order 3, 6, 12, 20 whatever order the answers came in, and the slow shop
    // keeps its place with its error; QStringList(5) is the empty row kept at the end of the grid.
    const QList<QStringList> expected{
        FakeComparisonWindow::header(),
        Row("25", "SHOP-3 [FR]", Item),
        Row("0", "SHOP-6 [FR]", kLargeIntervalErrorText),
        Row("14.5", "SHOP-12 [FR]", Item),
        Row("40", "SHOP-20 [FR]", Item),
        QStringList(5),
    };
    EXPECT_EQ(window.grid, expected);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The wait window opened and closed once, and the main window is enabled again afterwards.
    EXPECT_EQ(window.waitShown, 1);
    EXPECT_EQ(window.waitClosed, 1);
    EXPECT_TRUE(window.mainEnabled);
    EXPECT_FALSE(window.ticks[5]) << "the main supplier is only the fallback";

    ASSERT_EQ(familyOne.requestCount(), 1);
    // {_codepart_} keeps the spaces of the code, sent as %20, while {_cleancodepart_} in the next
    // shop's URL drops them.
    EXPECT_EQ(familyOne.requests().at(0).target, QByteArray("/fr/search_s_refoem_0%20986%20424%20815.html"));
    ASSERT_EQ(nextStartLine.requestCount(), 1);
    EXPECT_EQ(nextStartLine.requests().at(0).target, QByteArray("/search?keyword=0986424815"));
    EXPECT_EQ(secure.requestCount(), 1);
}

// A shop that refuses or sends no page shows why in its name column, never a bare "no offer"; the
// report carries every shop's outcome in list order.
TEST(ComparisonRun, RefusedAndFailedShopsShowTheReasonAndTheReportCarriesEveryOutcome)
{
    TestHttpServer shop;
    shop.route("/ok", HttpReply::ok(SimplePage));
    shop.route("/none", HttpReply::ok("<div>FEBI <b>1</b></div>"));
    // /busy and /gone refuse with 429 and 503; the page sent with the 429 would have priced the
    // row, so the refusal alone decides it.
    shop.route("/busy", HttpReply::withStatus(429, "Too Many Requests", SimplePage));
    TestHttpServer secure(TestHttpServer::Scheme::Https);
    secure.route("/gone", HttpReply::withStatus(503, "Service Unavailable", ""));
    TestHttpServer closed;
    // Stopped before the run, so supplier 5's request gets no connection and its row expects
    // kConnectionErrorText.
    closed.stop();
    const sitetest::SiteRows rows({
        {0, SimpleRow(shop, "/ok")},
        {1, SimpleRow(shop, "/none")},
        {2, SimpleRow(shop, "/busy")},
        {3, SimpleRow(secure, "/gone")},
        {4, MakeSiteTemplate({secure.baseUrl(), QStringLiteral("https://127.0.0.1:1/x"),
                              QStringLiteral("<div>{_brand_}"), std::nullopt, std::nullopt,
                              QStringLiteral("<b>{_price_}</b>")})},
        {5, SimpleRow(closed, "/x")},
    });
    ScriptedDialogs dialogs;
    FakeComparisonWindow window(Captions(6));
    for (int i = 0; i < 6; ++i)
        window.ticks[i] = true;
    ComparisonReport report;
    ComparisonSettings settings = FastSettings();
    // A 50 ms first pause lets each refused shop be tried 3 times, as its expected text says,
    // within the 1.5 s deadline.
    settings.pacing.firstPause = std::chrono::milliseconds(50);
    EXPECT_TRUE(RunComparison(Brand, Code, Item, window, settings, &report));

    const QList<QStringList> expected{
        FakeComparisonWindow::header(),
        Row("12.5", "SHOP-0 [FR]", Item),
        Row("0", "SHOP-1 [FR]", Item),
        Row("0", "SHOP-2 [FR]", "[GetPriceError] Refused by the shop (429), tried 3 times"),
        Row("0", "SHOP-3 [FR]", "[GetPriceError] Refused by the shop (503), tried 3 times"),
        Row("0", "SHOP-4 [FR]", "[GetPriceError] No page from the shop, tried once"),
        Row("0", "SHOP-5 [FR]", kConnectionErrorText),
        QStringList(5),
    };
    EXPECT_EQ(window.grid, expected);

    EXPECT_EQ(report.brand, Brand);
    EXPECT_EQ(report.partNumber, Code);
    ASSERT_EQ(report.shops.size(), 6u);
    // Outcomes and statuses by supplier index: a refusal keeps the shop's status, while both
    // failures report 0.
    const FetchOutcome outcomes[] = {FetchOutcome::Priced,  FetchOutcome::NoOffer, FetchOutcome::Refused,
                                     FetchOutcome::Refused, FetchOutcome::Failed,  FetchOutcome::Failed};
    const int statuses[] = {200, 200, 429, 503, 0, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(report.shops[size_t(i)].supplierIndex, i);
        EXPECT_EQ(report.shops[size_t(i)].supplier, QStringLiteral("SHOP-%1 [FR]").arg(i));
        EXPECT_EQ(report.shops[size_t(i)].fetch.outcome, outcomes[i]);
        EXPECT_EQ(report.shops[size_t(i)].fetch.httpStatus, statuses[i]);
    }
    EXPECT_EQ(report.shops[0].value, 12.5);
    EXPECT_EQ(report.shops[5].error, kConnectionErrorText);
    // Tallies of the six outcomes above: 1 priced, 1 without offer, 2 refused, 2 failed.
    EXPECT_EQ(report.counts(), (FetchCounts{1, 1, 2, 2}));
}

// One shop that refuses among 20: its row says so, the others are priced as ever, and the extra
// wait stays within the comparison's bound, whether the shop asks for a long pause or none.
TEST(ComparisonRun, OneRefusingShopAmongTwentyIsToldAndTheWaitStaysBounded)
{
    // Each case gives the busy shop's Retry-After, the reason its row must show, and the most
    // seconds the whole run may take.
    struct Case
    {
        const char* name;
        QByteArray retryAfter;
        const char* reason;
        double longest; // seconds
    };
    // A Retry-After of 120 s lies far past the 5 s retry window, so the shop is tried once and the
    // run ends within 3 s; with no Retry-After, pauses starting at 1 s fit the window, three tries
    // are made, and the run stays under 8 s.
    const Case cases[] = {
        {"long Retry-After: not asked again", "120", "[GetPriceError] Refused by the shop (429), tried once",
         3},
        {"short pauses: asked again in the window",
         {},
         "[GetPriceError] Refused by the shop (429), tried 3 times",
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer good;
        good.route("*", HttpReply::ok(SimplePage));
        TestHttpServer busy;
        busy.setRefusal(429, c.retryAfter);
        QHash<int, QString> table;
        for (int i = 0; i < 20; ++i)
            table.insert(i, SimpleRow(i == 7 ? busy : good, QStringLiteral("/r%1").arg(i)));
        const sitetest::SiteRows rows(table);
        ScriptedDialogs dialogs;
        FakeComparisonWindow window(Captions(20));
        for (int i = 0; i < 20; ++i)
            window.ticks[i] = true;
        ComparisonSettings settings = FastSettings();
        settings.pacing.firstPause = std::chrono::milliseconds(1000);
        settings.pacing.retryWindow = std::chrono::milliseconds(5000);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(RunComparison(Brand, Code, Item, window, settings));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, c.longest);
        // 22 rows: the header, one row for each of the 20 suppliers, and the empty end row.
        ASSERT_EQ(window.grid.size(), 22);
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(i);
            const QStringList row = window.grid[i + 1];
            EXPECT_EQ(row[PriceColumn], i == 7 ? QStringLiteral("0") : QStringLiteral("12.5"));
            EXPECT_EQ(row[NameColumn], i == 7 ? QString::fromLatin1(c.reason) : Item);
        }
        // The good server serves the 19 other suppliers, so 19 means each was asked exactly once
        // even while supplier 7 was retried.
        EXPECT_EQ(good.requestCount(), 19) << "a shop that answered was asked again";
    }
}

TEST(ComparisonRun, NothingTickedAsksTheMainSupplierAlone)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok(SimplePage));
    QHash<int, QString> sites;
    for (int i = 0; i < 24; ++i)
        sites.insert(i, SimpleRow(server, QStringLiteral("/row%1").arg(i)));
    const sitetest::SiteRows rows(sites);

    ScriptedDialogs dialogs;
    FakeComparisonWindow window(Captions(24));
    ComparisonSettings settings = FastSettings();
    // No tick is set, so the run falls back on supplier 5 alone.
    settings.mainSupplier = 5;

    EXPECT_TRUE(RunComparison(Brand, Code, Item, window, settings));

    // Only /row5 is asked, although all 24 suppliers have templates.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).path(), QByteArray("/row5"));
    EXPECT_EQ(window.grid, (QList<QStringList>{FakeComparisonWindow::header(),
                                               Row("12.5", "SHOP-5 [FR]", Item), QStringList(5)}));
    // The run leaves supplier 5, the fallback it used, ticked and every other index unticked.
    QList<bool> onlyFive(24, false);
    onlyFive[5] = true;
    EXPECT_EQ(window.ticks, onlyFive);

    // The list window stores the tick it now shows at its next close.
    fixtures::TempDir dir;
    StoreCompareTicks(window.ticks, dir.folder());
    // The ticks come back from the settings file as the list [5].
    EXPECT_EQ(
        SettingsStore(SettingsFilePath(dir.folder())).ReadString("SETTINGDATA", "CheckListForCompare", ""),
        QStringLiteral("[5]"));
}

TEST(ComparisonRun, NoSupplierAtAllShowsTheMessageAndAsksNobody)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok(SimplePage));
    QHash<int, QString> sites;
    // 96 templates cover more indices than any case has suppliers, so a missing template is never
    // the reason nobody is asked.
    for (int i = 0; i < 96; ++i)
        sites.insert(i, SimpleRow(server, "/any"));
    const sitetest::SiteRows rows(sites);

    struct Case
    {
        const char* name;
        int suppliers;
        int mainSupplier;
    };
    // -1 sets no main supplier, 24 is one past the last of 24 indices, and an empty list has no
    // index at all; with nothing ticked, each case leaves nobody to ask.
    const Case cases[] = {
        {"no main supplier", 24, -1},
        {"main supplier past the list", 24, 24},
        {"empty list", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        FakeComparisonWindow window(Captions(c.suppliers));
        // A stale row shows that RunComparison changes no grid cell when it has nobody to ask.
        window.grid[1] = QStringList{"9", "OLD", "B", "C", "N"};
        const QList<QStringList> before = window.grid;
        ComparisonSettings settings = FastSettings();
        settings.mainSupplier = c.mainSupplier;

        EXPECT_FALSE(RunComparison(Brand, Code, Item, window, settings));
        EXPECT_EQ(dialogs.shown, QStringList{NoSupplierMessage});
        EXPECT_EQ(window.waitShown, 0);
        EXPECT_EQ(window.grid, before);
        EXPECT_EQ(window.ticks, QList<bool>(c.suppliers, false));
    }
    // All three cases share one server, and none of them sent a request.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(ComparisonRun, PricesTimesTheFactor)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok(SimplePage));
    const sitetest::SiteRows rows({{0, SimpleRow(server, "/p")}});

    // The unreadable 'x' and the empty text leave the price as factor 1 would, 12.5; '1,2' is read
    // with a comma decimal, so 12.5 × 1.2 = 15, and 0.5 gives 6.25.
    const struct
    {
        const char* factor;
        const char* price;
    } cases[] = {{"2", "25"}, {"x", "12.5"}, {"1,2", "15"}, {"0.5", "6.25"}, {"", "12.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        ScriptedDialogs dialogs;
        FakeComparisonWindow window(Captions(1));
        window.ticks[0] = true;
        EXPECT_TRUE(RunComparison(Brand, Code, Item, window, FastSettings(QString::fromLatin1(c.factor))));
        // The header, the shop's row and the empty row the grid keeps at its end.
        ASSERT_EQ(window.grid.size(), 3);
        EXPECT_EQ(window.grid.at(1).at(PriceColumn), QString::fromLatin1(c.price));
    }
}

TEST(ComparisonRun, GridOfAHeaderAloneKeepsItsHeader)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok(SimplePage));
    const sitetest::SiteRows rows({{0, SimpleRow(server, "/p")}});
    ScriptedDialogs dialogs;
    FakeComparisonWindow window(Captions(1));
    window.ticks[0] = true;
    // A grid of one row holds only the header, which the run keeps rather than writing again, yet
    // the priced row and the empty end row are still appended.
    window.setGridRowCount(1);

    ASSERT_TRUE(RunComparison(Brand, Code, Item, window, FastSettings()));
    EXPECT_FALSE(window.headerWritten);
    EXPECT_EQ(window.grid, (QList<QStringList>{FakeComparisonWindow::header(),
                                               Row("12.5", "SHOP-0 [FR]", Item), QStringList(5)}));
}

TEST(ComparisonRun, CleaningForEachSearchOnAndOff)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok(SimplePage));
    const sitetest::SiteRows rows({{1, SimpleRow(server, "/a")}, {2, SimpleRow(server, "/b")}});
    const QString first = QStringLiteral("[BOSCH] >111< - Pad");
    const QString second = QStringLiteral("[BOSCH] >222< - Disc");

    // Without cleaning, the second item's rows go below the first item's; with cleaning, the grid
    // is cleared before each search, so only the second item's rows remain.
    for (const bool clean : {false, true}) {
        SCOPED_TRACE(clean ? "cleaning" : "keeping");
        ScriptedDialogs dialogs;
        FakeComparisonWindow window(Captions(3));
        window.ticks[1] = window.ticks[2] = true;
        // Brand BOSCH and code 111 are taken from the item text itself, which also fills the name
        // column.
        EXPECT_EQ(CompareChosenItem(first, clean, nullptr, window, FastSettings()), CompareOutcome::Done);
        EXPECT_EQ(CompareChosenItem(second, clean, nullptr, window, FastSettings()), CompareOutcome::Done);

        QList<QStringList> expected{FakeComparisonWindow::header()};
        if (!clean)
            expected << Row("12.5", "SHOP-1 [FR]", first, "111") << Row("12.5", "SHOP-2 [FR]", first, "111");
        expected << Row("12.5", "SHOP-1 [FR]", second, "222") << Row("12.5", "SHOP-2 [FR]", second, "222")
                 << QStringList(5);
        EXPECT_EQ(window.grid, expected);
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
}

TEST(ComparisonRun, BrandListTextWithoutBrandOrNumberIsRejected)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok(SimplePage));
    const sitetest::SiteRows rows({{0, SimpleRow(server, "/p")}});
    // Each text lacks a bracketed brand or a number between > and <, or has only blanks in one of
    // them.
    const char* texts[] = {
        "select BRAND",      "",          "[] >0986< - Pad", "[ \t] >0986< - Pad", "[BOSCH] >< - Pad",
        "[BOSCH] > < - Pad", "BOSCH 0986"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ScriptedDialogs dialogs;
        FakeComparisonWindow window(Captions(1));
        window.ticks[0] = true;
        // Even with cleaning on, this stale row survives, so the text is checked before the grid
        // is cleared.
        window.grid[1] = QStringList{"9", "OLD", "B", "C", "N"};
        const QList<QStringList> before = window.grid;
        EXPECT_EQ(CompareChosenItem(QString::fromUtf8(text), true, nullptr, window, FastSettings()),
                  CompareOutcome::InputRejected);
        EXPECT_EQ(dialogs.shown, QStringList{NoPartMessage});
        EXPECT_EQ(window.grid, before);
        EXPECT_EQ(window.waitShown, 0);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(ComparisonRun, BrandAndNumberGoToTheRunUntrimmed)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok(SimplePage));
    const sitetest::SiteRows rows(
        {{0, MakeSiteTemplate({server.baseUrl(), server.url("/s?b={_brand_}&c={_codepart_}"), "<div>",
                               std::nullopt, std::nullopt, "<b>{_price_}</b>"})}});
    ScriptedDialogs dialogs;
    FakeComparisonWindow window(Captions(1));
    window.ticks[0] = true;
    // Brand ' FAG' and number ' 1-2 ' keep their spaces, which are sent as %20 and kept in the
    // brand and reference columns; the later [rear] is not taken as the brand.
    const QString text = QStringLiteral("[ FAG] > 1-2 < - Bearing [rear]");
    EXPECT_EQ(CompareChosenItem(text, false, nullptr, window, FastSettings()), CompareOutcome::Done);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).target, QByteArray("/s?b=%20FAG&c=%201-2%20"));
    EXPECT_EQ(window.grid.at(1), (QStringList{"12.5", "SHOP-0 [FR]", " FAG", " 1-2 ", text}));
}

TEST(ComparisonRun, NoSupplierAfterTheInputCheckStillCleansTheGrid)
{
    ScriptedDialogs dialogs;
    FakeComparisonWindow window(Captions(3));
    window.setGridRowCount(4);
    window.grid[1] = QStringList{"9", "OLD", "B", "C", "N"};
    // The text passes the check and cleaning is on, so the grid is cleared down to the header and
    // the empty end row before the run finds nobody to ask; no templates are installed and nothing
    // is ticked.
    EXPECT_EQ(CompareChosenItem(Item, true, nullptr, window, FastSettings()), CompareOutcome::NoSupplier);
    EXPECT_EQ(dialogs.shown, QStringList{NoSupplierMessage});
    EXPECT_EQ(window.grid, (QList<QStringList>{FakeComparisonWindow::header(), QStringList(5)}));
}

TEST(ComparisonRun, CleanOfTableAsksFirst)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        ScriptedDialogs dialogs;
        // The scripted dialog gives this case's answer to the clean question: No keeps both rows,
        // Yes leaves only the header and the empty end row.
        dialogs.answers = {yes};
        FakeComparisonWindow window(Captions(1));
        window.setGridRowCount(4);
        window.grid[1] = QStringList{"1", "A", "B", "C", "D"};
        window.grid[2] = QStringList{"2", "A", "B", "C", "D"};
        const QList<QStringList> before = window.grid;

        EXPECT_EQ(AskCleanComparisonGrid(window), yes);
        EXPECT_EQ(dialogs.shown, QStringList{CleanGridQuestion});
        const QList<QStringList> cleaned{FakeComparisonWindow::header(), QStringList(5)};
        EXPECT_EQ(window.grid, yes ? cleaned : before);
    }
}

namespace {
// A window that fails while the run hands out its jobs.
class FailingWindow : public FakeComparisonWindow
{
public:
    using FakeComparisonWindow::FakeComparisonWindow;
    // Throws when the run asks for supplier 2's caption, by which time supplier 0's job may
    // already be running.
    QString compareSupplierCaption(int index) const override
    {
        if (index == 2)
            throw AppError(QStringLiteral("no caption"));
        return FakeComparisonWindow::compareSupplierCaption(index);
    }
};
} // namespace

TEST(ComparisonRun, FailurePartWayReleasesWorkersAndClosesTheWaitWindow)
{
    TestHttpServer server;
    HttpReply reply = HttpReply::ok(SimplePage);
    // A 300 ms wait before the first byte keeps supplier 0's request in flight when the failure
    // comes.
    reply.delayBeforeFirstByteMs = 300;
    server.route("*", reply);
    const sitetest::SiteRows rows({{0, SimpleRow(server, "/a")}, {2, SimpleRow(server, "/b")}});
    ScriptedDialogs dialogs;
    FailingWindow window(Captions(3));
    window.ticks[0] = window.ticks[2] = true;
    const QList<QStringList> before = window.grid;

    const int threadsBefore = ThreadCount();
    EXPECT_THROW(RunComparison(Brand, Code, Item, window, FastSettings()), AppError);
    // The thread count must return to its level from before the run, so the worker already started
    // was stopped and joined although the run threw.
    EXPECT_EQ(ThreadCount(threadsBefore), threadsBefore)
        << "the workers made before the failure were not released";
    EXPECT_EQ(window.waitShown, 1);
    EXPECT_EQ(window.waitClosed, 1);
    EXPECT_TRUE(window.mainEnabled);
    // The grid is unchanged and supplier 2 never sent a request; supplier 0's request may or may
    // not have arrived.
    EXPECT_EQ(window.grid, before);
    EXPECT_LE(server.requestCount(), 1);
}

TEST(ComparisonRun, EveryRunEndsWithItsWorkersReleased)
{
    ScriptedDialogs dialogs;
    FakeComparisonWindow window(Captions(8));
    // All eight suppliers are ticked for every run in this test.
    window.ticks = QList<bool>(8, true);
    // Counted without a test server, whose connection threads come and go on their own.
    const auto runs = [&](int count) {
        TestHttpServer server;
        server.route("*", HttpReply::ok(SimplePage));
        QHash<int, QString> sites;
        for (int i = 0; i < 8; ++i)
            sites.insert(i, SimpleRow(server, QStringLiteral("/row%1").arg(i)));
        const sitetest::SiteRows rows(sites);
        for (int run = 0; run < count; ++run)
            EXPECT_TRUE(RunComparison(Brand, Code, Item, window, FastSettings()));
        // Each run asks all eight suppliers once, so 8 requests per run.
        EXPECT_EQ(server.requestCount(), 8 * count);
    };
    // The first run starts whatever the libraries keep for later.
    runs(1);
    const int threadsBefore = ThreadCount();
    runs(3);
    EXPECT_EQ(ThreadCount(threadsBefore), threadsBefore);
    // 2 + 4 * 8: the header and the empty end row plus eight rows from each of the four runs, as
    // no run cleans the grid.
    EXPECT_EQ(window.grid.size(), 2 + 4 * 8);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}
