/*
 * Runs the comparison's price job for supplier rows and turns the job's observer callbacks into
 * plain-language lines and a SiteCheckResult. StepReport receives each step from AskPrice or from
 * a PricePool job and records the first failure. Its finish() fills in what the job did not
 * report, so it must be called after the job has ended. CheckSiteRow prints the row's template
 * first and then streams every step. CheckSiteRows runs all rows through one pool lane with silent
 * reports and prints one summary line per row, in row order.
 */
#include "tools/sitecheck/SiteCheck.h"

#include "harvest/PriceJob.h"
#include "harvest/PricePool.h"
#include "harvest/SiteTable.h"
#include "harvest/TextHelpers.h"
#include "platform/AnsiText.h"
#include "platform/Blanks.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// A value between « and » with the characters a reader cannot see written out.
QString shown(const QString& text)
{
    QString out = QStringLiteral("«");
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QChar(0x00A0) || c.category() == QChar::Other_Control)
            out += QLatin1String("\\u") +
                   QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out + QStringLiteral("»");
}

// Fifteen significant digits in 'g' form print 12.5 as "12.5" and 0.1 as "0.1", without the
// trailing digits a 17-digit form would show.
QString number(double value)
{
    return QString::number(value, 'g', 15);
}

// Follows the job's steps, remembers how it ended and, with a stream, tells each step.
class StepReport : public PriceJobObserver
{
public:
    // m_out may be null, as in CheckSiteRows: say() then writes nothing, and only result and the
    // failure state are kept.
    StepReport(const SiteFields& site, QTextStream* out) : m_site(site), m_out(out) {}

    SiteCheckResult result;
    // Set only once the job reports a search address; finish() treats its absence, together with a
    // job reason, as input refused before any fetch.
    bool reachedAddress = false;

    void searchAddress(const QString& address, bool https) override
    {
        reachedAddress = true;
        say(QStringLiteral("Search address: ") + address);
        say(https ? QStringLiteral(
                        "Transport: https client (\"https://\" in the address): a new connection, no "
                        "redirects followed; only an answer whose reason reads OK gives a page")
                  : QStringLiteral("Transport: plain http through the session: the environment's proxy, "
                                   "redirects followed; the page is taken whatever the status"));
    }

    void plainPage(const HttpPageResult& fetched) override
    {
        // The status is kept even when the fetch failed, so the summary line can still show the
        // HTTP code.
        result.status = fetched.status;
        sayStatus(fetched.status, QByteArray());
        if (!fetched.ok) {
            const QString why = fetched.transportError.isEmpty()
                                    ? QString()
                                    : QStringLiteral(" (%1)").arg(fetched.transportError);
            // A fetch error equal to kLargeIntervalErrorText is reported as the page deadline; any
            // other failure is a connection failure, with the transport error appended in
            // parentheses when there is one.
            fail(fetched.error == kLargeIntervalErrorText ? QStringLiteral("page deadline passed")
                                                          : QStringLiteral("connection failed") + why,
                 QStringLiteral("Fetch failed after %1 bytes: ").arg(fetched.bytes) + fetched.error + why);
            return;
        }
        page(fetched.bytes, fetched.validUtf8);
    }

    void httpsPage(const HttpsResponse& response, const QString&) override
    {
        result.status = response.status;
        // Without a completed answer, the failure reason falls back to "no whole answer" when no
        // transport error was given.
        if (!response.completed) {
            const QString why = response.transportError.isEmpty() ? QStringLiteral("no whole answer")
                                                                  : response.transportError;
            sayStatus(response.status, response.reason);
            fail(QStringLiteral("connection failed (%1)").arg(why), QStringLiteral("Fetch failed: ") + why);
            return;
        }
        sayStatus(response.status, response.reason);
        // The reason is compared after upper-casing, so "ok" and "Ok" pass; a status 200 with any
        // other reason still ends here with no page read.
        if (response.reason.toUpper() != "OK") {
            fail(QStringLiteral("HTTP %1 %2, not OK").arg(response.status).arg(DecodeAnsi(response.reason)),
                 QStringLiteral("The reason does not read OK: the https client gives an empty page"));
            return;
        }
        page(response.body.size(), IsValidUtf8(response.body));
    }

