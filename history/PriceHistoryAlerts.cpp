// The alert half of the price history store: rules, their crossings, fired alerts.
#include "history/PriceHistoryStore.h"

qint64 PriceHistoryStore::addRule(const AlertRule&)
{
    throw HistoryError(QStringLiteral("alerts are not available yet"));
}

bool PriceHistoryStore::updateRule(const AlertRule&)
{
    throw HistoryError(QStringLiteral("alerts are not available yet"));
}

bool PriceHistoryStore::removeRule(qint64)
{
    throw HistoryError(QStringLiteral("alerts are not available yet"));
}

QList<AlertRule> PriceHistoryStore::rules() const
{
    return {};
}

QList<FiredAlert> PriceHistoryStore::alerts(int) const
{
    return {};
}

int PriceHistoryStore::markSeen(const QList<qint64>&)
{
    return 0;
}

qint64 PriceHistoryStore::unseenCount() const
{
    return 0;
}

QList<FiredAlert> PriceHistoryStore::evaluateAlerts(const QList<Observation>&)
{
    return {};
}
