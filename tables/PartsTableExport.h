#pragma once

#include "platform/EventPacer.h"
#include "platform/RunWindow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class CatalogueQuery;

// The parts table export: one CSV table per ticked brand, listing its parts in the ticked trade
// groups, read from the catalogue. The files are UTF-8 with a byte-order mark and CR LF after every
// line; the header names the columns artid, manufacturer, reference, name and price.

inline constexpr int kDefaultMaxRows = 1000000;

struct PartsTableBrand
{
    QString name; // as the brand list shows it
    int supid = 0;
};

struct PartsTableSettings
{
    // The working folder as typed; the native separator is appended when it does not end with one.
    QString folder;
    // Between the fields of a line; empty (fields back to back) for text typed into the box.
    QString separator = QStringLiteral(";");
    // Data rows per file: a brand with more continues in NAME_2.csv, NAME_3.csv ...; below 1 no split.
    int maxRows = kDefaultMaxRows;
    // The brand panel's title; the total label shows the text between its "[" and "]".
    QString brandsTitle;
    QList<PartsTableBrand> brands; // the ticked brands, in list order
    QList<int> tradeGroups;        // GAIDs of the ticked trade groups, in list order; none: all parts
    // Trade group name in the export language; empty when there is none.
    std::function<QString(int gaid)> tradeGroupName;
    // How often the window may process events while rows are written.
    std::chrono::milliseconds eventInterval = EventPacer::kDefaultInterval;
};

// The separator of the separator box's item: ";", "," or TAB for items 0 to 2, empty otherwise.
QString PartsTableSeparator(int item);
// The maximum number of rows field read as an integer; kDefaultMaxRows when it is none.
int PartsTableMaxRows(const QString& text);

// The statement for one brand, line by line; the GAID condition only with a non-empty GAID list
// ("10,20", no spaces).
QStringList PartsTableQuery(int supid, const QString& gaidList);

// The header line and a data line, without the line end. A value holding a double quote, the
// separator, CR or LF is written so that CSV readers get it back: inner double quotes doubled, and
// a part number then as one quoted field holding its formula. Other values are written as they are.
QString PartsTableHeader(const QString& separator);
QString PartsTableLine(int artid, const QString& brand, const QString& partNumber, const QString& groupName,
                       const QString& separator);

// One run on the window thread, through the catalogue query it is given and the progress window.
class PartsTableExport
{
public:
    PartsTableExport(CatalogueQuery& query, RunWindow& window, PartsTableSettings settings);

    // Exports every brand in turn: a brand without rows gets no file (an older one stays as it
    // was); a file name this run already wrote gets "_" + SUPID, and a name without letters or
    // digits becomes the SUPID. Split files NAME_N.csv of an earlier run beyond those this run
    // wrote for the brand are removed once the brand's rows are written (also after a stop),
    // each only when its first row names the same brand. Ends with StopExportData when the user stops, after
    // the current row; with DatabaseError when a query fails; with FileError when a file cannot be written.
    // The file in progress keeps the lines written so far in each case, except after a failed write, which
    // leaves the earlier file of that name as it was.
    void run();

    // Paths of the files written so far, in order.
    const QStringList& writtenFiles() const { return m_written; }
    // Paths of older split files removed so far, in order.
    const QStringList& removedFiles() const { return m_removed; }

private:
    void exportBrand(const PartsTableBrand& brand);
    // Removes stem_N.csv from N = firstStale on, as long as each is an earlier split file of the
    // brand; throws FileError when one cannot be removed.
    void removeStaleParts(const QString& stem, int firstStale, const QString& brandName);
    void throwIfStopped() const;
    QString groupName(int gaid);
    // The first of the candidate names (without ".csv") not yet written by this run.
    QString reserveName(const QStringList& candidates);

    CatalogueQuery& m_query;
    RunWindow& m_window;
    PartsTableSettings m_settings;
    QString m_folder;
    QString m_gaidList;
    QSet<QString> m_usedNames;
    QHash<int, QString> m_groupNames;
    QStringList m_written;
    QStringList m_removed;
};
