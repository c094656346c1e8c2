/*
 * Asks one shop for one part's price and supplies the text helpers this needs. A site template
 * becomes a search address by filling in brand and part placeholders, normalising the host and
 * percent-encoding path and query; AskSteps then fetches it through RunPaced, picking the session
 * or the https client, and each try maps its result to a pacer answer. The last try's page is cut
 * with the price markers, the value read, and each step reported to the observer and, in debug
 * mode, to the trace. ParsePriceText and FormatGeneralNumber read and write numbers with the
 * locale's decimal separator, independent of the C locale.
 */
#include "harvest/PriceJob.h"

#include "harvest/DebugLog.h"
#include "harvest/SiteTable.h"
#include "harvest/TextHelpers.h"
#include "platform/Blanks.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Splits a getprice pattern into the text before and after the price (see SplitPricePattern).
const QString kPriceMark = QStringLiteral("{_price_}");

// Printable ASCII stays raw except the listed characters; '/', '?', '&', '=' and ':' are kept.
// Example: "a b+c" becomes "a%20b%2Bc".
bool KeptInPath(char32_t c)
{
    // DEL is a control character: encoded too, so no address carries it raw.
    if (c < 0x20 || c > 0x7E)
        return false;
    switch (c) {
    case ' ':
    case '*':
    case '#':
    case '%':
    case '<':
    case '>':
    case '+':
    case '[':
    case ']':
        return false;
    default:
        return true;
    }
}

// Unlike the path set, '+' stays raw in the query, and the space is encoded by the range test.
// Example: "q=a b+c" becomes "q=a%20b+c".
bool KeptInQuery(char32_t c)
{
    // Only ASCII stays raw (U+0080 and DEL are encoded), so the form body is one byte per character.
    if (c < 0x21 || c > 0x7E)
        return false;
    switch (c) {
    case '*':
    case '#':
    case '%':
    case '<':
    case '>':
    case '[':
    case ']':
        return false;
    default:
        return true;
    }
}

// Each character that is not kept is written as its UTF-8 bytes in upper-case %XX escapes: "é"
// becomes "%C3%A9". '%' is never kept, so an escape already in the text is encoded again: "%20"
// becomes "%2520".
QString PercentEncode(const QString& text, bool (*kept)(char32_t))
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (kept(c)) {
            // Kept characters are all ASCII, so one UTF-16 unit holds each.
            out += QChar(static_cast<char16_t>(c));
            continue;
        }
        // Works per code point, so a character above U+FFFF, a surrogate pair in the QString,
        // gives four escapes of its UTF-8 bytes.
        for (const char byte : QString::fromUcs4(&c, 1).toUtf8()) {
            const auto b = static_cast<unsigned char>(byte);
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}

// The host without user information and without the scheme's default port.
QString NormaliseHost(const QString& scheme, QString host)
{
    // Drops everything up to the last '@': "user:pw@shop:80" becomes "shop:80"; without '@'
    // lastIndexOf gives -1 and mid(0) keeps the whole host.
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // A colon before the last ']' lies inside an IPv6 literal, so "[::1]" has no port to drop.
    if (colon < 0 || colon < host.lastIndexOf(QLatin1Char(']')))
        return host;
    bool isNumber = false;
    const int port = host.mid(colon + 1).toInt(&isNumber);
    const bool isDefault = (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && port == 80) ||
                           (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && port == 443);
    // Examples: "shop:" and, for http in any letter case, "shop:80" become "shop"; "shop:8080" and
    // "shop:abc" stay as they are.
    if (host.size() == colon + 1 || (isNumber && isDefault))
        return host.left(colon);
    return host;
}

