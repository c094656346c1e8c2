/*
 * Drives the site check two ways. RunSiteCheck runs as the whole command, with its standard output
 * and error captured into strings. CheckSiteRow and CheckSiteRows are called directly against
 * local HTTP and HTTPS test servers through one shared InternetSession. Sites come either from a
 * JSON sites file written into a temporary folder, which is also the folder passed in the options,
 * or from SiteCheckRow values built in code. The tests pin the step-by-step transcript of one row,
 * the failed step for each way a row can fail, the two price readings, one output line per row
 * under a connection limit, and the exit statuses 0, 1 and 2.
 */
#include "tools/sitecheck/SiteCheck.h"
#include "tests/fixtures/QtPrinters.h"

#include "harvest/SiteTable.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/harvest/HarvestTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace sitechecktest {
namespace {

using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::Std;
using fixtures::TestHttpServer;
using namespace std::chrono_literals;

// Options for one command run. The temporary folder stands as the tool's own folder, so a
// Sites.json written there is found without --sites. Each page gets five seconds.
SiteCheckOptions TestOptions(const fixtures::TempDir& dir)
{
    SiteCheckOptions options;
    options.folder = dir.folder();
    options.limits = harvesttest::TestLimits();
    options.deadline = 5s;
    return options;
}

// What one RunSiteCheck call left behind. status starts at -1, so a run that never set it cannot
// pass for 0, 1 or 2.
struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the whole command with its standard output and error written through text streams into
// run.out and run.err.
Outcome Check(const QStringList& arguments, const SiteCheckOptions& options)
{
    Outcome run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = RunSiteCheck(arguments, out, err, options);
    return run;
}

QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

TEST(SiteCheck, TellsEveryStepOfAWorkingRow)
{
    // The page holds two article lines. 'Art. 0 111' comes first but does not match the part
    // number, so the search must go on to 'Art. 0 986' and read the second price, whose text
    // starts with a blank.
    TestHttpServer server;
    server.route("/find", HttpReply::ok(QStringLiteral("<p>>BOSCH<</p><i>Art. 0 111</i><b>1,00\u00A0€</b>"
                                                       "<i>Art. 0 986</i><b> 12,50\u00A0€</b>")
                                            .toUtf8()));
    fixtures::TempDir dir;
    // One row, 93, written as JSON. host is the server's base address, and the other keys are
    // template fields that the transcript prints back.
    ASSERT_TRUE(dir.write(
        QStringLiteral("Sites.json"),
        Json({{QStringLiteral("93"),
               QJsonObject{{QStringLiteral("host"), server.baseUrl()},
                           {QStringLiteral("caption"), QStringLiteral("LOCAL SHOP")},
                           {QStringLiteral("searchpage"), QStringLiteral("/find?q={_cleancodepart_}")},
                           {QStringLiteral("getstartline"), QStringLiteral(">{_brand_}<")},
                           {QStringLiteral("getnextstartline"), QStringLiteral("Art. {_codepart_}")},
                           {QStringLiteral("getprice"), QStringLiteral("<b>{_price_}\u00A0€</b>")}}}})));

    // The arguments are ROW, BRAND and PARTNUMBER. The part number holds a blank, which the clean
    // part number in the search address drops: «0 986» becomes 0986.
    const Outcome run =
        Check({QStringLiteral("93"), QStringLiteral("BOSCH"), QStringLiteral("0 986")}, TestOptions(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.isEmpty()) << Std(run.err);
    const QString host = server.baseUrl();
    const QString file = dir.path(QStringLiteral("Sites.json"));
    // %1 is the server address and %2 the sites file. The positions follow from the page.
    // '>BOSCH<' starts at index 3 and is printed as character 4, so that position counts from one.
    // 'Art. 0 986' starts at index 47, which is 44 after it, and '<b>' starts at index 61, 14
    // further. The page is 76 characters; its two no-break spaces take 2 bytes each and its two
    // euro signs 3 bytes each in UTF-8, giving 76 + 2 + 4 = 82 bytes.
    const QString expected =
        QStringLiteral("Sites file: %2 (1 rows set there)\n"
                       "Row 93: LOCAL SHOP\n"
                       "Template (from %2):\n"
                       "  url                «%1/»\n"
                       "  searchpage         «%1/find?q={_cleancodepart_}»\n"
                       "  getstartline       «>{_brand_}<»\n"
                       "  getnextstartline   «Art. {_codepart_}»\n"
                       "  cleancodepartonly  «»\n"
                       "  getprice           «<b>{_price_}\\u00A0€</b>»\n"
                       "Part: brand «BOSCH», part number «0 986», clean part number «0986»\n"
                       "Search address: %1/find?q=0986\n"
                       "Transport: plain http through the session: the environment's proxy, redirects "
                       "followed; the page is taken whatever the status\n"
                       "HTTP status: 200\n"
                       "Page: 82 bytes, valid UTF-8\n"
                       "Start line «>BOSCH<» found at character 4 of the page\n"
                       "Next start line «Art. 0 986» found 44 characters after the start line\n"
                       "Price prefix «<b>» found 14 characters further\n"
                       "Price suffix «\\u00A0€</b>»\n"
                       "Price text: «12,50»\n"
                       "Price read: 12.5\n"
                       "Price export reads the text as cut: « 12,50», price 12.5\n"
                       "Result: price 12.5\n"
                       "Outcome: priced, asked once\n")
            .arg(host, file);
    // The transcript is compared whole, so any change of wording, order or line count fails here.
    // The comparison's price text is trimmed to «12,50», while the export reads the cut text «
    // 12,50»; both give 12.5.
    EXPECT_EQ(Std(run.out), Std(expected));
    // The row is asked once, with the clean part number in the query.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).target, "/find?q=0986");
}

// A template on the test servers: start line "ITEM {_codepart_}", price "<b>{_price_} €</b>".
SiteCheckRow Row(int index, const QString& searchPage)
{
    // url stays empty and the search page carries the whole address of a test server.
    // getnextstartline and cleancodepartonly are left unset.
    return {index, QStringLiteral("SHOP %1").arg(index),
            SiteFields{.url = QString(),
                       .searchpage = searchPage,
                       .getstartline = QStringLiteral("ITEM {_codepart_}"),
                       .getnextstartline = std::nullopt,
                       .cleancodepartonly = std::nullopt,
                       .getprice = QStringLiteral("<b>{_price_} €</b>")},
            QStringLiteral("test")};
}

TEST(SiteCheck, NamesTheStepThatFailed)
{
    TestHttpServer http;
    TestHttpServer https(TestHttpServer::Scheme::Https);
    QString gone;
    {
        // The server is destroyed at the end of the block, so no test server listens at the
        // address kept in gone and connecting to it fails.
        TestHttpServer closed;
        gone = closed.url("/s?q={_codepart_}");
    }
    // 4000 bytes are sent 200 at a time with 100 ms between chunks. The 20 chunks take about 1.9
    // s, past the 1 s deadline each case is given.
    HttpReply slow = HttpReply::ok(QByteArray(4000, 'x'));
    slow.chunkBytes = 200;
    slow.delayBetweenChunksMs = 100;
    // Each case gives the reply, whether it goes to the HTTPS server, and the brand. It also gives
    // what CheckSiteRow must report: found, the HTTP status (0 when nothing was asked or answered)
    // and the failed step, which is empty on success.
    const struct
    {
        const char* name;
        HttpReply reply;
        bool secure;
        const char16_t* brand;
        bool found;
        int status;
        const char* step;
    } cases[] = {
        {"found", HttpReply::ok("ITEM 7 <b>3,5 €</b>"), false, u"B", true, 200, ""},
        {"plain http takes an error page", HttpReply::withStatus(404, "Not Found", "ITEM 7 <b>4 €</b>"),
         false, u"B", true, 404, ""},
        {"blank brand", HttpReply::ok("ITEM 7 <b>3,5 €</b>"), false, u" ", false, 0,
         "brand or part number blank"},
        {"deadline", slow, false, u"B", false, 200, "page deadline passed"},
        {"not UTF-8", HttpReply::ok("ITEM 7 <b>3,5 \x80</b>"), false, u"B", false, 200,
         "page not valid UTF-8"},
        {"empty page", HttpReply::ok(""), false, u"B", false, 200, "empty page"},
        {"no start line", HttpReply::ok("ITEM 8 <b>3,5 €</b>"), false, u"B", false, 200,
         "start line not found"},
        {"no price prefix", HttpReply::ok("ITEM 7 3,5 €"), false, u"B", false, 200, "price prefix not found"},
        {"prefix before the start line", HttpReply::ok("<b>1 €</b> ITEM 7 sold out"), false, u"B", false, 200,
         "price prefix only before the start line"},
        {"no suffix", HttpReply::ok("ITEM 7 <b>3,5 EUR</b>"), false, u"B", false, 200,
         "no price text between the price prefix and suffix"},
        {"not a number", HttpReply::ok("ITEM 7 <b>call us €</b>"), false, u"B", false, 200,
         "price text «call us» is not a number"},
        {"https found", HttpReply::ok("ITEM 7 <b>2.25 €</b>"), true, u"B", true, 200, ""},
        {"https refuses an error page", HttpReply::withStatus(404, "Not Found", "ITEM 7 <b>4 €</b>"), true,
         u"B", false, 404, "HTTP 404 Not Found, not OK"},
        {"https redirect", HttpReply::redirect(302, "/elsewhere"), true, u"B", false, 302,
         "HTTP 302 Found, not OK"},
    };
    // One session serves every case. Each case gets its own path, /case0, /case1 and so on, so no
    // case is answered with another's reply.
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), harvesttest::TestLimits());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = "/case" + QByteArray::number(n++);
        (c.secure ? https : http).route(path, c.reply);
        const QString address = (c.secure ? https : http).url(QString::fromLatin1(path) + "?q={_codepart_}");
        QString transcript;
        QTextStream out(&transcript);
        // The part number 7 fills {_codepart_}, so a page's 'ITEM 7' is the start line.
        const SiteCheckResult result = CheckSiteRow(Row(1, address), QString::fromUtf16(c.brand),
                                                    QStringLiteral("7"), session, 1s, &out);
        // Plain http reads the 404 page and prices it. HTTPS refuses any status but OK, redirects
        // included, and names the status line in the failed step.
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(Std(result.failedStep), c.step);
        // The transcript must hold the result line: 'Result: price' when a price was found,
        // otherwise the failed step in brackets.
        const std::string last =
            c.found ? "Result: price " : std::string("Result: no price (") + c.step + ")";
        EXPECT_NE(Std(transcript).find(last), std::string::npos) << Std(transcript);
    }

    QString transcript;
    QTextStream out(&transcript);
    // Plain http to the closed port gives status 0 and a failed step that starts with 'connection
    // failed (' and carries the reason. The transcript says there was no answer.
    const SiteCheckResult refused =
        CheckSiteRow(Row(2, gone), QStringLiteral("B"), QStringLiteral("7"), session, 1s, &out);
    EXPECT_FALSE(refused.found);
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(Std(refused.failedStep).rfind("connection failed (", 0), 0u) << Std(refused.failedStep);
    EXPECT_NE(Std(transcript).find("HTTP status: no answer"), std::string::npos) << Std(transcript);

    // The same closed port over HTTPS with a null transcript stream gives the same kind of
    // connection failure.
    const SiteCheckResult secureRefused =
        CheckSiteRow(Row(3, QString(gone).replace("http://", "https://")), QStringLiteral("B"),
                     QStringLiteral("7"), session, 1s, nullptr);
    EXPECT_EQ(secureRefused.status, 0);
    EXPECT_EQ(Std(secureRefused.failedStep).rfind("connection failed (", 0), 0u)
        << Std(secureRefused.failedStep);
}

