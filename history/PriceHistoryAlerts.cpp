// The alert half of the price history store: rules, where their crossings stand, fired alerts.
#include "history/PriceHistoryStore.h"

#include "harvest/TextHelpers.h"
#include "history/detail/StoreSql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// Shop rows are stored as comma-separated text: {3, 17} becomes "3,17", and an empty list becomes
// "".
QString ShopRowsText(const QList<int>& rows)
{
    QStringList texts;
    for (int row : rows)
        texts << QString::number(row);
    return texts.join(QLatin1Char(','));
}

QList<int> ShopRowsOf(const QString& text)
{
    QList<int> rows;
    // Empty pieces are skipped, so "" gives an empty list; a piece that is not a number reads as
    // 0.
    for (const QString& t : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        rows << t.toInt();
    return rows;
}

QVariant PriceValue(const std::optional<double>& price)
{
    // A typed null double, so a missing price binds as SQL NULL, not as 0.
    return price ? QVariant(*price) : QVariant(QMetaType::fromType<double>());
}

// A null QString binds as NULL; these columns hold "" instead.
QString Text(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// A rule's part matches the number in any written form (its letters and digits, as the catalogue
// compares numbers) and the brand in any letter case.
QString PartMatchKey(const QString& brand, const QString& part)
{
    const QString code = CleanCode(part);
    // The key is the case-folded brand, a NUL, then the cleaned code. The NUL keeps brand and part
    // apart. When CleanCode leaves nothing, the raw part is used, so such a part still has a key.
    return brand.toCaseFolded() + QChar(0) + (code.isEmpty() ? part : code);
}

bool Settled(FetchOutcome outcome)
{
    // Priced and NoOffer both say something about the offer; a refused or failed request does not.
    return outcome == FetchOutcome::Priced || outcome == FetchOutcome::NoOffer;
}

// What the history knew of one shop's offer of one part before the run.
struct KeyHistory
{
    // The latest answer, priced or no offer, before the run.
    std::optional<FetchOutcome> lastSettled;
    std::optional<double> lastPrice; // the latest priced observation
    QList<PricedPoint> recentPrices; // priced observations within the longest new-low window
};

// Where the crossings of one rule stand, by (shop row, brand, part); shop conditions use empty
// brand and part.
struct StateKey
{
    qint64 rule = 0;
    int shopRow = 0;
    QString brand;
    QString part;
    friend bool operator<(const StateKey& a, const StateKey& b)
    {
        return std::tie(a.rule, a.shopRow, a.brand, a.part) < std::tie(b.rule, b.shopRow, b.brand, b.part);
    }
};

// Absorbs floating-point error in the percent tests: a 10% drop computed as 9.9999999999 still
// meets a rule value of 10.
constexpr double kTolerance = 1e-9;

// The rule's stored columns, in the order of the INSERT and UPDATE statements.
void BindRuleFields(QSqlQuery& query, const AlertRule& rule)
{
    query.addBindValue(rule.allParts ? 1 : 0);
    query.addBindValue(Text(rule.brand));
    query.addBindValue(Text(rule.part));
    query.addBindValue(Text(ShopRowsText(rule.shopRows)));
    query.addBindValue(AlertConditionName(rule.condition));
    query.addBindValue(rule.value);
    query.addBindValue(ChangeDirectionName(rule.direction));
}

} // namespace

QList<AlertRule> PriceHistoryStore::rules() const
{
    // false: the named connection must already be open; this call does not open it.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, all_parts, brand, part, shop_rows, kind, value, direction, "
                                   "created_ms FROM alert_rules ORDER BY id")))
        throw HistoryError(m_description + QStringLiteral(": ") +
                           history::detail::SqlErrorText(query.lastError()));
    QList<AlertRule> out;
    while (query.next()) {
        const std::optional<AlertCondition> condition = AlertConditionFromName(query.value(5).toString());
        if (!condition)
            continue; // a condition of a newer version: not this version's to evaluate
        AlertRule rule;
        rule.id = query.value(0).toLongLong();
        rule.allParts = query.value(1).toInt() != 0;
        rule.brand = query.value(2).toString();
        rule.part = query.value(3).toString();
        rule.shopRows = ShopRowsOf(query.value(4).toString());
        rule.condition = *condition;
        rule.value = query.value(6).toDouble();
        // A direction this version cannot read becomes Either.
        rule.direction = ChangeDirectionFromName(query.value(7).toString()).value_or(ChangeDirection::Either);
        rule.createdMs = query.value(8).toLongLong();
        out << rule;
    }
    return out;
}