    void notFound(const QString& startLine, qsizetype startAt, const QString& prefix,
                  qsizetype prefixAt) override
    {
        say(QStringLiteral("Start line %1 ").arg(shown(startLine)) + where(startAt));
        say(QStringLiteral("Price prefix %1 ").arg(shown(prefix)) + where(prefixAt));
        // An earlier failure, such as an invalid or empty page, already explains the missing
        // markers, so only their positions are told and failedStep keeps the first cause.
        if (m_failed)
            return;
        // A negative startAt means the start line itself was missing. Otherwise the start line was
        // found and the fault lies with the price prefix; an empty prefix means the pattern holds
        // no {_price_} placeholder.
        if (startAt < 0)
            fail(startLine.isEmpty() ? QStringLiteral("start line empty")
                                     : QStringLiteral("start line not found"));
        else
            fail(prefix.isEmpty() ? QStringLiteral("price pattern without {_price_}")
                                  : QStringLiteral("price prefix not found"));
    }

    void startLineCut(const QString& startLine, qsizetype startAt) override
    {
        say(QStringLiteral("Start line %1 ").arg(shown(startLine)) + where(startAt));
        // A next start line that is absent or only blanks counts as none.
        if (TrimBlanks(m_site.getnextstartline.value_or(QString())).isEmpty())
            say(QStringLiteral("Next start line: none in the template"));
    }

    void nextStartLineCut(const QString& nextStartLine, qsizetype at) override
    {
        // at is counted from the start line, so a negative value means the cut still begins at the
        // start line.
        say(at < 0
                ? QStringLiteral("Next start line %1 not found after the start line; the page stays cut at "
                                 "the start line")
                      .arg(shown(nextStartLine))
                : QStringLiteral("Next start line %1 found %2 characters after the start line")
                      .arg(shown(nextStartLine))
                      .arg(at));
    }

    void priceCut(const QString& prefix, const QString& suffix, qsizetype at) override
    {
        // A negative offset means the prefix occurs only before the cut point; this fails the row,
        // but the suffix is still told.
        if (at < 0) {
            fail(QStringLiteral("price prefix only before the start line"),
                 QStringLiteral("Price prefix %1 stands only before the start line (or the next start line)")
                     .arg(shown(prefix)));
        } else {
            say(QStringLiteral("Price prefix %1 found %2 characters further").arg(shown(prefix)).arg(at));
        }
        say(QStringLiteral("Price suffix %1").arg(shown(suffix)));
    }

    void priceRead(const PriceReading& reading) override
    {
        say(QStringLiteral("Price text: %1").arg(shown(reading.priceText)));
        // found comes from parsing the price text, not from reading.value, so an unparsable text
        // counts as no price whatever value it carries.
        result.found = ParsePriceText(reading.priceText).has_value();
        result.value = reading.value;
        // An empty price text after an earlier failure skips this branch and falls to the
        // not-a-number one, which leaves failedStep unchanged because it is already set.
        if (reading.priceText.isEmpty() && !m_failed)
            fail(QStringLiteral("no price text between the price prefix and suffix"));
        else if (!result.found)
            fail(QStringLiteral("price text %1 is not a number").arg(shown(reading.priceText)));
        else
            say(QStringLiteral("Price read: ") + number(reading.value));
        // The price export reads the same markers but takes the text exactly as cut.
        const std::optional<double> asCut = ParsePriceText(reading.cutText);
        // exportValue is 0 when the cut text does not parse.
        result.exportValue = asCut.value_or(0.0);
        say(QStringLiteral("Price export reads the text as cut: %1, %2")
                .arg(shown(reading.cutText),
                     asCut ? QStringLiteral("price ") + number(*asCut) : QStringLiteral("no price")));
    }

