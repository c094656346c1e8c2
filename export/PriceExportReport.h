#pragma once

#include "harvest/FetchOutcome.h"
#include "history/AlertRule.h"

#include <QString>
#include <QStringList>

#include <vector>

// The run report of one priced file: one line per row that was asked for a price, so a seller sees
// which rows the shop refused or never answered, and which it has no offer for.

struct PriceReportRow
{
    int row = 0; // workbook row, from 2
    QString brand;
    QString partNumber;
    FetchResult fetch;
    double price = 0; // the price read, before the factor
};

inline const QString kReportSuffix = QStringLiteral(".report.csv");
// The report beside a copy: the copy's name without its last extension, then ".report.csv"
// ("a.changed.xlsx" -> "a.changed.report.csv"), named as the change report beside it. Earlier runs
// appended it to the full name ("a.changed.xlsx.report.csv"); the file list knows both.
QString PriceReportPath(const QString& copyPath);

// The header and one line per row in row order. Fields are split by 'separator' (";" when empty);
// a field holding the separator, a double quote, CR or LF is quoted with inner quotes doubled.
// The price is written with "." and only for priced rows; the status is empty when none arrived;
// the reason is said only for a row that was not asked ("not asked: the shop refused N requests in
// a row").
QStringList PriceReportLines(std::vector<PriceReportRow> rows, const QString& separator);

// Writes the report as UTF-8 with a byte-order mark and CR LF; throws AppError when it cannot.
void SavePriceReport(const QString& path, const std::vector<PriceReportRow>& rows, const QString& separator);

// After the run's alerts were evaluated: the report at 'path' gains a last column "alerts" naming,
// on each row of a brand and number that fired an alert, what fired ("change of at least 5 %:
// 10 -> 12", several split by " | "). A report none of whose rows fired one is left as it is, so
// its format changes only when there is something to tell. Returns whether it was rewritten;
// throws AppError when it cannot be read or written (the report then stays as it was).
bool AddAlertsToPriceReport(const QString& path, const QList<FiredAlert>& alerts, const QString& separator);