qint64 PriceHistoryStore::addRule(const AlertRule& given)
{
    // Checked before any SQL, and stored normalized, so addRule and updateRule keep the same form.
    if (const QString problem = given.problem(); !problem.isEmpty())
        throw HistoryError(problem);
    const AlertRule rule = given.normalized();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO alert_rules (all_parts, brand, part, shop_rows, kind, value, "
                                 "direction, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    BindRuleFields(query, rule);
    // created_ms takes the history clock's time, so a fixed test clock applies here too.
    query.addBindValue(HistoryNowMs());
    if (!query.exec())
        throw HistoryError(m_description + QStringLiteral(": ") +
                           history::detail::SqlErrorText(query.lastError()));
    return query.lastInsertId().toLongLong();
}

bool PriceHistoryStore::updateRule(const AlertRule& given)
{
    if (const QString problem = given.problem(); !problem.isEmpty())
        throw HistoryError(problem);
    const AlertRule rule = given.normalized();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // SQLite's BEGIN IMMEDIATE takes the write lock at once, so the update, count and delete see
    // no other writer in between.
    exec(m_server ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("UPDATE alert_rules SET all_parts = ?, brand = ?, part = ?, shop_rows = ?, "
                           "kind = ?, value = ?, direction = ? WHERE id = ?"));
        BindRuleFields(query, rule);
        query.addBindValue(rule.id);
        if (!query.exec())
            throw HistoryError(history::detail::SqlErrorText(query.lastError()));
        // MariaDB counts changed rows, not matched ones: ask whether the rule is there.
        QSqlQuery found(db);
        found.prepare(QStringLiteral("SELECT COUNT(*) FROM alert_rules WHERE id = ?"));
        found.addBindValue(rule.id);
        if (!found.exec() || !found.next())
            throw HistoryError(history::detail::SqlErrorText(found.lastError()));
        const bool exists = found.value(0).toInt() > 0;
        // Releases the count's result before the next statement runs on the same connection.
        found.finish();
        QSqlQuery forget(db);
        // Editing a rule drops its stored crossings. The changed rule starts as not active
        // everywhere and fires on the first observation that meets it.
        forget.prepare(QStringLiteral("DELETE FROM alert_states WHERE rule_id = ?"));
        forget.addBindValue(rule.id);
        if (!forget.exec())
            throw HistoryError(history::detail::SqlErrorText(forget.lastError()));
        exec(QStringLiteral("COMMIT"));
        return exists;
    } catch (const HistoryError& e) {
        // Any failed step undoes the whole edit, and the message gets the store's description in
        // front.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw HistoryError(m_description + QStringLiteral(": ") + e.message());
    }
}

bool PriceHistoryStore::removeRule(qint64 id)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    exec(m_server ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM alert_rules WHERE id = ?"));
        query.addBindValue(id);
        if (!query.exec())
            throw HistoryError(history::detail::SqlErrorText(query.lastError()));
        // True only when a row with this id existed; a missing id still commits and returns false.
        const bool removed = query.numRowsAffected() > 0;
        QSqlQuery forget(db);
        // The rule's crossing states go with it, so a later rule that reuses no state finds none
        // left.
        forget.prepare(QStringLiteral("DELETE FROM alert_states WHERE rule_id = ?"));
        forget.addBindValue(id);
        if (!forget.exec())
            throw HistoryError(history::detail::SqlErrorText(forget.lastError()));
        exec(QStringLiteral("COMMIT"));
        return removed;
    } catch (const HistoryError& e) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw HistoryError(m_description + QStringLiteral(": ") + e.message());
    }
}

