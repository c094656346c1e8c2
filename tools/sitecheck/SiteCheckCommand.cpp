/*
 * Parses the template check's command line, picks the sites file and installs it for the length of
 * the check. It then builds the SiteCheckRow list and hands it to CheckSiteRow or CheckSiteRows.
 * Each command-line or sites-file problem returns 2 before any request is made; after that, the
 * found prices decide between 0 and 1. SitesScope restores the earlier site settings on every
 * return after the file has been read.
 */
#include "tools/sitecheck/SiteCheck.h"

#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"
#include "platform/Error.h"
#include "settings/SettingsFiles.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// Printed on out for -h or --help, and on err after every usage problem.
const char* const kUsage =
    "Usage: corvinel-sitecheck [--sites FILE] ROW BRAND PARTNUMBER\n"
    "       corvinel-sitecheck [--sites FILE] [--connections N] --all BRAND PARTNUMBER\n"
    "\n"
    "Asks supplier row ROW (0 to 95), or with --all every row, for the price of one part with the\n"
    "price job of the price comparison, and tells what each step found.\n"
    "\n"
    "  --sites FILE      the sites file to use instead of the one the program uses\n"
    "  --all             check every row, one line per row\n"
    "  --connections N   rows asked at once with --all (1 to 96, default 8)\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status: 0 when a price was found (with --all: by every row), 1 when not, 2 for a wrong\n"
    "command line or a sites file that cannot be used. Put -- before a part number that begins with -.\n";

// The sites file's rows, installed for the check and taken out again.
class SitesScope
{
public:
    // SetSiteSettings returns the settings it replaces; keeping them lets the destructor restore
    // them on any return path. Copying is deleted so no copy can restore a second time.
    explicit SitesScope(const SiteSettings& settings) : m_previous(SetSiteSettings(settings)) {}
    ~SitesScope() { SetSiteSettings(m_previous); }
    SitesScope(const SitesScope&) = delete;
    SitesScope& operator=(const SitesScope&) = delete;

private:
    SiteSettings m_previous;
};

int usageError(QTextStream& err, const QString& problem)
{
    // Writes the problem, a blank line and the usage text, flushes err, and returns 2 for the
    // caller to use as the exit status.
    err << "corvinel-sitecheck: " << problem << Qt::endl << Qt::endl << kUsage;
    err.flush();
    return 2;
}

std::optional<int> rowNumber(const QString& text)
{
    // toInt fails on anything but a whole number, so "3a" or "" is refused, along with any value
    // outside 0..SiteCount-1.
    bool ok = false;
    const int row = text.toInt(&ok);
    if (!ok || row < 0 || row >= SiteCount)
        return std::nullopt;
    return row;
}

} // namespace

int RunSiteCheck(const QStringList& arguments, QTextStream& out, QTextStream& err,
                 const SiteCheckOptions& options)
{
    QCommandLineParser parser;
    const QCommandLineOption sitesOption(QStringLiteral("sites"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption allOption(QStringLiteral("all"));
    const QCommandLineOption connectionsOption(QStringLiteral("connections"), QString(), QStringLiteral("N"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({sitesOption, allOption, connectionsOption, helpOption});
    // QCommandLineParser takes the first entry as the program name, so one is put in front of
    // arguments that arrive without it.
    if (!parser.parse(QStringList{QStringLiteral("corvinel-sitecheck")} + arguments))
        return usageError(err, parser.errorText());
    if (parser.isSet(helpOption)) {
        out << kUsage;
        out.flush();
        return 0;
    }
    const bool all = parser.isSet(allOption);
    const QStringList positional = parser.positionalArguments();
    // With --all there is no ROW, so two positionals are expected. A part number starting with "-"
    // needs "--" before it, or it is parsed as an option.
    if (positional.size() != (all ? 2 : 3))
        return usageError(err, all ? QStringLiteral("--all takes BRAND and PARTNUMBER")
                                   : QStringLiteral("ROW, BRAND and PARTNUMBER are needed"));
    std::optional<int> row;
    if (!all) {
        row = rowNumber(positional[0]);
        if (!row)
            return usageError(err, QStringLiteral("ROW must be a row number from 0 to %1, not \"%2\"")
                                       .arg(SiteCount - 1)
                                       .arg(positional[0]));
    }
    int connections = kSiteCheckDefaultConnections;
    // The default is kept when --connections is absent; a given value must lie in 1..SiteCount.
    if (parser.isSet(connectionsOption)) {
        bool ok = false;
        connections = parser.value(connectionsOption).toInt(&ok);
        if (!ok || connections < 1 || connections > SiteCount)
            return usageError(err,
                              QStringLiteral("--connections takes a number from 1 to %1").arg(SiteCount));
    }
    // The positionals shift by one place when no ROW leads them.
    const QString& brand = positional[all ? 0 : 1];
    const QString& codePart = positional[all ? 1 : 2];

    const QString path = parser.isSet(sitesOption) ? parser.value(sitesOption)
                                                   : ShippedFilePath(QLatin1String(kSitesFileName),
                                                                     options.folder, ExecutableFolder());
    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // Only an explicit --sites file must exist. A missing default file goes on to ReadSitesFile,
    // whose empty result selects the built-in rows.
    if (parser.isSet(sitesOption) && !QFileInfo::exists(path))
        return usageError(err, QStringLiteral("there is no sites file %1").arg(shownPath));
    std::optional<SiteSettings> settings;
    try {
        settings = ReadSitesFile(path);
    } catch (const AppError& error) {
        err << "corvinel-sitecheck: " << error.message() << Qt::endl;
        return 2;
    }
    // Empty settings are installed when no file was read, so the check sees only the built-in
    // rows.
    const SitesScope scope(settings.value_or(SiteSettings()));
    out << (settings
                ? QStringLiteral("Sites file: %1 (%2 rows set there)").arg(shownPath).arg(settings->size())
                : QStringLiteral("No sites file at %1: the built-in rows are checked").arg(shownPath))
        << Qt::endl;

    QList<SiteCheckRow> rows;
    // With --all the loop covers 0..SiteCount-1; otherwise it runs once, for the chosen row.
    for (int i = all ? 0 : *row; i <= (all ? SiteCount - 1 : *row); ++i) {
        // A row is labelled as coming from the file only when the file sets that index.
        const bool fromFile = settings && settings->contains(i);
        rows.append({i, SupplierCaption(i), SiteRowFields(i, options.folder),
                     fromFile ? QStringLiteral("from ") + shownPath : QStringLiteral("built-in")});
    }

    // One session serves every row; CheckSiteRows lends it to its pool without taking ownership.
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), options.limits);
    if (!all) {
        const SiteCheckResult result =
            CheckSiteRow(rows.first(), brand, codePart, session, options.deadline, &out);
        out.flush();
        // A single row exits 0 only if its price text parsed as a number.
        return result.found ? 0 : 1;
    }
    const QList<SiteCheckResult> results =
        CheckSiteRows(rows, brand, codePart, session, options.deadline, connections, out);
    const auto found =
        std::count_if(results.begin(), results.end(), [](const SiteCheckResult& r) { return r.found; });
    out << QStringLiteral("%1 of %2 rows found a price").arg(found).arg(results.size()) << Qt::endl;
    out.flush();
    // With --all the exit status is 0 only when every row found a price; one miss gives 1.
    return found == results.size() ? 0 : 1;
}
