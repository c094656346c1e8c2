#pragma once

#include "history/Observation.h"

#include <QList>
#include <QString>

// The rows of an exported history: a header, then one row per observation, oldest first, with
// the columns of the observations view (observed_at, source, shop_row, shop, brand, part, price,
// factor, outcome).
QList<QStringList> HistoryExportRows(const QList<Observation>& observations);

// The file to write for the name chosen in the save dialog with 'filter' (as the dialog gives it,
// "Workbook (*.xlsx)"): the name as typed when it ends in ".xlsx" or ".csv" (letter case aside),
// else with the chosen filter's extension added, so the type is the filter's.
QString HistoryExportPath(const QString& chosen, const QString& filter);

// Writes the rows as .xlsx (formatted like the comparison grid's workbook) when the path ends in
// ".xlsx", as CSV (UTF-8 with BOM, comma-separated, CR LF) otherwise. Beside and renamed; throws
// FileError or WorkbookError.
void SaveHistoryExport(const QString& path, const QList<Observation>& observations);
