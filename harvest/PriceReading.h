#pragma once

#include <QString>

// The markers a result page is cut at, with the part's placeholders filled in.
struct PriceMarkers
{
    QString startLine;
    QString nextStartLine;
    QString prefix;
    QString suffix;
};

// How the price text between the markers is taken before it is read as a number. The comparison
// trims plain-http prices and drops their no-break spaces; the price export, and the comparison on
// https pages, read the text exactly as cut. Meant: the site templates were written against this.
enum class PriceTextCleanup {
    AsCut,
    Trimmed,
};

// What reading one page found. Positions are character offsets, -1 when absent.
struct PriceReading
{
    qsizetype startAt = -1;  // the start line in the whole page
    qsizetype prefixAt = -1; // the price prefix in the whole page
    bool found = false;      // both were there; nothing below is set otherwise
    bool nextLooked = false; // the next start line is not blank and was looked for
    qsizetype nextAt = -1;   // the next start line, counted from the start line
    qsizetype priceAt = -1;  // the price prefix, counted from the page as cut so far
    qsizetype cutAt = 0;     // where the page as finally cut begins in the whole page
    QString cutText;         // the text between the prefix and the suffix as cut
    QString priceText;       // after the cleanup
    double value = 0;        // 0 when the text is no number
};

// The markers of a template's "getstartline", "getnextstartline" and "getprice" for one part.
PriceMarkers MakePriceMarkers(const QString& startLine, const QString& nextStartLine,
                              const QString& pricePattern, const QString& brand, const QString& codePart,
                              const QString& stripSet);

// Finds the price in a page: the start line and the price prefix must both be in the page (an empty
// one never is); the page is cut before the first start line, then before the first next start line
// after it (when one is given and found), then before the first price prefix in what is left, and
// the text between the prefix and the suffix is read as a price.
PriceReading ReadPrice(const QString& page, const PriceMarkers& markers, PriceTextCleanup cleanup);
