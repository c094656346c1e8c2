#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <chrono>
#include <cstdio>

class CatalogueConnection;
class QCommandLineParser;
class SettingsStore;

// Exit statuses of corvinel-run.
enum RunStatus {
    ExitDone = 0,              // everything done
    ExitSomeFailed = 1,        // done, but some rows refused or failed
    ExitBadInput = 2,          // bad usage or input; the message says which and how to fix it
    ExitNoCatalogue = 3,       // the catalogue server unreachable
    ExitAllRequestsFailed = 4, // nothing priced: every request to the shop failed or was refused
};

// Ends a command with a message on standard error and an exit status.
struct CommandFailure
{
    int status;
    QString message;
};

// What every subcommand shares: the streams, the program folder and its settings file.
class PriceHistory;
struct Observation;
struct FiredAlert;

struct RunContext
{
    RunContext(QTextStream& o, QTextStream& e) : out(o), err(e) {}

    QTextStream& out; // results only
    QTextStream& err; // messages
    std::FILE* progressStream = stderr;
    QString folder;       // the program folder, with a trailing separator (Sites.json, eBay choices)
    QString settingsPath; // Tesmarin.ini, or the file of --settings
    bool quiet = false;
    std::chrono::milliseconds progressEvery{5000};

    // A line on standard error unless quiet.
    void note(const QString& text) const;
};

// The price history the window records into (the program folder's file, or the shared server of
// the settings file), so an unattended run is remembered too. Its notices go to standard error.
std::unique_ptr<PriceHistory> OpenRunHistory(const RunContext& context);

// The header and rows as CSV (comma, fields quoted only where they need it), for scripts to read.
void WriteCsvRows(QTextStream& out, const QStringList& header, const QList<QStringList>& rows);

// The header and rows as a table for people: columns padded to their widest cell, two blanks apart,
// the columns named in rightAligned aligned right; the last column is not padded.
void WriteTableRows(QTextStream& out, const QStringList& header, const QList<QStringList>& rows,
                    const QList<qsizetype>& rightAligned);

// The settings file's [SETTINGDATA] section.
inline const QString kSettingSection = QStringLiteral("SETTINGDATA");

// Case-insensitive lookup of 'name' among 'candidates'; the positions of every equal candidate.
QList<int> MatchingPositions(const QString& name, const QStringList& candidates);
// Candidates close to 'name' (containing it, or a few letters apart), best first, at most five.
QStringList NearMatches(const QString& name, const QStringList& candidates);
// "unknown KIND "NAME"" with the near matches, or the first few candidates when none is near.
[[noreturn]] void ThrowUnknownName(const QString& kind, const QString& name, const QStringList& candidates,
                                   const QString& fix);

// A comma-separated option value split into trimmed, non-empty names.
QStringList SplitNames(const QString& value);

// The catalogue connection with the built-in deployment values, or those of the environment
// variable CORVINEL_CATALOGUE ("mysql://USER:PASSWORD@HOST:PORT/DATABASE"), opened. Throws
// CommandFailure with ExitNoCatalogue when the server cannot be reached.
void OpenCatalogue(CatalogueConnection& connection, const QString& settingsPath = QString());

// The installed supplier rows of the sites file of the program folder. Throws CommandFailure
// (ExitBadInput) naming the file and its first problem when it cannot be used: an unattended run
// must not price with rows other than the ones the user set up.
void LoadSites(const RunContext& context);

// The supplier row given as a number or a caption (letter case ignored).
int SupplierRow(const QString& text, const QString& option);

// A positive whole number, or CommandFailure naming the option.
int PositiveNumber(const QString& text, const QString& option);
// A factor as the window reads it ("1.2" or "1,2"); CommandFailure when it is no number.
QString FactorText(const QString& text, const QString& option);

// The brand list item («[BRAND] >CODE< - GROUP») of a typed part number, looked up in the catalogue as
// the window's number field does; 'brand' chooses among several brands (letter case ignored).
// CommandFailure: ExitNoCatalogue, or ExitBadInput for an unknown number or brand, or for several
// brands and none chosen (the message lists them).
QString ChoosePart(const SettingsStore& store, const QString& number, const QString& brand);

// Help text of the command and each subcommand.
QString MainHelp();
QString TablesHelp();
QString PricesHelp();
QString CompareHelp();
QString HistoryHelp();
QString AlertsHelp();

int RunTables(RunContext& context, const QStringList& arguments);
int RunPrices(RunContext& context, const QStringList& arguments);
int RunCompare(RunContext& context, const QStringList& arguments);
int RunHistory(RunContext& context, const QStringList& arguments);
int RunAlerts(RunContext& context, const QStringList& arguments);

// The address of the run's alert mail: --mail when given, else [ALERTS] Mail of the settings file;
// empty for none. CommandFailure (ExitBadInput) for an address that is not one plain address.
QString RunMailAddress(const RunContext& context, const QString& given);
// After a run: evaluates the alert rules on the run's observations, prints each fired alert on
// standard error ("alert: ...") and, when mailTo is set and alerts fired, sends them in one mail
// through sendmail (CORVINEL_SENDMAIL replaces /usr/sbin/sendmail). Failures are told on standard
// error; alerts never change the exit status. 'what' names the run in the mail. Returns the alerts.
QList<FiredAlert> ReportRunAlerts(const RunContext& context, PriceHistory& history,
                                  const QList<Observation>& run, const QString& mailTo, const QString& what);

// Parses 'arguments' (the subcommand's own, without its name) with the options common to all:
// --settings, --quiet, --progress-every, --help. Throws CommandFailure on an unknown option.
// Returns false when --help was given (and printed).
bool ParseCommand(QCommandLineParser& parser, RunContext& context, const QStringList& arguments,
                  const QString& help);
