/*
 * Names, checks and renders price-alert rules and the alerts they fire. One table maps each
 * AlertCondition to its name and back; problem() rejects a rule whose scope or value does not fit
 * its condition, and normalized() clears the fields its condition ignores. conditionText and
 * scopeText build a rule's text, and FiredAlert::text builds one line per fired alert.
 * RunObservations keeps a copy of each observation batch under a mutex and passes batches and
 * price queries on to the next store, if one is set.
 */
#include "history/AlertRule.h"

#include "harvest/TextHelpers.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

struct ConditionName
{
    AlertCondition condition;
    const char* name;
};

// Both lookups below walk this one table, so a name round-trips to its condition; a condition
// missing here gets an empty name.
constexpr ConditionName kConditionNames[] = {
    {AlertCondition::Below, "below"},
    {AlertCondition::Above, "above"},
    {AlertCondition::Change, "change"},
    {AlertCondition::NewLow, "new-low"},
    {AlertCondition::BackInOffer, "back-in-offer"},
    {AlertCondition::GoneFromOffer, "gone-from-offer"},
    {AlertCondition::StoppedAnswering, "stopped-answering"},
    {AlertCondition::LayoutChanged, "layout-changed"},
};

// Up to 15 significant digits, without a trailing ".0".
QString Number(double value)
{
    // Examples: 12.5 gives "12.5", and 100.0 gives "100".
    return QString::number(value, 'g', 15);
}

} // namespace

QString AlertConditionName(AlertCondition condition)
{
    for (const ConditionName& c : kConditionNames)
        if (c.condition == condition)
            return QString::fromLatin1(c.name);
    return QString();
}

std::optional<AlertCondition> AlertConditionFromName(const QString& name)
{
    // Exact, case-sensitive match; any other text, the empty string included, gives nullopt.
    for (const ConditionName& c : kConditionNames)
        if (name == QLatin1String(c.name))
            return c.condition;
    return std::nullopt;
}

QString ChangeDirectionName(ChangeDirection direction)
{
    switch (direction) {
    case ChangeDirection::Up:
        return QStringLiteral("up");
    case ChangeDirection::Down:
        return QStringLiteral("down");
    case ChangeDirection::Either:
        // Either, and any value outside the listed cases, falls through to "either".
        break;
    }
    return QStringLiteral("either");
}

std::optional<ChangeDirection> ChangeDirectionFromName(const QString& name)
{
    if (name == QLatin1String("either"))
        return ChangeDirection::Either;
    if (name == QLatin1String("up"))
        return ChangeDirection::Up;
    if (name == QLatin1String("down"))
        return ChangeDirection::Down;
    return std::nullopt;
}

bool IsPartCondition(AlertCondition condition)
{
    // Every other condition concerns a part; these two concern a shop as a whole.
    return condition != AlertCondition::StoppedAnswering && condition != AlertCondition::LayoutChanged;
}

bool IsPriceCondition(AlertCondition condition)
{
    switch (condition) {
    case AlertCondition::Below:
    case AlertCondition::Above:
    case AlertCondition::Change:
    case AlertCondition::NewLow:
        return true;
    default:
        return false;
    }
}

double AlertRule::defaultValue(AlertCondition condition)
{
    switch (condition) {
    case AlertCondition::NewLow:
        return kDefaultNewLowDays;
    case AlertCondition::StoppedAnswering:
        return kDefaultStoppedRequests;
    case AlertCondition::LayoutChanged:
        return kDefaultLayoutPercent;
    default:
        // Below, Above, Change and the offer conditions start at 0, which problem() rejects for
        // the price and change ones.
        return 0;
    }
}

QString AlertRule::problem() const
{
    // Checks run in order, and the first failure is the one reported.
    if (IsPartCondition(condition) && !allParts && (brand.isEmpty() || part.isEmpty()))
        return QStringLiteral("a rule names a part (brand and number) or every part");
    for (int row : shopRows)
        if (row < 0 || row > 95)
            return QStringLiteral("shop row %1 is not one of 0 to 95").arg(row);
    // Only read for the day and request counts: 30 passes, 30.5 fails. The isfinite test comes
    // first in each case, so NaN and infinity never pass.
    const bool whole = std::floor(value) == value;
    switch (condition) {
    case AlertCondition::Below:
    case AlertCondition::Above:
        if (!std::isfinite(value) || value <= 0)
            return QStringLiteral("a price rule needs a price above 0");
        break;
    case AlertCondition::Change:
        if (!std::isfinite(value) || value <= 0)
            return QStringLiteral("a change rule needs a percentage above 0");
        break;
    case AlertCondition::NewLow:
        if (!std::isfinite(value) || !whole || value < 1 || value > 3650)
            return QStringLiteral("a new-low rule needs 1 to 3650 days");
        break;
    case AlertCondition::StoppedAnswering:
        if (!std::isfinite(value) || !whole || value < 1 || value > 1000)
            return QStringLiteral("a stopped-answering rule needs 1 to 1000 requests");
        break;
    case AlertCondition::LayoutChanged:
        if (!std::isfinite(value) || value <= 0 || value > 100)
            return QStringLiteral("a layout rule needs a percentage above 0 and at most 100");
        break;
    case AlertCondition::BackInOffer:
    case AlertCondition::GoneFromOffer:
        break;
    }
    return QString();
}