// The comparison trims plain-http prices and drops their no-break spaces; the export reads as cut.
TEST(SiteCheck, ShowsWhatTheComparisonAndThePriceExportRead)
{
    TestHttpServer http;
    TestHttpServer https(TestHttpServer::Scheme::Https);
    const struct
    {
        const char* name;
        const char16_t* page;
        bool secure;
        double comparison;
        double exported;
        const char16_t* exportLine;
    } cases[] = {
        {"plain price", u"ITEM 7 <b>3,5 €</b>", false, 3.5, 3.5, u"«3,5», price 3.5"},
        {"blanks around", u"ITEM 7 <b> 3,5 €</b>", false, 3.5, 3.5, u"« 3,5», price 3.5"},
        {"leading no-break space", u"ITEM 7 <b>\u00A03,5 €</b>", false, 3.5, 0, u"«\\u00A03,5», no price"},
        {"no-break space grouping", u"ITEM 7 <b>1\u00A0200 €</b>", false, 1200, 0,
         u"«1\\u00A0200», no price"},
        {"https reads as cut too", u"ITEM 7 <b>\u00A03,5 €</b>", true, 0, 0, u"«\\u00A03,5», no price"},
    };
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), harvesttest::TestLimits());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer& server = c.secure ? https : http;
        const QByteArray path = "/case" + QByteArray::number(n++);
        server.route(path, HttpReply::ok(QString::fromUtf16(c.page).toUtf8()));
        QString transcript;
        QTextStream out(&transcript);
        const SiteCheckResult result =
            CheckSiteRow(Row(1, server.url(QString::fromLatin1(path) + "?q={_codepart_}")),
                         QStringLiteral("B"), QStringLiteral("7"), session, 1s, &out);
        // For the no-break space cases over plain http, the comparison drops the space and reads
        // 3.5 and 1200, while the export reads the same text as cut and finds no price. Over HTTPS
        // the comparison reads 0 as well.
        EXPECT_EQ(result.value, c.comparison);
        EXPECT_EQ(result.exportValue, c.exported);
        const QString line =
            QStringLiteral("Price export reads the text as cut: ") + QString::fromUtf16(c.exportLine) + "\n";
        EXPECT_TRUE(transcript.contains(line)) << Std(transcript);
    }
}

