/*
 * Fetches shop pages over two transports. FetchHttpPage goes through a shared InternetSession and
 * reads the body in small blocks against a deadline, collecting status, Retry-After and transport
 * error on failure. RequestHttpsPage builds a one-off libcurl transfer per call with fixed
 * browser-like header lines, no redirects and the query repeated as a form body; FetchHttpsPage
 * adds strict UTF-8 decoding and the debug trace. UnreadPageOutcome maps either result to a
 * refusal, a failure or nothing.
 */
#include "harvest/PageRequest.h"

#include "harvest/DebugLog.h"
#include "harvest/detail/CurlTransfer.h"
#include "platform/AnsiText.h"

namespace {

constexpr qsizetype kBlockBytes = 1025;

// Sent by RequestHttpsPage and listed again by its trace; the trace does not show the content type
// line.
const char* const kHttpsHeaderLines[] = {
    "Accept: */*",
    "X-Requested-With: XMLHttpRequest",
    "Accept-Encoding: identity",
    "Accept-Language: en-US,en;q=0.8,uk;q=0.6",
};
const char* const kHttpsUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36";
const char* const kHttpsContentType = "Content-Type: application/x-www-form-urlencoded";

void TraceHttpsRequest(const QString& address, const HttpsResponse& response, const QString& body)
{
    const QString hashes = QString::fromLatin1(kDebugHashLine);
    QString sentHeaders;
    for (const char* line : kHttpsHeaderLines)
        sentHeaders += QString::fromLatin1(line) + QStringLiteral("\r\n");
    QString receivedHeaders;
    for (const QByteArray& line : response.headers)
        receivedHeaders += DecodeAnsi(line) + QStringLiteral("\r\n");

    DebugLogAppend(QStringLiteral("=========== START SEND DATA ============"));
    DebugLogAppend(QStringLiteral("[INITIAL DATA] => \r") + address);
    DebugLogAppend(QStringLiteral("[searchpage] => ") + address);
    DebugLogAppend(QStringLiteral("[START Headers] => "));
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(sentHeaders);
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("[END Headers] <= "));
    DebugLogAppend(QStringLiteral("=========== END SEND DATA ============"));
    DebugLogAppend(hashes);
    DebugLogAppend(QStringLiteral("=========== START RESULT FROM [") + address +
                   QStringLiteral("] ============"));
    DebugLogAppend(QStringLiteral("[ResultString] => ") + DecodeAnsi(response.reason));
    DebugLogAppend(QStringLiteral("[START Headers] => "));
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(receivedHeaders);
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("[END Headers] <= "));
    DebugLogAppend(QStringLiteral("[START Document] => "));
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(body);
    DebugLogAppend(QStringLiteral(" "));
    DebugLogAppend(QStringLiteral("[END Document] <= "));
    DebugLogAppend(QStringLiteral("=========== END RESULT FROM [") + address +
                   QStringLiteral("] ============"));
    for (int i = 0; i < 4; ++i)
        DebugLogAppend(hashes);
}

} // namespace

HttpPageResult FetchHttpPage(InternetSession& session, const QString& address,
                             std::chrono::milliseconds deadline, OpenCheck openCheck)
{
    HttpPageResult result;
    const std::unique_ptr<InternetRequest> request = session.openUrl(address, "Accept-Charset: utf-8\r\n");
    // With AsFailedRead a failed open falls through to the first read, which fails with the same
    // error text but also records status, Retry-After and byte count.
    if (openCheck == OpenCheck::TestedAtOnce && !request->isOpen()) {
        result.error = kConnectionErrorText;
        result.transportError = request->errorText();
        return result;
    }
    // The deadline counts from after openUrl returns, so the wait for the response headers is not
    // part of it.
    const SteadyTime until = std::chrono::steady_clock::now() + deadline;
    // Its count is not used: the call only waits for the first bytes, and the loop below decides.
    request->queryDataAvailable(until);
    QByteArray response;
    QByteArray block;
    const auto failed = [&](const QString& error) {
        result.error = error;
        result.status = request->statusCode();
        result.retryAfter = request->headerValue("retry-after");
        result.bytes = response.size();
        result.transportError = request->errorText();
        return result;
    };
    // The time is checked after each block is kept and before the empty end block ends the loop,
    // so a body that ends only after the deadline still fails. Example: with 20000 ms, a last
    // block at 20.1 s gives kLargeIntervalErrorText, and result.bytes counts it.
    for (;;) {
        if (!request->read(block, kBlockBytes, until))
            return failed(kConnectionErrorText);
        response += block;
        if (std::chrono::steady_clock::now() > until)
            return failed(kLargeIntervalErrorText);
        if (block.isEmpty())
            break;
    }
    // ok stays true for a body that is not valid UTF-8; UnreadPageOutcome then reports Failed from
    // validUtf8.
    result.ok = true;
    result.validUtf8 = DecodeUtf8Strict(response, result.page);
    result.status = request->statusCode();
    result.retryAfter = request->headerValue("retry-after");
    result.bytes = response.size();
    return result;
}

