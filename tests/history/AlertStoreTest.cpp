// Rules and fired alerts in both kinds of store, and the move of a version-1 history to version 2.
#include "HistoryTestSupport.h"

#include "history/PriceHistoryStore.h"
#include "tests/fixtures/MariaDbServer.h"
#include "tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

using namespace historytest;

namespace {

enum class Backend { Sqlite, MariaDb };

class AlertStoreTest : public ::testing::TestWithParam<Backend>
{
protected:
    // SQLite opens the temp file afresh on each call, while MariaDB creates its database only on
    // the first call and then reuses it. Later opens in the same test therefore see what earlier
    // ones wrote. The version argument picks the schema; the default gives the current one, and 1
    // gives the old layout.
    std::unique_ptr<PriceHistoryStore> open(int version = PriceHistoryStore::kSchemaVersion)
    {
        if (GetParam() == Backend::Sqlite)
            return PriceHistoryStore::openFileAt(file(), 30000, version);
        // m_database being filled is what makes a second open reach the same database instead of a
        // new empty one, which the move from version one to two depends on.
        if (m_database.isEmpty())
            m_database = fixtures::CreateDatabase(QStringLiteral("alerts"));
        const fixtures::MariaDbInfo& info = fixtures::MariaDb();
        HistoryServer server;
        server.server = info.host;
        server.port = info.port;
        server.database = m_database;
        server.login = info.user;
        server.password = info.password;
        return PriceHistoryStore::openServerAt(server, version);
    }
    QString file() const { return m_dir.path(QStringLiteral("PriceHistory.sqlite")); }

    // Table names and the schema version, as the back end's own reader gives them.
    QStringList tables()
    {
        QStringList out;
        // Both branches read the raw tables with their own queries, not through the store, so the
        // check does not rely on the code it tests.
        if (GetParam() == Backend::Sqlite) {
            for (const QJsonValue& row :
                 SqliteRows(file(), "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')"))
                out << row.toArray().at(0).toString();
        } else {
            for (const QVariantList& row : fixtures::QuerySql(m_database, "SHOW TABLES"))
                out << row.at(0).toString();
        }
        // Sorting makes two listings compare equal whatever order the back end returns the names
        // in.
        out.sort();
        return out;
    }
    int version()
    {
        // Only the first row of schema_version is read, for either back end.
        if (GetParam() == Backend::Sqlite)
            return SqliteRows(file(), "SELECT version FROM schema_version").at(0).toArray().at(0).toInt();
        return fixtures::QuerySql(m_database, "SELECT version FROM schema_version").at(0).at(0).toInt();
    }

    // Owns the temporary folder that holds the SQLite file for the whole test.
    fixtures::TempDir m_dir;
    QString m_database;
};

// An empty part makes the rule cover every part, with no brand. Otherwise the brand is fixed to
// "A", the brand every observation in these tests uses.
AlertRule Rule(AlertCondition condition, double value, const QString& part = QString())
{
    AlertRule rule;
    rule.condition = condition;
    rule.value = value;
    rule.allParts = part.isEmpty();
    rule.brand = part.isEmpty() ? QString() : QStringLiteral("A");
    rule.part = part;
    return rule;
}

TEST_P(AlertStoreTest, AVersionOneHistoryIsMovedToVersionTwoInPlaceAndKeepsItsObservations)
{
    const qint64 t = At("2026-04-01T08:00:00.000");
    {
        // The inner scope closes the version-one store, so the upgrade has to happen on a
        // separate, later open.
        auto v1 = open(1);
        v1->record(
            {Obs(t, 3, "A", "P1", 10.0), Obs(t + 1, 4, "A", "P1", std::nullopt, FetchOutcome::NoOffer)});
    }
    const QStringList before = tables();
    EXPECT_EQ(version(), 1);
    EXPECT_FALSE(before.contains("alert_rules")) << fixtures::Std(before.join(' '));

    // Opening at the current version upgrades the existing version-one data in place.
    auto store = open();
    EXPECT_EQ(version(), 2);
    const QStringList after = tables();
    for (const char* name : {"alert_rules", "alert_states", "alerts", "observations", "samples"})
        EXPECT_TRUE(after.contains(name)) << name;
    // Both version-one rows survive the move, including the NoOffer row that has no price.
    ASSERT_EQ(store->observations("P1", "A").size(), 2);

    // The moved history alerts on the history it already had.
    store->addRule(Rule(AlertCondition::Change, 5, "P1"));
    // One day later (86400000 ms) the price is 12. The last price was 10, a 20 % change, which
    // meets the 5 % rule. The alert reports 10 as the old price, so the priceless NoOffer row at t
    // + 1 is not taken as the previous price.
    const QList<Observation> run{Obs(t + 86400000, 3, "A", "P1", 12.0)};
    store->record(run);
    const QList<FiredAlert> fired = store->evaluateAlerts(run);
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired[0].oldPrice, 10.0);
    EXPECT_EQ(fired[0].newPrice, 12.0);

    // Opening it again changes nothing more.
    store.reset();
    // The reopened store is discarded at once; only the version and table list it leaves behind
    // are checked.
    open();
    EXPECT_EQ(version(), 2);
    EXPECT_EQ(tables(), after);
}