// Reads the whole text as a number with 'separator' as the only decimal separator.
std::optional<double> ConvertNumber(const QString& text, const QString& separator)
{
    const QString t = TrimBlanks(text);
    const qsizetype n = t.size();
    qsizetype i = 0;
    QByteArray sign;
    QByteArray whole;
    QByteArray fraction;
    QByteArray exponent;
    auto isDigit = [&](qsizetype k) { return k < n && t[k] >= QLatin1Char('0') && t[k] <= QLatin1Char('9'); };

    // A '+' leaves the sign empty; only '-' is carried into the rebuilt text.
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        sign = t[i++] == QLatin1Char('-') ? "-" : "";
    while (isDigit(i))
        whole += t[i++].toLatin1();
    // The separator is compared as a whole string, so one of several characters works too; with an
    // empty separator no fraction is read.
    if (!separator.isEmpty() && QStringView(t).mid(i).startsWith(separator)) {
        i += separator.size();
        while (isDigit(i))
            fraction += t[i++].toLatin1();
    }
    // At least one digit is needed before or after the separator: ",5" with separator "," reads as
    // 0.5, a lone "," is rejected.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            exponent += t[i++].toLatin1();
        const qsizetype digitsStart = i;
        while (isDigit(i))
            exponent += t[i++].toLatin1();
        // An exponent mark needs digits: "1e" and "1e+" are rejected.
        if (i == digitsStart)
            return std::nullopt;
    }
    // Anything left after the number fails the whole text: "12 EUR" is rejected; blanks around it
    // were trimmed first.
    if (i != n)
        return std::nullopt;

    // Rebuilt with '.' for from_chars, which ignores the locale. Example with separator ",":
    // "-1,5e2" becomes "-1.5e2", read as -150.
    const QByteArray plain = sign + (whole.isEmpty() ? QByteArray("0") : whole) + '.' +
                             (fraction.isEmpty() ? QByteArray("0") : fraction) +
                             (exponent.isEmpty() ? QByteArray() : "e" + exponent);
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.constData(), plain.constData() + plain.size(), value);
    // An exponent too large for a double, such as "1e999", gives an error from from_chars and ends
    // here as nothing.
    if (ec != std::errc() || end != plain.constData() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void AppendHashes(int count)
{
    for (int i = 0; i < count; ++i)
        DebugLogAppend(QString::fromLatin1(kDebugHashLine));
}

void TraceHttpRequest(const SiteFields& site, const QString& address, const QString& page)
{
    DebugLogAppend(QStringLiteral("=========== START SEND DATA ============"));
    DebugLogAppend(QStringLiteral("[INITIAL DATA] => \r") + site.searchpage + QLatin1Char('\r') +
                   site.getstartline + QLatin1Char('\r') + site.getprice);
    DebugLogAppend(QStringLiteral("[searchpage] => ") + address);
    DebugLogAppend(QStringLiteral("=========== END SEND DATA ============"));
    AppendHashes(1);
    DebugLogAppend(QStringLiteral("=========== START RESULT FROM [") + address +
                   QStringLiteral("] ============"));
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(page);
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("=========== END RESULT FROM [") + address +
                   QStringLiteral("] ============"));
    AppendHashes(4);
}

// 1-based position as the traces show it; 0 when absent (an empty pattern is never found).
qsizetype TracePosition(const QString& text, const QString& pattern)
{
    // indexOf gives -1 when absent, so adding 1 yields 0; text "abc" and pattern "b" give 2.
    return pattern.isEmpty() ? 0 : text.indexOf(pattern) + 1;
}

void TraceStartLineMissing(const SiteFields& site, const QString& page, const QString& startLine,
                           const QString& prefix)
{
    DebugLogAppend(QStringLiteral("=========== PROCESSING DATA ERROR ============"));
    DebugLogAppend(QStringLiteral("[_S_getstartline] => ") + startLine);
    DebugLogAppend(QStringLiteral("[Pos(_S_getstartline, TextSite)] => ") +
                   QString::number(TracePosition(page, startLine)));
    DebugLogAppend(QStringLiteral("[_S_getprice] => ") + site.getprice);
    DebugLogAppend(QStringLiteral("[to _S_getprice] => ") + prefix);
    DebugLogAppend(QStringLiteral("[Pos(S1, TextSite)] => ") + QString::number(TracePosition(page, prefix)));
    DebugLogAppend(QStringLiteral("=============================================="));
    AppendHashes(4);
}