    // Called after the job, for what it did not tell.
    void finish(const PriceAnswer& job)
    {
        // Without a search address the job stopped before any fetch; a non-empty reason then means
        // the brand or part number was refused.
        if (!reachedAddress && !job.reason.isEmpty())
            fail(QStringLiteral("brand or part number blank"),
                 QStringLiteral("Input refused: ") + job.reason);
        // A job that ended with no price and no reported failure still gets a failed step, so
        // failedStep is never empty when found is false.
        if (!result.found && result.failedStep.isEmpty())
            fail(QStringLiteral("no price"));
        say(result.found ? QStringLiteral("Result: price %1").arg(number(result.value))
                         : QStringLiteral("Result: no price (%1)").arg(result.failedStep));
        // The fetch outcome and the try count come only from the job's answer, not from the
        // callbacks.
        result.fetch = job.fetch;
        say(QStringLiteral("Outcome: %1, %2")
                .arg(FetchOutcomeName(job.fetch.outcome),
                     job.fetch.tries == 1 ? QStringLiteral("asked once")
                                          : QStringLiteral("asked %1 times").arg(job.fetch.tries)));
    }

private:
    void say(const QString& line)
    {
        if (m_out)
            *m_out << line << Qt::endl;
    }

    void sayStatus(int status, const QByteArray& reason)
    {
        // Status 0 means no answer arrived. trimmed() drops the space left by an empty reason, so
        // "HTTP status: 404 " becomes "HTTP status: 404".
        say(status == 0 ? QStringLiteral("HTTP status: no answer")
                        : QStringLiteral("HTTP status: %1 %2").arg(status).arg(DecodeAnsi(reason)).trimmed());
    }

    void page(qint64 bytes, bool validUtf8)
    {
        say(QStringLiteral("Page: %1 bytes, %2")
                .arg(bytes)
                .arg(validUtf8 ? QStringLiteral("valid UTF-8")
                               : QStringLiteral("not valid UTF-8, read as empty")));
        // An invalid page is read as empty, so it fails on its encoding rather than as an empty
        // page.
        if (!validUtf8)
            fail(QStringLiteral("page not valid UTF-8"));
        else if (bytes == 0)
            fail(QStringLiteral("empty page"));
    }

    static QString where(qsizetype at)
    {
        // Positions are told 1-based: an offset of 0 reads "character 1".
        return at < 0 ? QStringLiteral("not found in the page")
                      : QStringLiteral("found at character %1 of the page").arg(at + 1);
    }

    // The first failure is the one that counts; later steps only follow from it.
    void fail(const QString& step, const QString& line = QString())
    {
        // The explanatory line is written for every failure, but only the first step name is kept
        // in result.failedStep.
        if (!line.isEmpty())
            say(line);
        if (!m_failed)
            result.failedStep = step;
        m_failed = true;
    }

    // A copy of the row's fields, read by startLineCut to tell whether the template has a next
    // start line.
    SiteFields m_site;
    QTextStream* m_out;
    bool m_failed = false;
};

void printTemplate(const SiteCheckRow& row, const QString& brand, const QString& codePart, QTextStream& out)
{
    // Printed before the job runs, so the template and the part are on screen even while a fetch
    // waits for its deadline.
    out << QStringLiteral("Row %1: %2").arg(row.index).arg(row.caption) << Qt::endl;
    out << QStringLiteral("Template (%1):").arg(row.source) << Qt::endl;
    const SiteFields& site = row.site;
    const QString values[] = {site.url,
                              site.searchpage,
                              site.getstartline,
                              site.getnextstartline.value_or(QString()),
                              site.cleancodepartonly.value_or(QString()),
                              site.getprice};
    // Keeps values and kSiteFieldTags the same length, so each field prints beside its own tag; a
    // new field must go into both, in the same order.
    static_assert(std::size(values) == std::size(kSiteFieldTags));
    // A field width of -18 left-aligns the tag in an 18-character column.
    for (size_t i = 0; i < std::size(values); ++i)
        out << QStringLiteral("  %1 %2").arg(QLatin1String(kSiteFieldTags[i]), -18).arg(shown(values[i]))
            << Qt::endl;
    const QString strip = site.cleancodepartonly.value_or(QString());
    // The clean part number is the part number after StripCodeChars with the template's
    // cleancodepartonly characters.
    out << QStringLiteral("Part: brand %1, part number %2, clean part number %3")
               .arg(shown(brand), shown(codePart), shown(StripCodeChars(codePart, strip)))
        << Qt::endl;
}

