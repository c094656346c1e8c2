#pragma once

#include "history/Observation.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// How a price export's rows moved against the previous priced observation of the same shop,
// brand and number. Refused and failed rows say nothing about the shop's offer and are left out.
struct PriceChange
{
    enum class Kind { Rise, Drop, Unchanged, New, NoLongerOffered };
    Kind kind = Kind::Unchanged;
    QString part;
    QString brand;
    std::optional<double> previousPrice;
    std::optional<double> newPrice;
    // Change against the previous price, in per cent; only for rises and drops.
    std::optional<double> percent() const;
};

struct ChangeReport
{
    int rises = 0;
    int drops = 0;
    int unchanged = 0;
    int added = 0;              // priced now, never priced before
    int gone = 0;               // priced before, no offer now
    QList<PriceChange> changes; // every row but the unchanged ones, in row order
};

// 'rows' are one file's observations; 'previous' the latest priced observation before them.
ChangeReport BuildChangeReport(const QList<Observation>& rows,
                               const QHash<ObservationKey, PricedPoint>& previous);

// "Prices: 3 up, 2 down, 40 unchanged, 1 new, 0 no longer offered"
QString ChangeCountsText(const ChangeReport& report);

// "<copy name>.changes.csv" beside the copy: "a.changed.xlsx" -> "a.changed.changes.csv".
QString ChangeReportPath(const QString& copyPath);

// A CSV file (UTF-8 with BOM, fields split by 'separator', CR LF) with the header
// change,number,brand,previous price,new price,% change and one line per change. Written beside
// and renamed; throws FileError.
void SaveChangeReport(const QString& path, const ChangeReport& report,
                      const QString& separator = QStringLiteral(","));

// One CSV field: quoted when it holds the separator, a quote or a line break, inner quotes doubled.
QString CsvField(const QString& text, const QString& separator = QStringLiteral(","));
