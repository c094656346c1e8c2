// When rules fire: once per crossing, never on a refused or failed request, with the history
// before a new rule as its "previous". One table of runs per condition.
#include "HistoryTestSupport.h"

#include "history/PriceHistoryStore.h"
#include "tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <utility>

using namespace historytest;

namespace {

// Observation times are in milliseconds, so a day is this many of them.
constexpr qint64 kDay = 24LL * 3600 * 1000;
// Day d of a case is observed at kStart + d * kDay.
const qint64 kStart = At("2026-05-01T06:00:00.000");

// One observation: day of the run, shop row, part, and a price or an outcome without one.
struct Seen
{
    int day;
    int row;
    const char* part;
    // Empty for outcomes that carry no price.
    std::optional<double> price;
    // Defaults to Priced, so Priced() can leave it out while Without() sets it.
    FetchOutcome outcome = FetchOutcome::Priced;
};

// Every observation gets brand "A" in Observations; the part defaults to P1 and the shop row
// defaults to 1.
Seen Priced(int day, double price, const char* part = "P1", int row = 1)
{
    return {day, row, part, price};
}
Seen Without(int day, FetchOutcome outcome, const char* part = "P1", int row = 1)
{
    return {day, row, part, std::nullopt, outcome};
}

// The running count n is added in milliseconds. Observations of the same day therefore get
// distinct times that rise in list order, and history and runs keep the order they are written in.
QList<Observation> Observations(const QList<Seen>& seen)
{
    QList<Observation> out;
    int n = 0;
    for (const Seen& s : seen)
        out << Obs(kStart + s.day * kDay + n++, s.row, "A", s.part, s.price, s.outcome);
    return out;
}

struct Case
{
    const char* name;
    AlertRule rule;
    QList<Seen> history;     // recorded before the rule is added
    QList<QList<Seen>> runs; // each recorded, then evaluated
    // How many alerts evaluateAlerts returns after each run; it has one entry per run.
    QList<int> firedPerRun;
};

// A null part makes a rule on all parts with empty brand and part. An empty rows list means every
// shop, as the alert text "at every shop" at the end shows.
AlertRule On(AlertCondition condition, double value, const char* part = "P1", QList<int> rows = {},
             ChangeDirection direction = ChangeDirection::Either)
{
    AlertRule rule;
    rule.condition = condition;
    rule.value = value;
    rule.allParts = part == nullptr;
    rule.brand = part ? QStringLiteral("A") : QString();
    rule.part = part ? QString::fromLatin1(part) : QString();
    rule.shopRows = std::move(rows);
    rule.direction = direction;
    return rule;
}

// The same part written otherwise: "p-1" of brand "a" is P1 of A.
AlertRule WrittenOtherwise(AlertCondition condition, double value)
{
    AlertRule rule = On(condition, value);
    rule.brand = QStringLiteral("a");
    rule.part = QStringLiteral("p-1");
    return rule;
}

// Gives the first noOffer parts a NoOffer outcome and prices the next priced parts at 10 + index.
// For example, Shop(1, 7, 4, 2) gives P1 to P4 without an offer, P5 at 14 and P6 at 15. The sum
// must not pass the 8 names in parts.
QList<Seen> Shop(int day, int row, int noOffer, int priced)
{
    QList<Seen> out;
    static const char* parts[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
    int i = 0;
    for (; i < noOffer; ++i)
        out << Without(day, FetchOutcome::NoOffer, parts[i], row);
    for (int j = 0; j < priced; ++j, ++i)
        out << Priced(day, 10 + i, parts[i], row);
    return out;
}

// Short names keep the rows of the case table on one line.
const FetchOutcome kRefused = FetchOutcome::Refused;
const FetchOutcome kFailed = FetchOutcome::Failed;
const FetchOutcome kNoOffer = FetchOutcome::NoOffer;

TEST(AlertEvaluation, EachConditionFiresOncePerCrossing)
{
    // Trace of the first case: 12 is not below 10, so nothing fires. 9 fires, and 8 stays under
    // and fires nothing. The refusal and the later 9.5 keep the crossing held. 11 ends it, the
    // failure changes nothing, and 9 fires again.
    const QList<Case> cases = {
        {"below: once, held through a refusal, again after it was above",
         On(AlertCondition::Below, 10),
         {},
         {{Priced(1, 12)},
          {Priced(2, 9)},
          {Priced(3, 8)},
          {Without(4, kRefused)},
          {Priced(5, 9.5)},
          {Priced(6, 11)},
          {Without(7, kFailed)},
          {Priced(8, 9)}},
         {0, 1, 0, 0, 0, 0, 0, 1}},
        {"below: the first observation under a new rule fires",
         On(AlertCondition::Below, 10),
         {Priced(0, 8)},
         {{Priced(1, 8)}, {Priced(2, 8)}},
         {1, 0}},
        {"below: \"no offer\" is an observation that ends it",
         On(AlertCondition::Below, 10),
         {},
         {{Priced(1, 9)}, {Without(2, kNoOffer)}, {Priced(3, 9)}},
         {1, 0, 1}},
        {"above",
         On(AlertCondition::Above, 20),
         {},
         {{Priced(1, 19)},
          {Priced(2, 21)},
          {Without(3, kFailed)},
          {Priced(4, 22)},
          {Priced(5, 20)},
          {Priced(6, 20.5)}},
         {0, 1, 0, 0, 0, 1}},
        {"change either: the history before the rule is the previous; a level is no change",
         On(AlertCondition::Change, 5),
         {Priced(0, 100)},
         {{Priced(1, 110)},
          {Priced(2, 110)},
          {Priced(3, 104.5)},
          {Without(4, kRefused)},
          {Priced(5, 104.5)},
          {Priced(6, 104.51)}},
         {1, 0, 1, 0, 0, 0}},
        {"change: a cent is no news",
         On(AlertCondition::Change, 5),
         {Priced(0, 10)},
         {{Priced(1, 10.01)}, {Priced(2, 10)}},
         {0, 0}},
        {"change up only",
         On(AlertCondition::Change, 5, "P1", {}, ChangeDirection::Up),
         {Priced(0, 100)},
         {{Priced(1, 94)}, {Priced(2, 100)}, {Priced(3, 90)}},
         {0, 1, 0}},
        {"change down only",
         On(AlertCondition::Change, 5, "P1", {}, ChangeDirection::Down),
         {Priced(0, 100)},
         {{Priced(1, 106)}, {Priced(2, 100)}, {Priced(3, 110)}},
         {0, 1, 0}},
        {"change against the previous priced observation, past a \"no offer\"",
         On(AlertCondition::Change, 5),
         {Priced(0, 100)},
         {{Without(1, kNoOffer)}, {Priced(2, 100)}, {Without(3, kNoOffer)}, {Priced(4, 80)}},
         {0, 0, 0, 1}},
        {"new low of 30 days",
         On(AlertCondition::NewLow, 30),
         {Priced(0, 50), Priced(10, 40)},
         {{Priced(20, 45)}, {Priced(21, 39)}, {Priced(22, 38)}, {Priced(23, 38)}, {Priced(24, 37)}},
         {0, 1, 0, 0, 1}},
        {"new low: an older low out of the days does not count",
         On(AlertCondition::NewLow, 30),
         {Priced(0, 30), Priced(20, 36)},
         {{Priced(40, 35)}},
         {1}},
        {"new low of 60 days still sees it",
         On(AlertCondition::NewLow, 60),
         {Priced(0, 30), Priced(20, 36)},
         {{Priced(40, 35)}},
         {0}},
        {"new low: nothing to be lower than",
         On(AlertCondition::NewLow, 30),
         {},
         {{Priced(1, 5)}, {Priced(2, 4)}},
         {0, 1}},
        {"back in offer",
         On(AlertCondition::BackInOffer, 0),
         {Priced(0, 10)},
         {{Without(1, kNoOffer)},
          {Without(2, kRefused)},
          {Priced(3, 11)},
          {Priced(4, 11)},
          {Without(5, kNoOffer)},
          {Priced(6, 12)}},
         {0, 0, 1, 0, 0, 1}},
        {"no longer offered",
         On(AlertCondition::GoneFromOffer, 0),
         {Priced(0, 10)},
         {{Without(1, kNoOffer)},
          {Without(2, kNoOffer)},
          {Without(3, kFailed)},
          {Priced(4, 10)},
          {Without(5, kNoOffer)}},
         {1, 0, 0, 0, 1}},
        {"a rule's number in another written form",
         WrittenOtherwise(AlertCondition::Below, 10),
         {},
         {{Priced(1, 5, "P2")}, {Priced(2, 5)}},
         {0, 1}},
        {"a rule on one part and one shop watches nothing else",
         On(AlertCondition::Below, 10, "P1", {2}),
         {},
         {{Priced(1, 5, "P1", 1), Priced(1, 5, "P2", 2)}, {Priced(2, 5, "P1", 2)}},
         {0, 1}},
        {"stopped answering: 3 in a row over runs and parts",
         On(AlertCondition::StoppedAnswering, 3, nullptr),
         {Priced(0, 10, "P1", 5)},
         {{Without(1, kRefused, "P1", 5), Without(1, kFailed, "P2", 5)},
          {Without(2, kRefused, "P3", 5)},
          {Without(3, kRefused, "P1", 5)},
          {Without(4, kNoOffer, "P1", 5)},
          {Without(5, kRefused, "P1", 5), Without(5, kRefused, "P2", 5), Without(5, kRefused, "P3", 5)}},
         {0, 1, 0, 0, 1}},
        {"stopped answering: other shops are not it",
         On(AlertCondition::StoppedAnswering, 2, nullptr, {5}),
         {},
         {{Without(1, kRefused, "P1", 6), Without(1, kRefused, "P2", 6)}},
         {0}},
        {"layout changed at 80 %",
         On(AlertCondition::LayoutChanged, 80, nullptr),
         Shop(0, 7, 0, 6),
         {Shop(1, 7, 4, 2), Shop(2, 7, 0, 6), Shop(3, 7, 5, 1), Shop(4, 7, 0, 6), Shop(5, 7, 0, 6),
          Shop(6, 7, 5, 1)},
         // 4 of 6 is below 80 %; 5 of 6 fires; a run with too few rows priced before tells nothing.
         {0, 0, 1, 0, 0, 1}},
        {"layout changed needs enough rows",
         On(AlertCondition::LayoutChanged, 80, nullptr),
         Shop(0, 7, 0, 4),
         {Shop(1, 7, 4, 0)},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database, so no rules, history or fired state carry over between
        // cases.
        fixtures::TempDir dir;
        auto store = PriceHistoryStore::openFile(dir.path("PriceHistory.sqlite"));
        // History is recorded before the rule exists. The rule's first evaluation compares against
        // it as the previous state, but nothing fires for it on its own.
        store->record(Observations(c.history));
        store->addRule(c.rule);
        QList<int> fired;
        for (const QList<Seen>& run : c.runs) {
            const QList<Observation> observations = Observations(run);
            // Each run is recorded before it is evaluated, the order the application is meant to
            // use.
            store->record(observations);
            fired << int(store->evaluateAlerts(observations).size());
        }
        EXPECT_EQ(fired, c.firedPerRun);
    }
}

TEST(AlertEvaluation, AnAlertTellsThePricesItWasFiredBetween)
{
    fixtures::TempDir dir;
    auto store = PriceHistoryStore::openFile(dir.path("PriceHistory.sqlite"));
    // Row 1 has P1 at 100, then 80 on day 5. Row 3 has P2 at 7 on day 0.
    store->record(Observations({Priced(0, 100), Priced(5, 80), Priced(0, 7, "P2", 3)}));
    store->addRule(On(AlertCondition::Change, 5));
    store->addRule(On(AlertCondition::NewLow, 30));
    store->addRule(On(AlertCondition::GoneFromOffer, 0, nullptr));
    store->addRule(On(AlertCondition::StoppedAnswering, 1, nullptr, {3}));
    // Not recorded before the evaluation: the run's observations are enough.
    const QList<Observation> run = Observations({Priced(6, 70), Without(6, kNoOffer, "P2", 3)});
    // Four rules; three fire. Change sees 80 to 70, a 12.5 % drop. NewLow finds 70 below the
    // 30-day low of 80. GoneFromOffer fires for P2. StoppedAnswering does not fire, because "no
    // offer" is an answer, as the table case above shows.
    const QList<FiredAlert> fired = store->evaluateAlerts(run);
    ASSERT_EQ(fired.size(), 3);
    EXPECT_EQ(fired[0].condition, AlertCondition::Change);
    // The previous price is the latest priced observation, 80 on day 5, not the 100 of day 0.
    EXPECT_EQ(fired[0].oldPrice, 80.0);
    EXPECT_EQ(fired[0].newPrice, 70.0);
    EXPECT_EQ(fired[1].condition, AlertCondition::NewLow);
    EXPECT_EQ(fired[1].oldPrice, 80.0) << "the lowest of the days";
    EXPECT_EQ(fired[2].condition, AlertCondition::GoneFromOffer);
    EXPECT_EQ(fired[2].part, "P2");
    // The old price is P2's last price; with no offer there is no new price.
    EXPECT_EQ(fired[2].oldPrice, 7.0);
    EXPECT_FALSE(fired[2].newPrice.has_value());
    // The alert takes the time of the observation that fired it, here kStart + 6 * kDay + 1.
    EXPECT_EQ(fired[2].firedMs, run[1].observedMs);
    // The timestamp is six days after kStart, shown in UTC to the minute, so the extra millisecond
    // does not show. The rule with no shop rows reads "at every shop".
    EXPECT_EQ(fired[0].text(),
              "2026-05-07 06:00 UTC  A P1  SHOP 1: 80 -> 70 (A P1 at every shop: change of at "
              "least 5 %)");
    // Every fired alert is also kept in the store, where alerts() lists it.
    EXPECT_EQ(store->alerts().size(), 3);
}

} // namespace