AlertRule AlertRule::normalized() const
{
    AlertRule out = *this;
    // Shop-level conditions and all-part rules keep no part, so after this step two such rules do
    // not differ by a leftover brand or number.
    if (!IsPartCondition(condition) || allParts) {
        out.allParts = true;
        out.brand.clear();
        out.part.clear();
    }
    // Sort, then unique, drops repeats: {5, 2, 5} becomes {2, 5}. An empty list stays empty, and
    // scopeText reads it as every shop.
    std::sort(out.shopRows.begin(), out.shopRows.end());
    out.shopRows.erase(std::unique(out.shopRows.begin(), out.shopRows.end()), out.shopRows.end());
    if (condition != AlertCondition::Change)
        out.direction = ChangeDirection::Either;
    if (condition == AlertCondition::BackInOffer || condition == AlertCondition::GoneFromOffer)
        out.value = 0;
    return out;
}

QString AlertRule::conditionText() const
{
    switch (condition) {
    case AlertCondition::Below:
        return QStringLiteral("price below %1 (before the factor)").arg(Number(value));
    case AlertCondition::Above:
        return QStringLiteral("price above %1 (before the factor)").arg(Number(value));
    case AlertCondition::Change: {
        const QString way = direction == ChangeDirection::Up     ? QStringLiteral(" up")
                            : direction == ChangeDirection::Down ? QStringLiteral(" down")
                                                                 : QString();
        // Only %1 and %2 are replaced, so the lone percent sign stays. Value 5 with Up gives
        // "change of at least 5 % up"; with Either it gives "change of at least 5 %".
        return QStringLiteral("change of at least %1 %%2").arg(Number(value), way);
    }
    case AlertCondition::NewLow:
        return QStringLiteral("new lowest price of %1 days").arg(Number(value));
    case AlertCondition::BackInOffer:
        return QStringLiteral("back in offer");
    case AlertCondition::GoneFromOffer:
        return QStringLiteral("no longer offered");
    case AlertCondition::StoppedAnswering:
        return QStringLiteral("refused or failed %1 requests in a row").arg(Number(value));
    case AlertCondition::LayoutChanged:
        return QStringLiteral("layout changed: %1 % no offer").arg(Number(value));
    }
    return QString();
}

QString AlertRule::scopeText() const
{
    const QString what = allParts || !IsPartCondition(condition) ? QStringLiteral("every part")
                                                                 : brand + QLatin1Char(' ') + part;
    if (shopRows.isEmpty())
        return what + QStringLiteral(" at every shop");
    QStringList rows;
    for (int row : shopRows)
        rows << QString::number(row);
    // Rows {3, 7} give "every part at shops 3, 7"; a part rule shows its brand, a space and its
    // number instead.
    return what + (shopRows.size() == 1 ? QStringLiteral(" at shop ") : QStringLiteral(" at shops ")) +
           rows.join(QStringLiteral(", "));
}

QString AlertRule::text() const
{
    return scopeText() + QStringLiteral(": ") + conditionText();
}

QString FiredAlert::text() const
{
    const QString when = QDateTime::fromMSecsSinceEpoch(firedMs, QTimeZone::utc())
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QString what = when + QStringLiteral(" UTC  ");
    if (!part.isEmpty())
        what += brand + QLatin1Char(' ') + part + QStringLiteral("  ");
    what += shop.isEmpty() ? QStringLiteral("shop %1").arg(shopRow) : shop;
    // A missing side of the price pair prints "-": old 12.5 with no new price gives ": 12.5 -> -".
    // The detail is used only when both prices are absent.
    if (oldPrice || newPrice) {
        what += QStringLiteral(": ") + (oldPrice ? Number(*oldPrice) : QStringLiteral("-")) +
                QStringLiteral(" -> ") + (newPrice ? Number(*newPrice) : QStringLiteral("-"));
    } else if (!detail.isEmpty()) {
        what += QStringLiteral(": ") + detail;
    }
    return what + QStringLiteral(" (") + ruleText + QLatin1Char(')');
}

void RunObservations::record(QList<Observation> batch, bool runStart)
{
    {
        const std::lock_guard lock(m_mutex);
        // The batch is copied here before it is moved on below; doing these steps in the other
        // order would store a moved-from list.
        m_seen.append(batch);
    }
    if (m_next)
        m_next->record(std::move(batch), runStart);
}

QHash<ObservationKey, PricedPoint> RunObservations::lastPricedBefore(const QList<ObservationKey>& keys,
                                                                     qint64 beforeMs)
{
    // With no next store, callers get an empty hash for any keys.
    return m_next ? m_next->lastPricedBefore(keys, beforeMs) : QHash<ObservationKey, PricedPoint>();
}

QList<Observation> RunObservations::observations() const
{
    const std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the caller can read it while record keeps appending.
    return m_seen;
}

bool AlertRule::isOfPart(const QString& otherBrand, const QString& otherPart) const
{
    // As the evaluation matches: letters and digits of the number, the brand in any case.
    const auto key = [](const QString& b, const QString& p) {
        const QString code = CleanCode(p);
        // The NUL keeps brand and number apart, so brand "AB" with number "C" differs from brand
        // "A" with number "BC". When CleanCode yields nothing, the number is compared as written.
        return b.toCaseFolded() + QChar(0) + (code.isEmpty() ? p : code);
    };
    // A rule for every part returns false here for any named part.
    return !allParts && key(brand, part) == key(otherBrand, otherPart);
}
