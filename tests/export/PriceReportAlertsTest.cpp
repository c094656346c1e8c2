// The run report gains the alerts its rows fired, and only then; read back by Python's csv module.
#include "export/PriceExportReport.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The CSV is parsed with the given delimiter and utf-8-sig so a leading BOM is dropped; the exit
// code is not checked, so a failed script yields an empty array and the size assertion fails.
QJsonArray CsvRows(const QString& path, const QString& separator)
{
    QProcess python;
    python.start(QStringLiteral(CORVINEL_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))"),
                  path, separator});
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// An empty optional price appears in the report as "-".
FiredAlert Alert(const QString& brand, const QString& part, const QString& rule,
                 std::optional<double> oldPrice, std::optional<double> newPrice)
{
    FiredAlert a;
    a.brand = brand;
    a.part = part;
    a.ruleText = rule;
    a.oldPrice = oldPrice;
    a.newPrice = newPrice;
    return a;
}

// The first brand holds a semicolon and quotes and the second reference a newline, so each
// separator's quoting is exercised; the third row fires no alert.
std::vector<PriceReportRow> Rows()
{
    FetchResult priced{FetchOutcome::Priced, 200, 1, 0};
    FetchResult none{FetchOutcome::NoOffer, 200, 1, 0};
    return {{2, QStringLiteral("A;B \"X\""), QStringLiteral("P1"), priced, 12.5},
            {3, QStringLiteral("ZETA"), QStringLiteral("P2\nb"), none, 0},
            {4, QStringLiteral("ZETA"), QStringLiteral("P3"), priced, 7}};
}

TEST(PriceReportAlerts, TheReportGainsAColumnOnlyWhenItsRowsFiredAlerts)
{
    // Every separator is tried because the added column must keep the existing quoting readable
    // with each.
    for (const QString& separator : {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("\t")}) {
        SCOPED_TRACE(separator.toStdString());
        fixtures::TempDir dir;
        const QString path = dir.path(QStringLiteral("t.changed.report.csv"));
        SavePriceReport(path, Rows(), separator);
        const QByteArray before = dir.read(QStringLiteral("t.changed.report.csv"));

        // Alerts of other parts, and of a shop (no part), leave it as it is.
        EXPECT_FALSE(AddAlertsToPriceReport(
            path,
            {Alert("ZETA", "P9", "ZETA P9 at every shop: back in offer", std::nullopt, 3),
             Alert("", "", "x", {}, {})},
            separator));
        EXPECT_EQ(dir.read(QStringLiteral("t.changed.report.csv")), before);

        // true once at least one alert matches a row and the column is added.
        EXPECT_TRUE(AddAlertsToPriceReport(
            path,
            {Alert("A;B \"X\"", "P1", "every part at every shop: price below 13 (before the factor)",
                   std::nullopt, 12.5),
             Alert("A;B \"X\"", "P1", "A;B \"X\" P1: a at shop 92: change of at least 5 %", 10, 12.5),
             Alert("ZETA", "P2\nb", "every part at every shop: no longer offered", 4, std::nullopt)},
            separator));
        const QJsonArray rows = CsvRows(path, separator);
        ASSERT_EQ(rows.size(), 4) << dir.read(QStringLiteral("t.changed.report.csv")).constData();
        EXPECT_EQ(rows[0].toArray().last().toString(), "alerts");
        EXPECT_EQ(rows[0].toArray().size(), 9);
        EXPECT_EQ(rows[1].toArray()[1].toString(), "A;B \"X\"");
        // Per row, the rule text after its last ": " is followed by old -> new price, with "-" for
        // a missing one, and several alerts are joined by " | " in the order given.
        EXPECT_EQ(rows[1].toArray()[8].toString(),
                  "price below 13 (before the factor): - -> 12.5 | change of at least 5 %: 10 -> 12.5");
        EXPECT_EQ(rows[2].toArray()[2].toString(), "P2\nb");
        EXPECT_EQ(rows[2].toArray()[8].toString(), "no longer offered: 4 -> -");
        // A row without alerts gets an empty cell, so every row keeps nine fields.
        EXPECT_EQ(rows[3].toArray()[8].toString(), "");
        EXPECT_EQ(rows[3].toArray()[6].toString(), "7") << "the other columns as they were";

        // Told once: a second call adds no second column.
        EXPECT_FALSE(AddAlertsToPriceReport(
            path, {Alert("ZETA", "P3", "every part at every shop: back in offer", std::nullopt, 7)},
            separator));
    }
}

} // namespace
