#include "tools/run/RunSupport.h"

#include "history/HistorySettings.h"
#include "history/PriceHistory.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/DatabaseError.h"
#include "harvest/PriceJob.h"
#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"
#include "platform/Error.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

int editDistance(const QString& a, const QString& b)
{
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

void RunContext::note(const QString& text) const
{
    if (quiet)
        return;
    err << text << Qt::endl;
}

QList<int> MatchingPositions(const QString& name, const QStringList& candidates)
{
    QList<int> positions;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (candidates[i].compare(name, Qt::CaseInsensitive) == 0)
            positions << int(i);
    }
    return positions;
}

QStringList NearMatches(const QString& name, const QStringList& candidates)
{
    const QString wanted = name.toCaseFolded();
    const int allowed = std::max(2, int(wanted.size()) / 3);
    QList<std::pair<int, QString>> scored;
    for (const QString& candidate : candidates) {
        const QString folded = candidate.toCaseFolded();
        int score = editDistance(wanted, folded);
        if (!wanted.isEmpty() && (folded.contains(wanted) || wanted.contains(folded)))
            score = std::min(score, 1);
        if (score <= allowed)
            scored.append({score, candidate});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList near;
    for (const auto& [score, candidate] : scored) {
        if (!near.contains(candidate))
            near << candidate;
        if (near.size() == 5)
            break;
    }
    return near;
}

void ThrowUnknownName(const QString& kind, const QString& name, const QStringList& candidates,
                      const QString& fix)
{
    QString message = QStringLiteral("unknown %1 \"%2\"").arg(kind, name);
    const QStringList near = NearMatches(name, candidates);
    if (!near.isEmpty())
        message += QStringLiteral("; near matches: ") + near.join(QStringLiteral(", "));
    else if (candidates.isEmpty())
        message += QStringLiteral("; there is none");
    if (!fix.isEmpty())
        message += QStringLiteral("\n") + fix;
    throw CommandFailure{ExitBadInput, message};
}

QStringList SplitNames(const QString& value)
{
    QStringList names;
    for (const QString& part : value.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void OpenCatalogue(CatalogueConnection& connection, const QString& settingsPath)
{
    connection.SetBuiltInValues();
    const QString other = qEnvironmentVariable("CORVINEL_CATALOGUE");
    if (!other.isEmpty()) {
        const QUrl url(other, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("mysql") || url.host().isEmpty())
            throw CommandFailure{
                ExitBadInput,
                QStringLiteral("CORVINEL_CATALOGUE must read mysql://USER:PASSWORD@HOST:PORT/DATABASE")};
        connection.setHost(url.host());
        connection.setPort(url.port(3306));
        connection.setUserName(url.userName());
        connection.setPassword(url.password());
        const QString database = url.path().mid(1);
        if (!database.isEmpty())
            connection.setDatabaseName(database);
    }
    // The window's bounds on a server that does not answer, from the settings when given.
    if (!settingsPath.isEmpty())
        connection.setTimeouts(ReadCatalogueTimeouts(SettingsStore(settingsPath)));
    try {
        connection.Open();
    } catch (const DatabaseError& error) {
        throw CommandFailure{ExitNoCatalogue, QStringLiteral("cannot reach the catalogue server %1:%2 (%3)")
                                                  .arg(connection.host())
                                                  .arg(connection.port())
                                                  .arg(error.message())};
    }
}

void LoadSites(const RunContext& context)
{
    const QString path = ShippedFilePath(QLatin1String(kSitesFileName), context.folder, ExecutableFolder());
    try {
        std::optional<SiteSettings> rows = ReadSitesFile(path);
        SetSiteSettings(rows.value_or(SiteSettings()));
    } catch (const AppError& error) {
        throw CommandFailure{ExitBadInput, error.message()};
    }
}

int SupplierRow(const QString& text, const QString& option)
{
    bool isNumber = false;
    const int row = text.toInt(&isNumber);
    if (isNumber) {
        if (row < 0 || row >= SiteCount)
            throw CommandFailure{ExitBadInput, QStringLiteral("%1: row %2 is not a supplier row (0 to %3)")
                                                   .arg(option, text)
                                                   .arg(SiteCount - 1)};
        return row;
    }
    const QStringList captions = SupplierCaptions();
    const QList<int> rows = MatchingPositions(text, captions);
    if (rows.isEmpty())
        ThrowUnknownName(
            QStringLiteral("supplier"), text, captions,
            QStringLiteral("Give the caption as the supplier list shows it, or its row number."));
    return rows.first();
}

int PositiveNumber(const QString& text, const QString& option)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1)
        throw CommandFailure{
            ExitBadInput,
            QStringLiteral("%1 takes a whole number of at least 1, not \"%2\"").arg(option, text)};
    return n;
}

QString FactorText(const QString& text, const QString& option)
{
    const std::optional<double> factor = ParsePriceText(text);
    if (!factor)
        throw CommandFailure{
            ExitBadInput,
            QStringLiteral("%1 takes a number such as 1.2 or 1,2, not \"%2\"").arg(option, text)};
    // 0 would write 0 as every price, a negative factor negative prices.
    if (*factor <= 0)
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("%1 takes a number above 0, not \"%2\"").arg(option, text)};
    return text;
}