void TraceFromStartLine(const QString& startLine, const QString& page)
{
    DebugLogAppend(QStringLiteral("=========== START PROCESSING DATA ============"));
    DebugLogAppend(QStringLiteral("[_S_getstartline] => ") + startLine);
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("[TextSite - 1 edit for _S_getstartline] => ") + page);
    DebugLogAppend(QStringLiteral(" "));
}

void TraceFromNextStartLine(const QString& nextStartLine, const QString& page)
{
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("[_S_getnextstartline] => ") + nextStartLine);
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("[TextSite - 2 edit for _S_getnextstartline] => ") + page);
    DebugLogAppend(QStringLiteral(" "));
}

void TraceFromPrice(const QString& prefix, const QString& suffix, const QString& page)
{
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("[TextSite - 3 edit for get price] => [S1 = ") + prefix +
                   QStringLiteral("] => [S2 = ") + suffix + QStringLiteral("] => ") + page);
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral(" "));
}

void TracePriceText(const QString& priceText)
{
    DebugLogAppend(QStringLiteral("[get price] => \"") + priceText + QLatin1Char('"'));
    DebugLogAppend(QStringLiteral(" "));
}

void TraceEnd()
{
    DebugLogAppend(QStringLiteral("=========== END PROCESSING DATA ============"));
    AppendHashes(4);
}

// One line after each request's trace: its status line and how it ended.
void TraceAnswer(const FetchResult& fetch, const QByteArray& reason, std::optional<FetchOutcome> unread,
                 const QString& transportError, int maxTries)
{
    QString line = QStringLiteral("[Answer] => ");
    line += fetch.httpStatus > 0 ? QStringLiteral("HTTP %1").arg(fetch.httpStatus)
                                 : QStringLiteral("no response");
    if (!reason.isEmpty())
        line += QLatin1Char(' ') + QString::fromLatin1(reason);
    line += QStringLiteral(" : ");
    line += !unread
                ? QStringLiteral("page read")
                : FetchOutcomeName(*unread) +
                      (transportError.isEmpty() ? QString()
                                                : QStringLiteral(" (") + transportError + QLatin1Char(')'));
    line += QStringLiteral(", try %1 of %2").arg(fetch.tries).arg(maxTries);
    DebugLogAppend(line);
}