TEST(SiteCheck, AllRowsOneLineEachInRowOrderWithBoundedConnections)
{
    // inFlight counts the requests being handled at once, and most keeps the highest count seen,
    // for the connection limit check.
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    TestHttpServer server;
    server.route("*", [&](const HttpRequestRecord& request) {
        const int now = ++inFlight;
        // Raises most to now unless another thread has stored a value at least as high.
        // compare_exchange_weak reloads seen when it fails, and it may fail spuriously, so it
        // loops.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Holding each request for 50 ms makes requests overlap, so the count can reach the limit
        // of three.
        std::this_thread::sleep_for(50ms);
        --inFlight;
        // Row 2 answers last, so later rows finish first and must wait for it in the output.
        if (request.path() == "/row2")
            std::this_thread::sleep_for(300ms);
        if (request.path() == "/row3")
            return HttpReply::ok("ITEM 7 sold out");
        // The path after '/row' becomes the whole euros: /row4 gives '4,5 €', read as 4.5.
        return HttpReply::ok("ITEM 7 <b>" + request.path().mid(4) + ",5 €</b>");
    });
    QString gone;
    {
        TestHttpServer closed;
        gone = closed.url("/x?q={_codepart_}");
    }
    QList<SiteCheckRow> rows;
    // Row 5 gets the closed address, so one row fails without any answer.
    for (int i = 0; i < 8; ++i)
        rows.append(Row(i, i == 5 ? gone : server.url(QStringLiteral("/row%1?q={_codepart_}").arg(i))));

    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), harvesttest::TestLimits());
    QString text;
    QTextStream out(&text);
    // At most three connections at a time and 2 s per page. One line per row is written in row
    // order, not in the order the rows finish.
    const QList<SiteCheckResult> results =
        CheckSiteRows(rows, QStringLiteral("B"), QStringLiteral("7"), session, 2s, 3, out);
    ASSERT_EQ(results.size(), 8);
    // The highest overlap seen stays within the limit of 3 and reaches at least 2, so the rows did
    // run side by side.
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 2);

    // Empty parts are skipped, so the trailing newline adds no ninth line.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8) << Std(text);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Each line starts with the row number right-aligned to two characters and then the
        // caption, as in ' 4 | SHOP 4 | '.
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral(" %1 | SHOP %1 | ").arg(i))) << Std(lines[i]);
        // Row 3's page has the start line but no price, and row 5 got no answer. Every other row
        // is priced.
        EXPECT_EQ(results[i].found, i != 3 && i != 5);
    }
    EXPECT_EQ(Std(lines[4]), " 4 | SHOP 4 | HTTP 200 | price 4.5 | priced");
    EXPECT_EQ(Std(lines[3]), " 3 | SHOP 3 | HTTP 200 | no price: price prefix not found | no offer");
    EXPECT_TRUE(
        lines[5].startsWith(QStringLiteral(" 5 | SHOP 5 | no answer | no price: connection failed (")))
        << Std(lines[5]);
}