bool ParseCommand(QCommandLineParser& parser, RunContext& context, const QStringList& arguments,
                  const QString& help)
{
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption quietOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption everyOption(QStringLiteral("progress-every"), QString(),
                                         QStringLiteral("SECONDS"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({settingsOption, quietOption, everyOption, helpOption});
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(QStringList{QStringLiteral("corvinel-run")} + arguments))
        throw CommandFailure{ExitBadInput, parser.errorText() + QStringLiteral(" (see --help)")};
    if (parser.isSet(helpOption)) {
        context.out << help;
        context.out.flush();
        return false;
    }
    context.quiet = parser.isSet(quietOption);
    if (parser.isSet(everyOption)) {
        bool ok = false;
        const double seconds = parser.value(everyOption).toDouble(&ok);
        if (!ok || seconds <= 0)
            throw CommandFailure{ExitBadInput, QStringLiteral("--progress-every takes a number of seconds")};
        context.progressEvery = std::chrono::milliseconds(qRound64(seconds * 1000));
    }
    if (parser.isSet(settingsOption)) {
        const QFileInfo file(parser.value(settingsOption));
        if (!file.isFile())
            throw CommandFailure{ExitBadInput, QStringLiteral("--settings: there is no file %1")
                                                   .arg(QDir::toNativeSeparators(file.absoluteFilePath()))};
        context.settingsPath = file.absoluteFilePath();
        context.folder = QDir::toNativeSeparators(file.absolutePath() + QLatin1Char('/'));
    } else {
        context.folder = ProgramFolder();
        context.settingsPath = SettingsFilePath(context.folder);
    }
    return true;
}

std::unique_ptr<PriceHistory> OpenRunHistory(const RunContext& context)
{
    PriceHistory::Config config;
    config.filePath = HistoryFilePath(context.folder);
    config.server = ReadHistoryServer(context.settingsPath);
    // Called on the history's thread; the context outlives the history.
    config.notice = [&context](const QString& text) { context.note(text); };
    return std::make_unique<PriceHistory>(std::move(config));
}

namespace {

QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

void WriteCsvRows(QTextStream& out, const QStringList& header, const QList<QStringList>& rows)
{
    out << header.join(QLatin1Char(',')) << '\n';
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& cell : row)
            fields << CsvField(cell);
        out << fields.join(QLatin1Char(',')) << '\n';
    }
}

void WriteTableRows(QTextStream& out, const QStringList& header, const QList<QStringList>& rows,
                    const QList<qsizetype>& rightAligned)
{
    QList<qsizetype> widths;
    for (const QString& h : header)
        widths << h.size();
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c + 1 < widths.size() && c < row.size(); ++c)
            widths[c] = qMax(widths[c], row[c].size());
    }
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c + 1 == widths.size()) {
                text += cells[c];
                break;
            }
            const qsizetype width = c < widths.size() ? widths[c] : 0;
            text +=
                (rightAligned.contains(c) ? cells[c].rightJustified(width) : cells[c].leftJustified(width)) +
                QStringLiteral("  ");
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out << text << '\n';
    };
    line(header);
    for (const QStringList& row : rows)
        line(row);
}