void AskSteps(const PriceRequest& request, PriceAnswer& answer, InternetSession& session,
              std::chrono::milliseconds deadline, PriceJobObserver& observer, HostPacer* pacer)
{
    const SiteFields& site = request.site;
    FetchResult& fetch = answer.fetch;
    // Starts from NoOffer with no tries, so blank input or a page without a price ends as NoOffer.
    fetch = FetchResult{FetchOutcome::NoOffer, 0, 0};
    // A blank brand or part number sends no request: the reason names both values and tries stay
    // 0.
    if (TrimBlanks(request.brand).isEmpty() || TrimBlanks(request.partNumber).isEmpty()) {
        answer.reason = QStringLiteral("Error : brand=[") + request.brand + QStringLiteral("],code=[") +
                        request.partNumber + QLatin1Char(']');
        return;
    }
    const QString stripSet = site.cleancodepartonly.value_or(QString());
    const QString address = BuildSearchAddress(site.searchpage, request.brand, request.partNumber, stripSet);
    // The next start line is used only when the request asks for it; otherwise an empty one goes
    // into the markers.
    const QString nextStartLine =
        request.nextStartLine ? site.getnextstartline.value_or(QString()) : QString();
    const PriceMarkers markers = MakePriceMarkers(site.getstartline, nextStartLine, site.getprice,
                                                  request.brand, request.partNumber, stripSet);

    // "https://" anywhere, not only as the scheme: an address that carries one in its query goes to
    // the https client too. Meant: the site templates were written against this choice.
    const bool https = address.contains(QLatin1String("https://"));
    // Even an https address goes through the session unless the request asks for the https client.
    const bool httpsClient = https && request.transport == PriceTransport::HttpsClientForHttps;
    observer.searchAddress(address, httpsClient);
    QString page;
    std::optional<FetchOutcome> unread;
    bool fetchedOk = true;
    QString fetchError;
    // The https client writes its own trace.
    const bool trace = request.trace && !httpsClient && DebugModeOn();
    // RunPaced calls this once per try; each call overwrites page, unread and the status, so
    // afterwards they describe the last try only.
    const auto attempt = [&](QByteArray& retryAfter) {
        ++fetch.tries;
        QByteArray reason;
        QString transportError;
        // This branch never changes fetchedOk, so a failed https fetch goes on to reading with the
        // empty text FetchHttpsPage returned; its outcome stays the unread one.
        if (httpsClient) {
            HttpsResponse response;
            page = FetchHttpsPage(address, session.limits(), &response);
            observer.httpsPage(response, page);
            fetch.httpStatus = response.status;
            unread = UnreadPageOutcome(response);
            retryAfter = response.header("retry-after");
            reason = response.reason;
            transportError = response.transportError;
        } else {
            // SessionOnly ends a failed open at once; the other transports let it show as a failed
            // first read. Both give kConnectionErrorText.
            const OpenCheck open = request.transport == PriceTransport::SessionOnly ? OpenCheck::TestedAtOnce
                                                                                    : OpenCheck::AsFailedRead;
            HttpPageResult fetched = FetchHttpPage(session, address, deadline, open);
            observer.plainPage(fetched);
            fetch.httpStatus = fetched.status;
            unread = UnreadPageOutcome(fetched);
            retryAfter = fetched.retryAfter;
            fetchedOk = fetched.ok;
            fetchError = fetched.error;
            transportError = fetched.transportError;
            page = std::move(fetched.page);
            if (trace && fetchedOk)
                TraceHttpRequest(site, address, page);
        }
        // Written for both transports whenever the request traces in debug mode, unlike 'trace',
        // which leaves the https client out.
        if (request.trace && DebugModeOn())
            TraceAnswer(fetch, reason, unread, transportError, pacer ? pacer->rules().maxTries : 1);
        // A refusal status pauses and slows the host; any other page that cannot be read is
        // NoAnswer; a page that can be looked at counts as Read, whatever its price.
        if (unread == FetchOutcome::Refused)
            return HostPacer::Answer::Refused;
        return unread ? HostPacer::Answer::NoAnswer : HostPacer::Answer::Read;
    };
    // The count it returns is not kept; fetch.tries, raised by each attempt, tells instead.
    RunPaced(pacer, address, attempt);
    if (fetch.tries == 0) {
        // The run gave the shop up before this request's turn: refused without asking. Otherwise
        // it stopped before the shop could be asked.
        const int inARow = pacer ? pacer->givenUpAfter(PacingHost(address)) : 0;
        // notAskedAfter keeps the refusals in a row at which the run gave the host up, for the
        // caller to show.
        fetch.outcome = inARow > 0 ? FetchOutcome::Refused : FetchOutcome::Failed;
        fetch.notAskedAfter = inARow;
        return;
    }
    // A page that could be looked at keeps NoOffer until a price above 0 is read below.
    if (unread)
        fetch.outcome = *unread;
    // Only the plain transport sets this false, and then its error text is the reason and no price
    // is read.
    if (!fetchedOk) {
        answer.reason = fetchError;
        return;
    }
    // A refusal's body is the gateway's, not the shop's page: nothing is read from it.
    if (unread == FetchOutcome::Refused)
        page.clear();

    // Meant: the site templates were written against this difference.
    const bool trimmed = request.read == PriceTextRead::TrimmedOnPlainHttp && !https;
    const PriceReading reading =
        ReadPrice(page, markers, trimmed ? PriceTextCleanup::Trimmed : PriceTextCleanup::AsCut);
    // A cleared refusal page ends here as well, reported as not found while its outcome stays
    // Refused.
    if (!reading.found) {
        observer.notFound(markers.startLine, reading.startAt, markers.prefix, reading.prefixAt);
        if (trace)
            TraceStartLineMissing(site, page, markers.startLine, markers.prefix);
        return;
    }

    observer.startLineCut(markers.startLine, reading.startAt);
    if (trace)
        TraceFromStartLine(markers.startLine, page.mid(reading.startAt));
    if (reading.nextLooked) {
        observer.nextStartLineCut(markers.nextStartLine, reading.nextAt);
        // Only a position of 0 or more is traced; it counts from the start line's position, hence
        // the sum.
        if (trace && reading.nextAt >= 0)
            TraceFromNextStartLine(markers.nextStartLine, page.mid(reading.startAt + reading.nextAt));
    }
    observer.priceCut(markers.prefix, markers.suffix, reading.priceAt);
    if (trace)
        TraceFromPrice(markers.prefix, markers.suffix, page.mid(reading.cutAt));
    if (trace)
        TracePriceText(reading.priceText);
    // The price is kept even when it is 0 or below; only the outcome tells whether it counts.
    answer.price = reading.value;
    // Only a price above 0 is one a seller can use; the runs write no other.
    if (answer.price > 0)
        fetch.outcome = FetchOutcome::Priced;
    observer.priceRead(reading);
    if (trace)
        TraceEnd();
}

} // namespace

