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
