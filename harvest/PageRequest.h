#pragma once

#include "harvest/FetchOutcome.h"
#include "harvest/InternetSession.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

inline constexpr std::chrono::milliseconds kPageDeadline{20000};
inline const QString kConnectionErrorText = QStringLiteral("[GetPriceError] Connection error ...");
inline const QString kLargeIntervalErrorText =
    QStringLiteral("[GetPriceError] Large time interval connection ...");

struct HttpPageResult
{
    bool ok = false;
    QString page;  // strict UTF-8; empty when the bytes are not valid UTF-8 or the fetch failed
    QString error; // kConnectionErrorText or kLargeIntervalErrorText after a failure
    // What the transfer saw, for a caller that shows it: the final status (0 without a response),
    // the body bytes received (also those dropped after a failure), whether they were valid UTF-8,
    // and the transport's reason for a failure.
    int status = 0;
    qint64 bytes = 0;
    bool validUtf8 = true;
    QString transportError;
    QByteArray retryAfter; // the response's Retry-After value, empty when it sent none
};

// Whether a failed open ends the fetch at once or shows up as a failed read (the comparison
// worker's way; both end with kConnectionErrorText).
enum class OpenCheck { AsFailedRead, TestedAtOnce };

// Plain transport: opens the address through the session with "Accept-Charset: utf-8", reads
// blocks of at most 1025 bytes and fails once the transfer still runs 'deadline' after the open
// (tested after each block). The HTTP status is not looked at. Any address, https included.
HttpPageResult FetchHttpPage(InternetSession& session, const QString& address,
                             std::chrono::milliseconds deadline = kPageDeadline,
                             OpenCheck openCheck = OpenCheck::AsFailedRead);

struct HttpsResponse
{
    bool completed = false;    // a whole response arrived
    int status = 0;            // 0 when no response
    QByteArray reason;         // reason phrase of the status line
    QList<QByteArray> headers; // response header lines as received
    QByteArray body;           // what arrived of the body
    QString transportError;    // the transport's reason when no whole response arrived
    bool validUtf8 = true;     // the body is valid UTF-8 (set by FetchHttpsPage)

    // Value of a response header, name compared ignoring case; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// One request of the https client: a new connection, no redirects followed, the browser header lines,
// and the query also sent as a form body. No trace.
HttpsResponse RequestHttpsPage(const QString& address, const TransferLimits& limits = {});

// The https transport: the body as strict UTF-8 when the reason phrase reads "OK" in any letter case,
// empty text otherwise. Appends the request trace while debug mode is on. 'response', when given,
// receives the response as it arrived.
QString FetchHttpsPage(const QString& address, const TransferLimits& limits = {},
                       HttpsResponse* response = nullptr);

// How a fetch ended when its page cannot be looked at: Refused for a refusal status (the body is not
// the shop's page), Failed when no whole response arrived or its body is not valid UTF-8; nothing
// when the page was read. Every other status is read as the page.
std::optional<FetchOutcome> UnreadPageOutcome(const HttpPageResult& fetched);
std::optional<FetchOutcome> UnreadPageOutcome(const HttpsResponse& response);

// The form body for an address: the query, with "&" put in front when it holds an "&"; none without "?".
std::optional<QByteArray> HttpsFormBody(const QString& address);
