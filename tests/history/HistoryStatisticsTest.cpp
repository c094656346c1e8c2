// The per-shop statistics, the chart's lines and the change report, on small tables of cases.
#include "HistoryTestSupport.h"

#include "history/ChangeReport.h"
#include "history/HistoryChartModel.h"
#include "history/ShopStatistics.h"
#include "tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace historytest;

namespace {

// Fixed reference time, so the 30-day window and every day offset give the same results on any run
// date.
const qint64 kNow = At("2026-06-30T12:00:00.000");
qint64 DaysAgo(double days)
{
    // Days may be fractional and are rounded to whole milliseconds, so DaysAgo(0.5) lies half a
    // kDayMs before kNow.
    return kNow - qint64(std::llround(days * double(kDayMs)));
}

using P = std::optional<double>;
// Short aliases keep each outcome in the case table readable inside one Obs call.
constexpr auto kFailed = FetchOutcome::Failed;
constexpr auto kRefused = FetchOutcome::Refused;
constexpr auto kNoOffer = FetchOutcome::NoOffer;

// One shop's observations with the expected value of each statistic; an empty P means that
// statistic must be absent, which the comparison treats as different from 0.
struct StatCase
{
    const char* name;
    QList<Observation> observations; // one shop
    P last, change, percent, minimum, maximum, average, lowest30;
    int count;
    FetchOutcome lastOutcome;
};

TEST(ShopStatistics, TableOfCases)
{
    // Worked numbers: "a rise" gives change 12.5 - 10 = 2.5, percent 2.5 / 10 = 25 and average
    // 11.25. Change is taken against the priced observation before the last one, not the first: in
    // the window case it is 4 - 3 = 1 and 1 / 3 = 33.3 %, while the minimum stays 1. The 1.0 falls
    // one millisecond outside the window, so lowest30 is 3. In the gaps case the count of 5
    // includes the three unpriced rows.
    const StatCase cases[] = {
        {"one observation",
         {Obs(DaysAgo(2), 92, "A", "P", 10.0)},
         10.0,
         {},
         {},
         10.0,
         10.0,
         10.0,
         10.0,
         1,
         FetchOutcome::Priced},
        {"a rise",
         {Obs(DaysAgo(5), 92, "A", "P", 10.0), Obs(DaysAgo(1), 92, "A", "P", 12.5)},
         12.5,
         2.5,
         25.0,
         10.0,
         12.5,
         11.25,
         10.0,
         2,
         FetchOutcome::Priced},
        {"equal prices",
         {Obs(DaysAgo(3), 92, "A", "P", 7.0), Obs(DaysAgo(2), 92, "A", "P", 7.0),
          Obs(DaysAgo(1), 92, "A", "P", 7.0)},
         7.0,
         0.0,
         0.0,
         7.0,
         7.0,
         7.0,
         7.0,
         3,
         FetchOutcome::Priced},
        // A failure is no price: the change spans it, the last outcome shows it.
        {"gaps are not prices",
         {Obs(DaysAgo(4), 92, "A", "P", 20.0), Obs(DaysAgo(3), 92, "A", "P", {}, kFailed),
          Obs(DaysAgo(2), 92, "A", "P", {}, kRefused), Obs(DaysAgo(1), 92, "A", "P", 15.0),
          Obs(DaysAgo(0.5), 92, "A", "P", {}, kNoOffer)},
         15.0,
         -5.0,
         -25.0,
         15.0,
         20.0,
         17.5,
         15.0,
         5,
         kNoOffer},
        {"never priced",
         {Obs(DaysAgo(1), 92, "A", "P", {}, kFailed)},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         1,
         kFailed},
        // Exactly 30 days ago is inside the window, a millisecond earlier is not.
        {"30-day window edges",
         {Obs(DaysAgo(30) - 1, 92, "A", "P", 1.0), Obs(DaysAgo(30), 92, "A", "P", 3.0),
          Obs(DaysAgo(10), 92, "A", "P", 4.0)},
         4.0,
         1.0,
         100.0 / 3.0,
         1.0,
         4.0,
         8.0 / 3.0,
         3.0,
         3,
         FetchOutcome::Priced},
        {"nothing in the last 30 days",
         {Obs(DaysAgo(40), 92, "A", "P", 9.0)},
         9.0,
         {},
         {},
         9.0,
         9.0,
         9.0,
         {},
         1,
         FetchOutcome::Priced},
    };
    for (const StatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Any order in: the statistics sort by time.
        QList<Observation> shuffled = c.observations;
        // Reversing puts the newest observation first, so code that took the last list element as
        // the latest price would fail every case with more than one observation.
        std::reverse(shuffled.begin(), shuffled.end());
        // Passing kNow instead of the clock fixes where the 30-day window starts.
        const QList<ShopStatistics> stats = ComputeShopStatistics(shuffled, kNow);
        // Every case uses row 92 only, so exactly one statistics entry is expected.
        ASSERT_EQ(stats.size(), 1);
        const ShopStatistics& s = stats[0];
        // Two absent values count as equal and one absent value fails; two present values may
        // differ by less than 1e-9, which absorbs rounding in expected values such as 100/3 and
        // 8/3.
        const auto near = [](const P& got, const P& want) {
            return got.has_value() == want.has_value() && (!got || std::abs(*got - *want) < 1e-9);
        };
        EXPECT_TRUE(near(s.lastPrice, c.last));
        EXPECT_TRUE(near(s.change, c.change));
        EXPECT_TRUE(near(s.changePercent, c.percent));
        EXPECT_TRUE(near(s.minimum, c.minimum));
        EXPECT_TRUE(near(s.maximum, c.maximum));
        EXPECT_TRUE(near(s.average, c.average));
        EXPECT_TRUE(near(s.lowest30Days, c.lowest30));
        // The count includes observations without a price, which is 5 in the gaps case.
        EXPECT_EQ(s.observationCount, c.count);
        // The last outcome follows the newest observation even when that one has no price.
        EXPECT_EQ(s.lastOutcome, c.lastOutcome);
    }
}

// Entries come sorted by shop row, not by input order: row 95 is passed first but is listed
// second.
TEST(ShopStatistics, OneEntryPerShopInRowOrderWithTheLatestCaption)
{
    Observation renamed = Obs(DaysAgo(1), 92, "A", "P", 3.0);
    // The caption is taken from the newest observation of row 92, which is one day later than its
    // other one.
    renamed.shop = "NEW NAME";
    const QList<ShopStatistics> stats = ComputeShopStatistics(
        {Obs(DaysAgo(2), 95, "A", "P", 1.0), Obs(DaysAgo(2), 92, "A", "P", 2.0), renamed}, kNow);
    ASSERT_EQ(stats.size(), 2);
    EXPECT_EQ(stats[0].shopRow, 92);
    EXPECT_EQ(stats[0].shop, "NEW NAME");
    EXPECT_EQ(stats[1].shopRow, 95);
}

// Chart lines are steps: each price is held until the next observation, and an unpriced
// observation breaks the line instead of dropping it to zero.
TEST(ChartSeries, PricesHoldUntilTheNextObservationAndMissingPricesAreGaps)
{
    const qint64 d = kDayMs;
    const QList<ChartSeries> series = BuildChartSeries({
        Obs(0, 92, "A", "P", 10.0), Obs(d, 92, "A", "P", 10.0), Obs(2 * d, 92, "A", "P", 12.0),
        Obs(3 * d, 92, "A", "P", {}, kRefused), Obs(4 * d, 92, "A", "P", 11.0),
        Obs(0, 93, "A", "P", {}, kFailed) // a shop with no price at all keeps its legend entry
    });
    ASSERT_EQ(series.size(), 2);
    const ChartSeries& s = series[0];
    ASSERT_EQ(s.segments.size(), 2);
    // The repeated 10 at day 1 is still a point. At 2d the 10 is carried over before the 12, which
    // gives the vertical step. The segment ends at 2d because the refused observation at 3d starts
    // a gap.
    EXPECT_EQ(s.segments[0],
              (QList<QPointF>{{0, 10}, {double(d), 10}, {double(2 * d), 10}, {double(2 * d), 12}}));
    // After the gap the line starts again with the lone point at 4d.
    EXPECT_EQ(s.segments[1], (QList<QPointF>{{double(4 * d), 11}}));
    // Change markers appear only where the price differs from the one before: 10 at 0, 12 at 2d
    // and 11 at 4d. The repeated 10 at day 1 gets none.
    EXPECT_EQ(s.changes, (QList<QPointF>{{0, 10}, {double(2 * d), 12}, {double(4 * d), 11}}));
    for (const auto& segment : s.segments) {
        for (const QPointF& p : segment)
            EXPECT_GT(p.y(), 0) << "a missing price is never drawn as 0";
    }
    // Row 93 has no price at all, but it still has a series, with no segments.
    EXPECT_EQ(series[1].shopRow, 93);
    EXPECT_TRUE(series[1].segments.isEmpty());
}

// Previous prices are keyed by shop row, brand and part. Each current row is sorted into up, down,
// unchanged, new or no longer offered. FAIL still has a previous price, but a failed fetch lands
// in no count. NEVER had no price before and has none now, so it is neither counted nor listed.
TEST(ChangeReport, CountsAndListsEveryKindOfChange)
{
    const QHash<ObservationKey, PricedPoint> previous = {
        {{92, "A", "UP"}, {1, 10.0}},   {{92, "A", "DOWN"}, {1, 10.0}}, {{92, "A", "SAME"}, {1, 10.0}},
        {{92, "A", "GONE"}, {1, 10.0}}, {{92, "A", "FAIL"}, {1, 10.0}}, {{93, "A", "NEW"}, {1, 50.0}},
    };
    const QList<Observation> rows = {
        Obs(9, 92, "A", "UP", 12.0),
        Obs(9, 92, "A", "DOWN", 8.0),
        Obs(9, 92, "A", "SAME", 10.0),
        Obs(9, 92, "A", "NEW", 5.0),
        Obs(9, 92, "A", "GONE", {}, kNoOffer),
        Obs(9, 92, "A", "FAIL", {}, kFailed),
        Obs(9, 92, "A", "NEVER", {}, kNoOffer),
    };
    const ChangeReport report = BuildChangeReport(rows, previous);
    // Each category counts one row: FAIL and NEVER are left out of every count.
    EXPECT_EQ(ChangeCountsText(report), "Prices: 1 up, 1 down, 1 unchanged, 1 new, 1 no longer offered");
    // Unchanged rows are counted but not listed, so only four of the rows become change entries.
    ASSERT_EQ(report.changes.size(), 4);
    EXPECT_EQ(report.changes[0].part, "UP");
    // Percent is the change over the previous price: (12 - 10) / 10 = +20, and for DOWN (8 - 10) /
    // 10 = -20.
    EXPECT_NEAR(*report.changes[0].percent(), 20.0, 1e-9);
    EXPECT_NEAR(*report.changes[1].percent(), -20.0, 1e-9);
    // NEW has a previous price only under row 93; the lookup includes the shop row, so for row 92
    // it is new.
    EXPECT_EQ(report.changes[2].kind, PriceChange::Kind::New) << "another shop's price is not this shop's";
    EXPECT_EQ(report.changes[3].kind, PriceChange::Kind::NoLongerOffered);

    fixtures::TempDir dir;
    // Only the final ".xlsx" is replaced; earlier dots in the name stay, giving
    // "a.b.changed.changes.csv".
    const QString path = ChangeReportPath(dir.path("a.b.changed.xlsx"));
    EXPECT_TRUE(path.endsWith("/a.b.changed.changes.csv"));
    SaveChangeReport(path, report);
    // Python's csv module is an independent reader; utf-8-sig drops a leading byte order mark if
    // one was written.
    const char* script = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f))))
)";
    const QJsonArray csvRows = RunPython(script, {path}).array();
    // One header row plus the four listed changes.
    ASSERT_EQ(csvRows.size(), 5);
    EXPECT_EQ(csvRows[0],
              QJsonArray({"change", "number", "brand", "previous price", "new price", "% change"}));
    // Prices are written without trailing zeros, while the percentage always has two decimals.
    EXPECT_EQ(csvRows[1], QJsonArray({"up", "UP", "A", "10", "12", "20.00"}));
    EXPECT_EQ(csvRows[2], QJsonArray({"down", "DOWN", "A", "10", "8", "-20.00"}));
    // A missing previous price, new price or percentage is written as an empty cell.
    EXPECT_EQ(csvRows[3], QJsonArray({"new", "NEW", "A", "", "5", ""}));
    EXPECT_EQ(csvRows[4], QJsonArray({"no longer offered", "GONE", "A", "10", "", ""}));
}

} // namespace