QString summaryLine(const SiteCheckRow& row, const SiteCheckResult& result)
{
    // A status of 0 shows as "no answer".
    const QString status =
        result.status ? QStringLiteral("HTTP %1").arg(result.status) : QStringLiteral("no answer");
    const QString outcome = result.found ? QStringLiteral("price ") + number(result.value)
                                         : QStringLiteral("no price: ") + result.failedStep;
    // After %1 takes the row index right-aligned in two places, the four-argument arg fills %2 to
    // %5 in order, giving for example " 7 | caption | HTTP 200 | price 12.5 | outcome".
    return QStringLiteral("%1 | %2 | %3 | %4 | %5")
        .arg(row.index, 2)
        .arg(row.caption, status, outcome, FetchOutcomeName(result.fetch.outcome));
}

} // namespace

SiteCheckResult CheckSiteRow(const SiteCheckRow& row, const QString& brand, const QString& codePart,
                             InternetSession& session, std::chrono::milliseconds deadline, QTextStream* out)
{
    // The template is printed only when a stream is given.
    if (out)
        printTemplate(row, brand, codePart, *out);
    StepReport report(row.site, out);
    // report observes the job; finish runs only after AskPrice returns, because it reads the job's
    // answer and settles the failed step.
    report.finish(
        AskPrice(ComparisonPriceRequest(brand, codePart, row.site), session, deadline, nullptr, &report));
    return report.result;
}

QList<SiteCheckResult> CheckSiteRows(const QList<SiteCheckRow>& rows, const QString& brand,
                                     const QString& codePart, InternetSession& session,
                                     std::chrono::milliseconds deadline, int connections, QTextStream& out)
{
    const qsizetype count = rows.size();
    QList<SiteCheckResult> results(count);
    // With no rows an empty list returns before any pool is made.
    if (count == 0)
        return results;
    // The caller's session, not owned: every job has ended before the pool goes.
    PricePool pool(std::shared_ptr<InternetSession>(std::shared_ptr<void>(), &session), nullptr, deadline,
                   QStringLiteral("sitecheck"));
    // Clamping connections to 1..count keeps the lane no wider than the row count: 8 connections
    // for 3 rows gives 3.
    const int lane = pool.addLane(static_cast<int>(std::clamp<qsizetype>(connections, 1, count)));
    // Each report is shared with its pool job, and the same object is finished here when that
    // job's result comes back.
    std::vector<std::shared_ptr<StepReport>> reports;
    for (qsizetype i = 0; i < count; ++i) {
        // A null stream keeps the jobs silent; only summary lines reach out.
        reports.push_back(std::make_shared<StepReport>(rows[i].site, nullptr));
        // The tag is the row index, so results taken in any order land in their own row.
        pool.submit(lane, PricePoolJob{quint64(i), ComparisonPriceRequest(brand, codePart, rows[i].site),
                                       reports.back()});
    }
    std::vector<char> done(count, 0);
    qsizetype printed = 0;
    for (qsizetype ended = 0; ended < count;) {
        // Takes finished results with a one-second wait, then prints whatever has become
        // printable.
        for (const PricePoolResult& r : pool.take(std::chrono::seconds(1))) {
            StepReport& report = *reports[r.tag];
            report.finish(r.answer);
            results[qsizetype(r.tag)] = report.result;
            // Marking a row done lets the print loop advance: with rows 0 and 2 done and row 1
            // still running, only row 0 prints; rows 1 and 2 follow together once row 1 ends.
            done[r.tag] = 1;
            ++ended;
        }
        // Lines go out in row order, each as soon as the rows before it are done.
        for (; printed < count && done[printed]; ++printed)
            out << summaryLine(rows[printed], results[printed]) << Qt::endl;
    }
    return results;
}