QList<FiredAlert> PriceHistoryStore::alerts(int limit) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    QString sql =
        QStringLiteral("SELECT id, rule_id, rule, kind, shop_row, shop, brand, part, old_price, "
                       "new_price, detail, fired_ms, seen FROM alerts ORDER BY fired_ms DESC, id DESC");
    // A negative limit returns every alert, newest first, with ties broken by the higher id.
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    if (!query.exec(sql))
        throw HistoryError(m_description + QStringLiteral(": ") +
                           history::detail::SqlErrorText(query.lastError()));
    QList<FiredAlert> out;
    while (query.next()) {
        FiredAlert a;
        a.id = query.value(0).toLongLong();
        a.ruleId = query.value(1).toLongLong();
        a.ruleText = query.value(2).toString();
        // A kind this version cannot read is shown as Below, not dropped, unlike rules().
        a.condition = AlertConditionFromName(query.value(3).toString()).value_or(AlertCondition::Below);
        a.shopRow = query.value(4).toInt();
        a.shop = query.value(5).toString();
        a.brand = query.value(6).toString();
        a.part = query.value(7).toString();
        if (!query.value(8).isNull())
            a.oldPrice = query.value(8).toDouble();
        if (!query.value(9).isNull())
            a.newPrice = query.value(9).toDouble();
        a.detail = query.value(10).toString();
        a.firedMs = query.value(11).toLongLong();
        a.seen = query.value(12).toInt() != 0;
        out << a;
    }
    return out;
}

int PriceHistoryStore::markSeen(const QList<qint64>& ids)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (ids.isEmpty()) {
        // No ids means mark every unseen alert as seen; the count is whatever the driver reports.
        if (!query.exec(QStringLiteral("UPDATE alerts SET seen = 1 WHERE seen = 0")))
            throw HistoryError(m_description + QStringLiteral(": ") +
                               history::detail::SqlErrorText(query.lastError()));
        return query.numRowsAffected();
    }
    int changed = 0;
    query.prepare(QStringLiteral("UPDATE alerts SET seen = 1 WHERE id = ? AND seen = 0"));
    for (qint64 id : ids) {
        query.bindValue(0, id);
        if (!query.exec())
            throw HistoryError(m_description + QStringLiteral(": ") +
                               history::detail::SqlErrorText(query.lastError()));
        // numRowsAffected may give -1 when the count is unknown; max keeps it from lowering the
        // total.
        changed += std::max(0, query.numRowsAffected());
    }
    return changed;
}

qint64 PriceHistoryStore::unseenCount() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM alerts WHERE seen = 0")) || !query.next())
        throw HistoryError(m_description + QStringLiteral(": ") +
                           history::detail::SqlErrorText(query.lastError()));
    return query.value(0).toLongLong();
}

QList<FiredAlert> PriceHistoryStore::evaluateAlerts(const QList<Observation>& run)
{
    if (run.isEmpty())
        return {};
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    exec(m_server ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // States and fired alerts are written in one transaction, so either both are saved or
        // neither is. A rerun after a failure then sees the same states.
        const QList<FiredAlert> fired = evaluateInTransaction(run);
        exec(QStringLiteral("COMMIT"));
        return fired;
    } catch (const HistoryError& e) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        // rules() names the store itself.
        throw HistoryError(e.message().startsWith(m_description)
                               ? e.message()
                               : m_description + QStringLiteral(": ") + e.message());
    }
}

