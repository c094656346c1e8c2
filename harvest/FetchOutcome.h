#pragma once

#include <QString>

// How one page request for a price ended. Every price request ends with exactly one; the price
// and error text a worker shows are derived from it, the outcome itself is what gets reported and
// remembered.
enum class FetchOutcome {
    Priced,  // the page was read and a price found in it
    NoOffer, // the page was read and holds no price
    Refused, // the shop or its gateway said "not now": HTTP 403, 408, 429, 502, 503 or 504
    Failed,  // no page: no connection, a time-out or deadline, a transport error, a body that is not text
};

// The outcome's stored and shown name: "priced", "no offer", "refused", "failed". These names are
// written into reports and the price history, so they never change.
inline QString FetchOutcomeName(FetchOutcome outcome)
{
    switch (outcome) {
    case FetchOutcome::Priced:
        return QStringLiteral("priced");
    case FetchOutcome::NoOffer:
        return QStringLiteral("no offer");
    case FetchOutcome::Refused:
        return QStringLiteral("refused");
    case FetchOutcome::Failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

// HTTP statuses by which a shop or its gateway says "not now": worth asking again after a pause.
inline bool IsRefusalStatus(int status)
{
    switch (status) {
    case 403:
    case 408:
    case 429:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

// How one price request ended, as reports and the price history keep it.
struct FetchResult
{
    FetchOutcome outcome = FetchOutcome::Failed;
    int httpStatus = 0; // status of the last response, 0 when none arrived
    int tries = 0;      // requests made; 0 when none was made (a row without brand or number)
    // > 0: refused without being asked, since the shop had refused this many requests in a row.
    int notAskedAfter = 0;
};

// "not asked: the shop refused N requests in a row" for a row the run no longer asked; else empty.
inline QString NotAskedText(const FetchResult& result)
{
    if (result.notAskedAfter <= 0)
        return QString();
    return QStringLiteral("not asked: the shop refused %1 requests in a row").arg(result.notAskedAfter);
}

// Outcomes counted over the rows of a file or a run.
struct FetchCounts
{
    int priced = 0;
    int noOffer = 0;
    int refused = 0;
    int failed = 0;
    int notAsked = 0; // of the refused rows, those not asked because the shop refused too long

    void add(const FetchResult& result)
    {
        add(result.outcome);
        if (result.outcome == FetchOutcome::Refused && result.notAskedAfter > 0)
            ++notAsked;
    }
    void add(FetchOutcome outcome)
    {
        switch (outcome) {
        case FetchOutcome::Priced:
            ++priced;
            break;
        case FetchOutcome::NoOffer:
            ++noOffer;
            break;
        case FetchOutcome::Refused:
            ++refused;
            break;
        case FetchOutcome::Failed:
            ++failed;
            break;
        }
    }
    FetchCounts& operator+=(const FetchCounts& other)
    {
        priced += other.priced;
        noOffer += other.noOffer;
        refused += other.refused;
        failed += other.failed;
        notAsked += other.notAsked;
        return *this;
    }
    int total() const { return priced + noOffer + refused + failed; }
    // Rows whose price nobody knows: the shop refused or no page came.
    int unsettled() const { return refused + failed; }
    bool operator==(const FetchCounts&) const = default;

    // "N priced, N no offer, N refused, N failed", as the window's status and the command line say it;
    // "N refused (N not asked)" when the run gave the shop up.
    QString text() const
    {
        const QString notAskedText =
            notAsked > 0 ? QStringLiteral(" (%1 not asked)").arg(notAsked) : QString();
        return QStringLiteral("%1 priced, %2 no offer, %3 refused%4, %5 failed")
            .arg(priced)
            .arg(noOffer)
            .arg(refused)
            .arg(notAskedText)
            .arg(failed);
    }
};

// The reason shown for a refused or failed request, e.g. "[GetPriceError] Refused by the shop (429),
// tried 3 times"; empty for a page that was read.
inline QString FetchReasonText(const FetchResult& result)
{
    const QString tries =
        result.tries == 1 ? QStringLiteral("tried once") : QStringLiteral("tried %1 times").arg(result.tries);
    const QString status = result.httpStatus > 0 ? QStringLiteral(" (%1)").arg(result.httpStatus) : QString();
    if (result.notAskedAfter > 0)
        return QStringLiteral("[GetPriceError] ") + NotAskedText(result);
    switch (result.outcome) {
    case FetchOutcome::Refused:
        return QStringLiteral("[GetPriceError] Refused by the shop") + status + QStringLiteral(", ") + tries;
    case FetchOutcome::Failed:
        return QStringLiteral("[GetPriceError] No page from the shop") + status + QStringLiteral(", ") +
               tries;
    case FetchOutcome::Priced:
    case FetchOutcome::NoOffer:
        break;
    }
    return QString();
}