QByteArray HttpsResponse::header(const QByteArray& name) const
{
    return HeaderValue(headers, name);
}

std::optional<FetchOutcome> UnreadPageOutcome(const HttpPageResult& fetched)
{
    // The refusal test comes first, so a refused response counts as Refused even when its body is
    // cut short or not UTF-8.
    if (IsRefusalStatus(fetched.status))
        return FetchOutcome::Refused;
    if (!fetched.ok || !fetched.validUtf8)
        return FetchOutcome::Failed;
    return std::nullopt;
}

std::optional<FetchOutcome> UnreadPageOutcome(const HttpsResponse& response)
{
    if (IsRefusalStatus(response.status))
        return FetchOutcome::Refused;
    if (!response.completed || !response.validUtf8)
        return FetchOutcome::Failed;
    return std::nullopt;
}

std::optional<QByteArray> HttpsFormBody(const QString& address)
{
    const qsizetype q = address.indexOf(QLatin1Char('?'));
    if (q < 0)
        return std::nullopt;
    const QString query = address.mid(q + 1);
    // After the address encoding the query is ASCII, one byte per character.
    QByteArray body = query.toLatin1();
    if (query.contains(QLatin1Char('&')))
        body.prepend('&');
    return body;
}

HttpsResponse RequestHttpsPage(const QString& address, const TransferLimits& limits)
{
    harvest::detail::TransferSetup setup;
    setup.url = address.toUtf8();
    for (const char* line : kHttpsHeaderLines)
        setup.headerLines.append(QByteArray(line));
    setup.headerLines.append(QByteArray(kHttpsContentType));
    setup.userAgent = kHttpsUserAgent;
    setup.body = HttpsFormBody(address);
    // The query stays in the URL and goes again as the body of this GET.
    setup.method = "GET";
    setup.followRedirects = false;
    setup.freshConnection = true;
    setup.useEnvironmentProxy = false;
    setup.keepAlive10s = true;
    setup.share = harvest::detail::ProcessTlsSessions();
    setup.cookies = false;
    setup.limits = limits;

    harvest::detail::CurlTransfer transfer(setup);
    HttpsResponse response;
    QByteArray body;
    // readAll runs only after a successful open; status, reason and headers are taken either way,
    // so a transfer that failed after its headers still shows them.
    response.completed = transfer.open() && transfer.readAll(body);
    response.status = transfer.statusCode();
    response.reason = transfer.reasonPhrase();
    response.headers = transfer.headerLines();
    response.body = body;
    if (!response.completed)
        response.transportError = transfer.errorText();
    return response;
}

QString FetchHttpsPage(const QString& address, const TransferLimits& limits, HttpsResponse* seen)
{
    HttpsResponse response = RequestHttpsPage(address, limits);
    QString body;
    // Decoded before the trace so the trace shows the text; validUtf8 is set here only,
    // RequestHttpsPage leaves it true.
    response.validUtf8 = DecodeUtf8Strict(response.body, body);
    if (DebugModeOn())
        TraceHttpsRequest(address, response, body);
    // Only the reason phrase decides, compared after upper-casing; the status code is not looked
    // at.
    const bool ok = response.completed && response.reason.toUpper() == "OK";
    if (seen)
        *seen = std::move(response);
    // A caller that passed 'seen' still gets the raw body bytes when the text returned is empty.
    return ok ? body : QString();
}
