#pragma once

#include <QList>
#include <QString>

// A watch list: the parts a nightly comparison asks the shops for.
struct WatchedPart
{
    QString number;
    QString brand;
};

// The parts of the list at 'path': a text file (UTF-8) with one part per line, number and brand
// separated by a tab or ";", blank lines and lines starting with "#" skipped; or a parts table or
// workbook (.csv, .xlsx, .xlsm, .xls, .ods) with "manufacturer" and "reference" in row 1, its rows
// without either skipped. A .csv without those words in its first line is read as a text list.
// Throws CommandFailure (ExitBadInput) naming the file, and the line of a text list, for a list
// that cannot be read, a line without a brand, or a list without parts.
QList<WatchedPart> ReadWatchList(const QString& path);