// The whole command over a sites file that points every row at the test server.
TEST(SiteCheck, AllRowsOfTheCommandSetTheExitStatus)
{
    TestHttpServer server;
    // Every row is priced except row 40, whose page lacks the start line.
    server.route("*", [](const HttpRequestRecord& request) {
        return request.path() == "/row40" ? HttpReply::ok("nothing") : HttpReply::ok("ITEM 7 <b>2 €</b>");
    });
    fixtures::TempDir dir;
    QJsonObject sites;
    // One row for each of the SiteCount rows (96, as the refusal messages show), numbered from 0
    // and all pointing at the one server.
    for (int i = 0; i < SiteCount; ++i) {
        // Rows 32 to 40 get '&_sop=' after their search address and a caption of their own. The
        // other rows set no caption.
        const bool ebay = i >= 32 && i <= 40;
        QJsonObject row{{QStringLiteral("host"), server.baseUrl()},
                        {QStringLiteral("searchpage"), QStringLiteral("/row%1?q={_codepart_}").arg(i) +
                                                           (ebay ? QStringLiteral("&_sop=") : QString())},
                        {QStringLiteral("getstartline"), QStringLiteral("ITEM {_codepart_}")},
                        {QStringLiteral("getnextstartline"), QString()},
                        {QStringLiteral("getprice"), QStringLiteral("<b>{_price_} €</b>")}};
        if (ebay)
            row.insert(QStringLiteral("caption"), QStringLiteral("LOCAL EBAY.%1").arg(i));
        sites.insert(QString::number(i), row);
    }
    // The file is not named Sites.json, so the command can reach it only through --sites.
    ASSERT_TRUE(dir.write(QStringLiteral("elsewhere.json"), Json(sites)));
    const QStringList arguments{QStringLiteral("--sites"),
                                dir.path(QStringLiteral("elsewhere.json")),
                                QStringLiteral("--connections"),
                                QStringLiteral("16"),
                                QStringLiteral("--all"),
                                QStringLiteral("B"),
                                QStringLiteral("7")};
    // With row 40 unpriced, the command ends with status 1.
    const Outcome run = Check(arguments, TestOptions(dir));
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per row between the 'Sites file:' header and the closing count.
    ASSERT_EQ(lines.size(), SiteCount + 2) << Std(run.out);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Sites file: "))) << Std(lines.first());
    // Row 0 sets no caption in the file, so its line shows the caption the program already holds
    // for that row.
    EXPECT_EQ(Std(lines[1]), " 0 | MISTER-AUTO [AT] | HTTP 200 | price 2 | priced");
    // lines[41] is row 40, because lines[0] is the header. Its caption from the file is followed
    // by further marks before the status.
    EXPECT_TRUE(lines[41].startsWith(QStringLiteral("40 | LOCAL EBAY.40 [UK] !!! "))) << Std(lines[41]);
    EXPECT_TRUE(lines[41].endsWith(QStringLiteral(" | HTTP 200 | no price: start line not found | no offer")))
        << Std(lines[41]);
    EXPECT_EQ(Std(lines.last()), "95 of 96 rows found a price");
    // Each row asked the server exactly once.
    EXPECT_EQ(server.requestCount(), SiteCount);

    // With every page now priced, the same command ends with status 0.
    server.route("*", HttpReply::ok("ITEM 7 <b>2 €</b>"));
    EXPECT_EQ(Check(arguments, TestOptions(dir)).status, 0);
    // Nothing of the file stays installed after the command.
    EXPECT_EQ(Std(SupplierCaption(40)), Std(SupplierCaptionWith(40, nullptr)));
}