// Only brand, part number and site are set; transport, reading, trace and the next start line keep
// PriceRequest's defaults.
PriceRequest ComparisonPriceRequest(const QString& brand, const QString& partNumber, const SiteFields& site)
{
    PriceRequest request;
    request.brand = brand;
    request.partNumber = partNumber;
    request.site = site;
    return request;
}

// Differs from the comparison request only in transport, text reading and trace; the other fields
// keep their defaults.
PriceRequest ExportPriceRequest(const QString& brand, const QString& partNumber, const SiteFields& site)
{
    PriceRequest request = ComparisonPriceRequest(brand, partNumber, site);
    request.transport = PriceTransport::SessionOnly;
    request.read = PriceTextRead::AsCut;
    request.trace = false;
    return request;
}

PriceAnswer AskPrice(const PriceRequest& request, InternetSession& session,
                     std::chrono::milliseconds deadline, HostPacer* pacer, PriceJobObserver* observer)
{
    // Used when no observer is given; one object for all such calls.
    static PriceJobObserver silent;
    PriceAnswer answer;
    try {
        // An exception leaves the reason and the try count as they were when it was thrown.
        AskSteps(request, answer, session, deadline, observer ? *observer : silent, pacer);
    } catch (...) {
        // Out of memory on a hostile page, say: the request still ends with a result.
        answer.price = 0;
        answer.fetch.outcome = FetchOutcome::Failed;
    }
    return answer;
}

void RunPriceJob(PriceJob& job, InternetSession& session, std::chrono::milliseconds deadline,
                 PriceJobObserver* observer, HostPacer* pacer)
{
    SiteFields site;
    site.searchpage = job.searchPage;
    site.getstartline = job.startLine;
    site.getnextstartline = job.nextStartLine;
    site.cleancodepartonly = job.stripSet;
    site.getprice = job.pricePattern;
    // The job's fields become a SiteFields for the comparison request; job.value gets the price
    // even without an offer, so fetch.outcome tells whether it counts.
    const PriceAnswer answer =
        AskPrice(ComparisonPriceRequest(job.brand, job.partNumber, site), session, deadline, pacer, observer);
    job.value = answer.price;
    job.errorText = answer.reason;
    job.fetch = answer.fetch;
}

// Placeholders match in any letter case, one after another, so a brand that itself holds
// "{_codepart_}" has that replaced as well.
QString ReplacePlaceholders(const QString& text, const QString& brand, const QString& codePart,
                            const QString& stripSet)
{
    QString s = ReplaceAllIgnoreCase(text, QStringLiteral("{_brand_}"), brand);
    s = ReplaceAllIgnoreCase(s, QStringLiteral("{_codepart_}"), codePart);
    return ReplaceAllIgnoreCase(s, QStringLiteral("{_cleancodepart_}"), StripCodeChars(codePart, stripSet));
}

std::pair<QString, QString> SplitPricePattern(const QString& pricePattern)
{
    // Only the first mark counts and it is case-sensitive: "<b>{_price_}</b>" gives "<b>" and
    // "</b>"; without the mark both parts are empty.
    const qsizetype mark = pricePattern.indexOf(kPriceMark);
    if (mark < 0)
        return {};
    return {pricePattern.left(mark), pricePattern.mid(mark + kPriceMark.size())};
}