QList<FiredAlert> PriceHistoryStore::evaluateInTransaction(const QList<Observation>& run)
{
    // rules() leaves out conditions this version cannot evaluate; with no rules left, nothing is
    // read or written.
    const QList<AlertRule> allRules = rules();
    if (allRules.isEmpty())
        return {};
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    auto fail = [](const QSqlQuery& q) { throw HistoryError(history::detail::SqlErrorText(q.lastError())); };

    // The run by shop and part, each in time order.
    std::map<StateKey, QList<Observation>> byKey;
    std::map<int, QList<Observation>> byShop;
    for (const Observation& o : run) {
        // Rule 0 is a placeholder here: the key only groups the run by shop row, brand and part.
        byKey[StateKey{0, o.shopRow, o.brand, o.part}] << o;
        byShop[o.shopRow] << o;
    }
    auto byTime = [](const Observation& a, const Observation& b) { return a.observedMs < b.observedMs; };
    for (auto& [key, list] : byKey)
        std::stable_sort(list.begin(), list.end(), byTime);
    for (auto& [row, list] : byShop)
        std::stable_sort(list.begin(), list.end(), byTime);

    // Rules by part, so many rules on many parts stay cheap.
    QHash<QString, QList<const AlertRule*>> partRules;
    QList<const AlertRule*> everyPartRules;
    QList<const AlertRule*> shopRules;
    int longestNewLow = 0;
    // Each rule goes to exactly one group: shop conditions, part conditions on every part, or part
    // conditions keyed by PartMatchKey.
    for (const AlertRule& rule : allRules) {
        if (!IsPartCondition(rule.condition))
            shopRules << &rule;
        else if (rule.allParts)
            everyPartRules << &rule;
        else
            partRules[PartMatchKey(rule.brand, rule.part)] << &rule;
        if (rule.condition == AlertCondition::NewLow)
            longestNewLow = std::max(longestNewLow, int(rule.value));
    }
    auto watches = [](const AlertRule& rule, int shopRow) {
        // An empty shop list watches every shop.
        return rule.shopRows.isEmpty() || rule.shopRows.contains(shopRow);
    };

    // Where the crossings stand.
    std::map<StateKey, bool> states;
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // All stored crossings are loaded once; a key with no row counts as not active.
        if (!query.exec(QStringLiteral("SELECT rule_id, shop_row, brand, part, active FROM alert_states")))
            fail(query);
        while (query.next())
            states[StateKey{query.value(0).toLongLong(), query.value(1).toInt(), query.value(2).toString(),
                            query.value(3).toString()}] = query.value(4).toInt() != 0;
    }
    std::map<StateKey, bool> changedStates;
    QList<FiredAlert> fired;

    // Crossing: fires when the condition turns true; nullopt leaves the state as it is.
    auto step = [&](const AlertRule& rule, int shopRow, const QString& brand, const QString& part,
                    std::optional<bool> condition) {
        // Edge-triggered. false→true saves true and fires; true→true does nothing; true→false
        // saves false and re-arms the rule; nullopt changes nothing. Only changed keys go to
        // changedStates for saving.
        if (!condition)
            return false;
        const StateKey key{rule.id, shopRow, brand, part};
        const auto it = states.find(key);
        const bool was = it != states.end() && it->second;
        if (was != *condition) {
            states[key] = *condition;
            changedStates[key] = *condition;
        }
        return !was && *condition;
    };
    auto alertOf = [](const AlertRule& rule, const Observation& o) {
        FiredAlert a;
        a.ruleId = rule.id;
        a.ruleText = rule.text();
        a.condition = rule.condition;
        a.shopRow = o.shopRow;
        a.shop = o.shop;
        a.firedMs = o.observedMs;
        return a;
    };

    // One pass back in time over the key's answers (priced or "no offer") gives the previous
    // answer, the previous price and the prices of the longest new-low window.
    QSqlQuery earlier(db);
    earlier.setForwardOnly(true);
    // Only the two settled outcomes are read, newest first, with the same-time order fixed by id.
    earlier.prepare(QStringLiteral(
        "SELECT s.observed_ms, s.outcome, s.price FROM parts p JOIN samples s ON s.part_id = p.id "
        "JOIN shops sh ON sh.id = s.shop_id WHERE p.part = ? AND p.brand = ? AND sh.shop_row = ? "
        "AND s.outcome IN (0, 1) AND s.observed_ms < ? ORDER BY s.observed_ms DESC, s.id DESC"));
    auto historyOf = [&](const StateKey& key, qint64 beforeMs, bool wantsLows) {
        KeyHistory h;
        earlier.bindValue(0, key.part);
        earlier.bindValue(1, key.brand);
        earlier.bindValue(2, key.shopRow);
        earlier.bindValue(3, beforeMs);
        if (!earlier.exec())
            fail(earlier);
        // For a 30-day window, since is 30 days before the run's first observation for this key.
        // Without new-low rules, since equals beforeMs, and the scan stops at the first price.
        const qint64 since = wantsLows ? beforeMs - qint64(longestNewLow) * 24 * 3600 * 1000 : beforeMs;
        while (earlier.next()) {
            const qint64 at = earlier.value(0).toLongLong();
            const bool priced = earlier.value(1).toInt() == 0;
            if (!h.lastSettled)
                h.lastSettled = priced ? FetchOutcome::Priced : FetchOutcome::NoOffer;
            if (priced) {
                const double price = earlier.value(2).toDouble();
                if (!h.lastPrice)
                    h.lastPrice = price;
                if (at >= since)
                    h.recentPrices << PricedPoint{at, price};
            }
            // lastSettled is set from the first row read, so once a price is known and rows fall
            // before the window, nothing more is needed.
            if (h.lastPrice && at < since)
                break;
        }
        // Frees the result set so the prepared statement can be bound again for the next key.
        earlier.finish();
        return h;
    };

    // Rows of each shop whose previous settled observation was priced, and how many now read "no offer".
    struct LayoutCount
    {
        int pricedBefore = 0;
        int noOfferNow = 0;
    };
    QHash<int, LayoutCount> layout;
    const bool anyLayoutRule = std::any_of(shopRules.begin(), shopRules.end(), [](const AlertRule* r) {
        return r->condition == AlertCondition::LayoutChanged;
    });

    for (const auto& [key, list] : byKey) {
        QList<const AlertRule*> matching;
        for (const AlertRule* rule : partRules.value(PartMatchKey(key.brand, key.part)))
            if (watches(*rule, key.shopRow))
                matching << rule;
        for (const AlertRule* rule : everyPartRules)
            if (watches(*rule, key.shopRow))
                matching << rule;
        // With no rule to check and no layout rule, the history query for this key is skipped.
        if (matching.isEmpty() && !anyLayoutRule)
            continue;
        const bool wantsLows = std::any_of(matching.begin(), matching.end(), [](const AlertRule* r) {
            return r->condition == AlertCondition::NewLow;
        });
        // h holds what was known before the run's first observation for this key. The loop below
        // moves it forward after each observation.
        KeyHistory h = historyOf(key, list.first().observedMs, wantsLows);

        if (anyLayoutRule) {
            const auto last = std::find_if(list.rbegin(), list.rend(),
                                           [](const Observation& o) { return Settled(o.outcome); });
            // A row counts toward layout only if its last settled answer before the run was
            // priced. It counts as "no offer now" when its latest settled answer in the run is
            // NoOffer.
            if (last != list.rend() && h.lastSettled == FetchOutcome::Priced) {
                ++layout[key.shopRow].pricedBefore;
                if (last->outcome == FetchOutcome::NoOffer)
                    ++layout[key.shopRow].noOfferNow;
            }
        }

        for (const Observation& o : list) {
            // A refused or failed request tells nothing of the offer.
            if (!Settled(o.outcome))
                continue;
            // A Priced outcome without a price counts as not priced in every condition below.
            const bool priced = o.outcome == FetchOutcome::Priced && o.price.has_value();
            const std::optional<double> price = priced ? o.price : std::nullopt;
            for (const AlertRule* rule : matching) {
                std::optional<bool> condition;
                FiredAlert a = alertOf(*rule, o);
                a.brand = o.brand;
                a.part = o.part;
                a.newPrice = price;
                switch (rule->condition) {
                case AlertCondition::Below:
                    // A no-offer answer makes Below false, which re-arms the rule, so a return
                    // below the value fires again.
                    condition = priced && *price < rule->value;
                    a.oldPrice = h.lastPrice;
                    break;
                case AlertCondition::Above:
                    condition = priced && *price > rule->value;
                    a.oldPrice = h.lastPrice;
                    break;
                case AlertCondition::Change: {
                    bool changed = false;
                    // A previous price of 0 or none gives no change, which avoids division by
                    // zero.
                    if (priced && h.lastPrice && *h.lastPrice > 0) {
                        // With a last price of 20 and a new price of 18, percent is -10. Down with
                        // value 10 fires (10 >= 10 - 1e-9); Up does not; Either does.
                        const double percent = (*price - *h.lastPrice) / *h.lastPrice * 100;
                        const double wanted = rule->value - kTolerance;
                        changed = rule->direction == ChangeDirection::Up     ? percent >= wanted
                                  : rule->direction == ChangeDirection::Down ? -percent >= wanted
                                                                             : std::abs(percent) >= wanted;
                    }
                    condition = changed;
                    a.oldPrice = h.lastPrice;
                    break;
                }
                case AlertCondition::NewLow: {
                    // With a value of 30, the prices in [now - 30 days, now) count. The condition
                    // holds only strictly below the lowest of them. With no price in the window it
                    // is false, so the first price never fires.
                    const qint64 since = o.observedMs - qint64(rule->value) * 24 * 3600 * 1000;
                    std::optional<double> lowest;
                    for (const PricedPoint& p : h.recentPrices)
                        if (p.observedMs >= since && p.observedMs < o.observedMs)
                            lowest = lowest ? std::min(*lowest, p.price) : p.price;
                    condition = priced && lowest && *price < *lowest;
                    a.oldPrice = lowest;
                    break;
                }
                case AlertCondition::BackInOffer:
                    condition = priced && h.lastSettled == FetchOutcome::NoOffer;
                    a.oldPrice = h.lastPrice;
                    break;
                case AlertCondition::GoneFromOffer:
                    condition = !priced && h.lastSettled == FetchOutcome::Priced;
                    a.oldPrice = h.lastPrice;
                    break;
                case AlertCondition::StoppedAnswering:
                // Shop conditions are checked once per shop below; nullopt here leaves their state
                // alone.
                case AlertCondition::LayoutChanged:
                    break;
                }
                if (step(*rule, o.shopRow, o.brand, o.part, condition))
                    fired << a;
            }
            // Moving h forward lets the next observation of the same key in the run compare
            // against this one.
            h.lastSettled = priced ? FetchOutcome::Priced : FetchOutcome::NoOffer;
            if (priced) {
                h.lastPrice = price;
                h.recentPrices << PricedPoint{o.observedMs, *price};
            }
        }
    }

    // Shop conditions, once per shop of the run.
    QSqlQuery lastRequests(db);
    lastRequests.setForwardOnly(true);
    lastRequests.prepare(QStringLiteral(
        "SELECT s.outcome FROM samples s JOIN shops sh ON sh.id = s.shop_id WHERE sh.shop_row = ? "
        "AND s.observed_ms < ? ORDER BY s.observed_ms DESC, s.id DESC LIMIT ?"));
    for (const auto& [shopRow, list] : byShop) {
        // A shop alert takes its time and shop name from the shop's latest observation in the run.
        const Observation& lastOfShop = list.last();
        for (const AlertRule* rule : shopRules) {
            if (!watches(*rule, shopRow))
                continue;
            FiredAlert a = alertOf(*rule, lastOfShop);
            std::optional<bool> condition;
            if (rule->condition == AlertCondition::StoppedAnswering) {
                const int wanted = int(rule->value);
                int inARow = 0;
                bool broken = false;
                // Counts refused or failed requests back from the newest observation, stopping at
                // a settled answer or at the wanted count.
                for (auto it = list.rbegin(); it != list.rend() && inARow < wanted && !broken; ++it) {
                    if (Settled(it->outcome))
                        broken = true;
                    else
                        ++inARow;
                }
                // When the run is too short, up to the missing number of earlier samples are read.
                // Wanted 5 with 3 failures in the run reads 2 more, and two unsettled ones give 5
                // in a row.
                if (!broken && inARow < wanted) {
                    lastRequests.bindValue(0, shopRow);
                    lastRequests.bindValue(1, list.first().observedMs);
                    lastRequests.bindValue(2, wanted - inARow);
                    if (!lastRequests.exec())
                        fail(lastRequests);
                    while (!broken && lastRequests.next()) {
                        if (lastRequests.value(0).toInt() <= 1)
                            broken = true;
                        else
                            ++inARow;
                    }
                    lastRequests.finish();
                }
                // A settled answer anywhere in the streak makes the condition false, which re-arms
                // the rule.
                condition = !broken && inARow >= wanted;
                a.detail = QStringLiteral("%1 requests refused or failed in a row").arg(inARow);
            } else {
                const LayoutCount count = layout.value(shopRow);
                // Below kLayoutMinRows the state is left unchanged. Otherwise, with value 50 and
                // 10 rows priced before, 5 now reading no offer gives 500 >= 500 - tolerance, so
                // the rule fires.
                if (count.pricedBefore >= AlertRule::kLayoutMinRows)
                    condition = count.noOfferNow * 100.0 >= rule->value * count.pricedBefore - kTolerance;
                a.detail = QStringLiteral("%1 of %2 rows priced before read no offer")
                               .arg(count.noOfferNow)
                               .arg(count.pricedBefore);
            }
            if (step(*rule, shopRow, QString(), QString(), condition))
                fired << a;
        }
    }

    QSqlQuery saveState(db);
    saveState.prepare(QStringLiteral(
        "REPLACE INTO alert_states (rule_id, shop_row, brand, part, active) VALUES (?, ?, ?, ?, ?)"));
    // Only states that changed are written, each once with its final value, even if it flipped
    // several times in the run.
    for (const auto& [key, active] : changedStates) {
        saveState.bindValue(0, key.rule);
        saveState.bindValue(1, key.shopRow);
        // Shop conditions use empty brand and part; Text stores them as "", matching the keys read
        // back.
        saveState.bindValue(2, Text(key.brand));
        saveState.bindValue(3, Text(key.part));
        saveState.bindValue(4, active ? 1 : 0);
        if (!saveState.exec())
            fail(saveState);
    }

    // Alerts are stored and returned in time order; the stable sort keeps evaluation order for
    // equal times.
    std::stable_sort(fired.begin(), fired.end(),
                     [](const FiredAlert& a, const FiredAlert& b) { return a.firedMs < b.firedMs; });
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO alerts (rule_id, rule, kind, shop_row, shop, brand, part, old_price, new_price, detail, "
        "fired_ms, seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
    for (FiredAlert& a : fired) {
        insert.bindValue(0, a.ruleId);
        insert.bindValue(1, Text(a.ruleText));
        insert.bindValue(2, AlertConditionName(a.condition));
        insert.bindValue(3, a.shopRow);
        insert.bindValue(4, Text(a.shop));
        insert.bindValue(5, Text(a.brand));
        insert.bindValue(6, Text(a.part));
        insert.bindValue(7, PriceValue(a.oldPrice));
        insert.bindValue(8, PriceValue(a.newPrice));
        insert.bindValue(9, Text(a.detail));
        insert.bindValue(10, a.firedMs);
        if (!insert.exec())
            fail(insert);
        // The stored id is set on each returned alert, so the caller can pass it to markSeen.
        a.id = insert.lastInsertId().toLongLong();
    }
    return fired;
}