TEST(SiteCheck, RefusesWrongCommandLinesAndBrokenSitesFiles)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(dir.write(QStringLiteral("bad.json"), R"({"91": {"host": "ftp://a"}})"));
    const QString bad = dir.path(QStringLiteral("bad.json"));
    // Every case must end with status 2 and an error message that holds the given text.
    const struct
    {
        const char* name;
        QStringList arguments;
        const char* message;
    } cases[] = {
        {"nothing", {}, "ROW, BRAND and PARTNUMBER are needed"},
        {"row past the table", {"96", "B", "7"}, "ROW must be a row number from 0 to 95, not \"96\""},
        {"row not a number", {"x", "B", "7"}, "ROW must be a row number"},
        {"all without the part", {"--all", "B"}, "--all takes BRAND and PARTNUMBER"},
        {"unknown option", {"--fast", "1", "B", "7"}, "Unknown option 'fast'"},
        {"no connections",
         {"--connections", "0", "--all", "B", "7"},
         "--connections takes a number from 1 to 96"},
        {"missing sites file", {"--sites", dir.path("none.json"), "1", "B", "7"}, "there is no sites file"},
        {"broken sites file",
         {"--sites", bad, "1", "B", "7"},
         "row 91: \"host\" \"ftp://a\" is not an http:// or https://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Check(c.arguments, TestOptions(dir));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(Std(run.err).find(c.message), std::string::npos) << Std(run.err);
    }
    // The sites file beside the tool counts as much as one given.
    ASSERT_TRUE(dir.write(QStringLiteral("Sites.json"), "[]"));
    // A sites file that holds an empty JSON array instead of numbered rows is refused with status
    // 2.
    EXPECT_EQ(Check({QStringLiteral("1"), QStringLiteral("B"), QStringLiteral("7")}, TestOptions(dir)).status,
              2);

    // --help writes the usage to standard output and ends with status 0.
    const Outcome help = Check({QStringLiteral("--help")}, TestOptions(dir));
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: corvinel-sitecheck"))) << Std(help.out);
}

TEST(SiteCheck, ProgramReturnsTheExitStatus)
{
    // Runs the built tool as its own process. The status must come out as the process exit code,
    // and the error text must reach standard error.
    QProcess tool;
    tool.start(QStringLiteral(CORVINEL_SITECHECK_EXE), {QStringLiteral("--all")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_TRUE(tool.readAllStandardError().contains("--all takes BRAND and PARTNUMBER"));
}

} // namespace
} // namespace sitechecktest
