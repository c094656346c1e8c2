#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Writes a new .xlsx whose first worksheet holds 'block' at A1, row by row: each text as a number
// where it is a plain decimal number ("12", "-3.5", "12,50"; a leading zero keeps it a text),
// otherwise as text. The first 'headerRows' rows are bold with continuous medium borders, the
// rest has continuous thin borders, and every column is as wide as its longest text. Saved beside
// 'path' and renamed into place; throws WorkbookError on failure.
void SaveFormattedWorkbook(const QString& path, const QList<QStringList>& block, int headerRows);

// The width a spreadsheet column needs for these texts, in character widths of the default font:
// wide (East Asian) characters count twice, bold text a tenth more, plus a margin.
double FittedColumnWidth(const QStringList& texts, int boldCount);
