#pragma once

#include "harvest/InternetSession.h"
#include "harvest/PageRequest.h"
#include "harvest/SiteTable.h"
#include "settings/SettingsFiles.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <chrono>

// The template check: asks supplier rows for the price of one part with the price job the
// comparison runs, and tells in plain words what each step found and what the price export would
// read from the same page. A maintenance tool beside the program; the program itself takes no
// command-line options.

// One row as the program would ask it.
struct SiteCheckRow
{
    int index = 0;
    QString caption;
    SiteFields site;
    QString source; // where the row comes from, for the reader: the sites file or the built-in table
};

// How one row ended.
struct SiteCheckResult
{
    bool found = false; // the price text read as a number
    double value = 0;
    double exportValue = 0; // what the price export reads from the same page, 0 when none
    int status = 0;         // HTTP status of the answer, 0 when none came
    QString failedStep;     // plain words; empty when a price was found
    FetchResult fetch;      // how the request ended
};

// Runs the row's price job and, when 'out' is given, writes every step to it as it happens.
// Never throws; blocks for at most the session's limits and 'deadline'.
SiteCheckResult CheckSiteRow(const SiteCheckRow& row, const QString& brand, const QString& codePart,
                             InternetSession& session, std::chrono::milliseconds deadline, QTextStream* out);

// Checks every row with at most 'connections' (1..96) jobs at once, writing one line per row to
// 'out' in row order as soon as the rows before it are done. Returns the results in row order.
QList<SiteCheckResult> CheckSiteRows(const QList<SiteCheckRow>& rows, const QString& brand,
                                     const QString& codePart, InternetSession& session,
                                     std::chrono::milliseconds deadline, int connections, QTextStream& out);

// Where the command looks and how long it waits; tests give their own folder and short limits.
struct SiteCheckOptions
{
    QString folder = ProgramFolder(); // Tesmarin.ini (eBay sort choices), and Sites.json when it is there
    TransferLimits limits;
    std::chrono::milliseconds deadline = kPageDeadline;
};

inline constexpr int kSiteCheckDefaultConnections = 8;

// The command line without the program's name:
//   ROW BRAND PARTNUMBER | --all BRAND PARTNUMBER, with --sites FILE and --connections N.
// Returns the exit status: 0 when a price was found (with --all: by every row), 1 when not, 2 for
// a wrong command line or a sites file that cannot be used. Installs the sites file's rows while
// it runs and puts the earlier ones back.
int RunSiteCheck(const QStringList& arguments, QTextStream& out, QTextStream& err,
                 const SiteCheckOptions& options = {});