QString BuildSearchAddress(const QString& searchPage, const QString& brand, const QString& codePart,
                           const QString& stripSet)
{
    QString s = ReplacePlaceholders(searchPage, brand, codePart, stripSet);
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));

    const qsizetype schemeEnd = s.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd < 0 ? QString() : s.left(schemeEnd);
    QString rest = schemeEnd < 0 ? s : s.mid(schemeEnd + 3);
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    // The fragment is cut after the placeholders were filled, so a '#' in a brand or part number
    // ends the address too.
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    const QString query = q < 0 ? QString() : rest.mid(q + 1);
    const QString beforeQuery = q < 0 ? rest : rest.left(q);

    QString host;
    QString path = beforeQuery;
    if (schemeEnd >= 0) {
        const qsizetype slash = beforeQuery.indexOf(QLatin1Char('/'));
        host = NormaliseHost(scheme, slash < 0 ? beforeQuery : beforeQuery.left(slash));
        path = slash < 0 ? QString() : beforeQuery.mid(slash);
    }
    QString out = schemeEnd < 0 ? QString() : scheme + QStringLiteral("://") + host;
    out += PercentEncode(path, KeptInPath);
    if (!query.isEmpty())
        out += QLatin1Char('?') + PercentEncode(query, KeptInQuery);
    return out;
}

std::optional<double> ParsePriceText(const QString& text)
{
    // Either mark works as the decimal mark: with either locale separator, "12.50" and "12,50"
    // both read 12.5, by trying all marks as ',' and then all as '.'. A grouped "1,234.56" becomes
    // "1,234,56" and "1.234.56" and fails both times.
    const QString separator = QLocale().decimalPoint();
    QString commas = text;
    commas.replace(QLatin1Char('.'), QLatin1Char(','));
    if (const auto v = ConvertNumber(commas, separator))
        return v;
    QString dots = text;
    dots.replace(QLatin1Char(','), QLatin1Char('.'));
    return ConvertNumber(dots, separator);
}

QString FormatGeneralNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits: d.dddddddddddddde±x, independent of the C locale.
    char buf[64];
    // Precision 14 after the point gives 15 significant digits; the buffer holds any double in
    // this form.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    // A failed conversion leaves an empty view, which finds no 'e' and gives "0".
    const std::string_view sci(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
    const size_t e = sci.find('e');
    if (e == std::string_view::npos)
        return QStringLiteral("0");
    const bool negative = sci.front() == '-';
    QString digits;
    for (const char c : sci.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += QLatin1Char(c);
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    // Trailing zeros go, one digit always stays: 1234.5 gives digits "12345" and exponent 3.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    const QString separator = QLocale().decimalPoint();
    QString out = negative ? QStringLiteral("-") : QString();
    // Examples with separator '.': 1e15 gives "1E+15", 1.5e-6 gives "1.5E-6", 1234.5 gives
    // "1234.5", 1.2e5 gives "120000", and 0.00001234 (exponent -5) gives "0.00001234".
    if (exponent < -5 || exponent >= 15) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += separator + digits.mid(1);
        out += QLatin1String(exponent < 0 ? "E-" : "E+") + QString::number(std::abs(exponent));
    } else if (exponent >= 0) {
        const qsizetype wholeDigits = exponent + 1;
        if (digits.size() <= wholeDigits) {
            out += digits + QString(wholeDigits - digits.size(), QLatin1Char('0'));
        } else {
            out += digits.left(wholeDigits) + separator + digits.mid(wholeDigits);
        }
    } else {
        out += QLatin1Char('0') + separator + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}

QString ApplyPriceFactor(double value, const QString& factorText)
{
    // An unreadable factor counts as 1, so the value is only formatted: 100 with "1,5" gives
    // "150", with "x" gives "100".
    return FormatGeneralNumber(value * ParsePriceText(factorText).value_or(1.0));
}