TEST_P(AlertStoreTest, RulesAreAddedEditedListedAndRemoved)
{
    auto store = open();
    AlertRule below = Rule(AlertCondition::Below, 12.5, "P1");
    // The duplicate 7 is deliberate: the rule is listed back with shop rows sorted and
    // deduplicated, as {3, 7}.
    below.shopRows = {7, 3, 7};
    const qint64 first = store->addRule(below);
    // The part P9 is given, yet the rule is listed with allParts set, as its text shows.
    const qint64 second = store->addRule(Rule(AlertCondition::StoppedAnswering, 3, "P9"));
    EXPECT_GT(second, first);

    QList<AlertRule> rules = store->rules();
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].id, first);
    EXPECT_EQ(rules[0].shopRows, (QList<int>{3, 7}));
    EXPECT_EQ(rules[0].text(), "A P1 at shops 3, 7: price below 12.5 (before the factor)");
    EXPECT_GT(rules[0].createdMs, 0);
    EXPECT_TRUE(rules[1].allParts) << "a shop condition applies to every part";
    EXPECT_EQ(rules[1].text(), "every part at every shop: refused or failed 3 requests in a row");

    AlertRule edited = rules[0];
    edited.condition = AlertCondition::Change;
    edited.value = 5;
    edited.direction = ChangeDirection::Down;
    EXPECT_TRUE(store->updateRule(edited));
    rules = store->rules();
    EXPECT_EQ(rules[0].conditionText(), "change of at least 5 % down");
    // Editing a rule keeps its creation time.
    EXPECT_EQ(rules[0].createdMs, edited.createdMs);
    // No stored rule has this id, so the update reports false and changes nothing.
    edited.id = 999999;
    EXPECT_FALSE(store->updateRule(edited));

    EXPECT_TRUE(store->removeRule(first));
    // Removing the same id a second time returns false.
    EXPECT_FALSE(store->removeRule(first));
    EXPECT_EQ(store->rules().size(), 1);

    // The store throws HistoryError for each of these three values: Below at 0, NewLow at 0.5, and
    // LayoutChanged at 120.
    for (const AlertRule& bad : {Rule(AlertCondition::Below, 0, "P1"), Rule(AlertCondition::NewLow, 0.5),
                                 Rule(AlertCondition::LayoutChanged, 120)}) {
        EXPECT_THROW(store->addRule(bad), HistoryError) << fixtures::Std(bad.text());
    }
    AlertRule noPart = Rule(AlertCondition::Above, 3, "P1");
    // The rule names a part but has no brand, which addRule refuses.
    noPart.brand.clear();
    EXPECT_THROW(store->addRule(noPart), HistoryError);
    EXPECT_EQ(store->rules().size(), 1) << "nothing of a refused rule is stored";
}

TEST_P(AlertStoreTest, AlertsAreListedNewestFirstAndMarkedSeen)
{
    auto store = open();
    const qint64 rule = store->addRule(Rule(AlertCondition::Below, 10));
    const qint64 t = At("2026-04-01T08:00:00.000");
    // Two runs, the later one evaluated first: the list still goes by the time of the observations.
    const QList<Observation> later{Obs(t + 5000, 1, "A", "P2", 9.0)};
    const QList<Observation> earlier{Obs(t, 1, "A", "P1", 8.0), Obs(t + 1000, 2, "A", "P1", 7.5)};
    store->record(earlier + later);
    EXPECT_EQ(store->evaluateAlerts(later).size(), 1);
    EXPECT_EQ(store->evaluateAlerts(earlier).size(), 2);

    const QList<FiredAlert> alerts = store->alerts();
    ASSERT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts[0].part, "P2");
    EXPECT_EQ(alerts[1].shopRow, 2);
    EXPECT_EQ(alerts[2].newPrice, 8.0);
    EXPECT_EQ(alerts[2].ruleId, rule);
    EXPECT_EQ(alerts[2].ruleText, "every part at every shop: price below 10 (before the factor)");
    EXPECT_EQ(alerts[2].shop, "SHOP 1");
    // The argument limits the list to that many alerts.
    EXPECT_EQ(store->alerts(1).size(), 1);
    EXPECT_EQ(store->unseenCount(), 3);

    // markSeen returns how many alerts it newly marked, so repeating the call gives 0.
    EXPECT_EQ(store->markSeen({alerts[1].id}), 1);
    EXPECT_EQ(store->markSeen({alerts[1].id}), 0);
    EXPECT_EQ(store->unseenCount(), 2);
    EXPECT_TRUE(store->alerts()[1].seen);
    // Without ids it marks every alert still unseen, here the remaining 2.
    EXPECT_EQ(store->markSeen(), 2);
    EXPECT_EQ(store->unseenCount(), 0);

    // A removed rule's alerts stay, with the rule's text.
    store->removeRule(rule);
    EXPECT_EQ(store->alerts().size(), 3);
}

// The lambda names each instance Sqlite or MariaDb in the test output.
INSTANTIATE_TEST_SUITE_P(Backends, AlertStoreTest, ::testing::Values(Backend::Sqlite, Backend::MariaDb),
                         [](const auto& p) { return p.param == Backend::Sqlite ? "Sqlite" : "MariaDb"; });

} // namespace
