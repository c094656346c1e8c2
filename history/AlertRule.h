#pragma once

#include "history/HistorySink.h"
#include "history/Observation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// Alerts: rules the seller sets on the price history, and the alerts they fired. Both live in the
// price history store (tables alert_rules, alert_states, alerts), so a team that shares a server
// shares them. Value types only; the store keeps them (PriceHistoryStore, PriceHistory).
//
// Prices in rules and alerts are the shop's prices as its page gave them, BEFORE the factor, the
// same numbers the history records and its chart draws. Times are milliseconds since 1970-01-01
// UTC. Percentages are plain numbers (5 means 5 %).

enum class AlertCondition {
    Below,            // a priced observation below value
    Above,            // a priced observation above value
    Change,           // at least value % away from the shop's previous priced observation of the part
    NewLow,           // below every priced observation of the shop's last value days (at least one)
    BackInOffer,      // priced, where the shop's previous settled observation read "no offer"
    GoneFromOffer,    // "no offer", where the shop's previous settled observation was priced
    StoppedAnswering, // the shop's last value requests (whatever the part) all refused or failed
    LayoutChanged,    // of a run's rows at the shop that were priced the previous time, at least
                      // value % now read "no offer" (and at least kLayoutMinRows such rows)
};

// Direction of a Change rule.
enum class ChangeDirection { Either, Up, Down };

// The stored names of conditions and directions ("below", "above", "change", "new-low",
// "back-in-offer", "gone-from-offer", "stopped-answering", "layout-changed"; "either", "up",
// "down"). These names are written into the store, so they never change.
QString AlertConditionName(AlertCondition condition);
std::optional<AlertCondition> AlertConditionFromName(const QString& name);
QString ChangeDirectionName(ChangeDirection direction);
std::optional<ChangeDirection> ChangeDirectionFromName(const QString& name);

// True for the conditions on one part at one shop (Below .. GoneFromOffer); false for the ones on
// a whole shop (StoppedAnswering, LayoutChanged), which apply to every part.
bool IsPartCondition(AlertCondition condition);
// True for Below, Above, Change and NewLow: they read prices, so refused and failed requests are
// no observation for them.
bool IsPriceCondition(AlertCondition condition);

struct AlertRule
{
    static constexpr int kDefaultNewLowDays = 30;
    static constexpr int kDefaultStoppedRequests = 3;
    static constexpr double kDefaultLayoutPercent = 80;
    // A layout rule needs at least this many rows priced before: one part going away is
    // "no longer offered", not a changed page.
    static constexpr int kLayoutMinRows = 5;

    qint64 id = 0; // 0 until the store added it
    // One part or every part. The number matches in any written form (its letters and digits,
    // as the catalogue compares numbers: "0986-424-815" is "0986424815"), the brand in any case.
    bool allParts = false;
    QString brand;
    QString part;
    // The supplier rows (0 to 95) the rule watches; empty means every shop.
    QList<int> shopRows;
    AlertCondition condition = AlertCondition::Below;
    // Below/Above: the price before the factor (> 0). Change: percent (> 0). NewLow: days (1 to
    // 3650). StoppedAnswering: requests in a row (1 to 1000). LayoutChanged: percent (> 0, <= 100).
    // Unused by BackInOffer and GoneFromOffer.
    double value = 0;
    ChangeDirection direction = ChangeDirection::Either; // Change only
    qint64 createdMs = 0;                                // set by the store when added

    // The value a condition takes when none is given (NewLow 30, StoppedAnswering 3,
    // LayoutChanged 80; 0 for the others, which need one).
    static double defaultValue(AlertCondition condition);

    // Empty when the rule can be stored, else why not (e.g. "a price rule needs a price above 0").
    // A shop condition with a part is not an error: it applies to every part (see normalized()).
    QString problem() const;
    // The rule as stored: shop conditions on every part, shop rows sorted without repeats.
    AlertRule normalized() const;

    // The condition as the seller reads it, e.g. "price below 12.5 (before the factor)",
    // "change of at least 5 % up", "new lowest price of 30 days", "back in offer",
    // "no longer offered", "refused or failed 3 requests in a row", "layout changed: 80 % no offer".
    QString conditionText() const;
    // Part and shops, e.g. "BOSCH 0 986 452 041 at shops 3, 7" or "every part at every shop".
    QString scopeText() const;
    // Both: scopeText() + ": " + conditionText().
    QString text() const;
    // True when the rule names this part (not every part), its number in any written form.
    bool isOfPart(const QString& brand, const QString& part) const;

    friend bool operator==(const AlertRule&, const AlertRule&) = default;
};

// One alert a rule fired.
struct FiredAlert
{
    qint64 id = 0;     // 0 until stored
    qint64 ruleId = 0; // the rule may have been removed since; ruleText still tells what it was
    QString ruleText;  // AlertRule::text() when it fired
    AlertCondition condition = AlertCondition::Below;
    int shopRow = 0;
    QString shop;
    // Empty for a shop condition (StoppedAnswering, LayoutChanged).
    QString brand;
    QString part;
    // Before the factor. Old: the previous priced observation (Change, NewLow: the lowest of the
    // days, GoneFromOffer: the last price), new: the price that fired it; unset where none applies.
    std::optional<double> oldPrice;
    std::optional<double> newPrice;
    // Shop conditions: e.g. "4 requests refused or failed in a row", "9 of 10 rows no offer".
    QString detail;
    qint64 firedMs = 0; // the time of the observation that fired it
    bool seen = false;

    // One line for standard error and mails, e.g.
    // "2026-05-04 10:00 UTC  BOSCH 0 986 452 041  Autodoc: 12.5 -> 11.2 (change of at least 5 %)".
    QString text() const;
};

// A sink in front of another one that keeps a copy of every observation of one run, so the
// alerts can be evaluated on the run after it ends (PriceHistory::evaluateAlerts). The runs know
// only HistorySink; hand them this one. Any thread may record; observations() after the run.
class RunObservations : public HistorySink
{
public:
    explicit RunObservations(HistorySink* next) : m_next(next) {}
    void record(QList<Observation> batch, bool runStart) override;
    QHash<ObservationKey, PricedPoint> lastPricedBefore(const QList<ObservationKey>& keys,
                                                        qint64 beforeMs) override;
    QList<Observation> observations() const;

private:
    HistorySink* m_next; // may be null: then the copy is all there is
    mutable std::mutex m_mutex;
    QList<Observation> m_seen;
};
