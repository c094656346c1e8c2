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

// One cell of a styled sheet: empty, a text or a number, plain, marked as the row's best, or set
// apart (a cell that says why there is no value).
struct StyledCell
{
    enum class Kind { Empty, Text, Number };
    enum class Look { Plain, Best, Apart };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    Look look = Look::Plain;

    static StyledCell textCell(const QString& text, Look look = Look::Plain)
    {
        return {Kind::Text, text, 0, look};
    }
    static StyledCell numberCell(double number, Look look = Look::Plain)
    {
        return {Kind::Number, {}, number, look};
    }
};

// A worksheet of rows; the first 'headerRows' are bold and frozen.
struct StyledSheet
{
    QString name;
    QList<QList<StyledCell>> rows;
    int headerRows = 1;
};

// Writes a new .xlsx with these worksheets in order: numbers as numbers, the best cells on a green
// fill, the cells set apart in grey italics, every column as wide as its longest text. Saved beside
// 'path' and renamed into place; throws WorkbookError on failure.
void SaveStyledWorkbook(const QString& path, const QList<StyledSheet>& sheets);
