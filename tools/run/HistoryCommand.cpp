/*
 * Runs the history command. It resolves the part number to one catalogue brand and number through
 * ChoosePart, then opens the price history on the server named in the settings or else on the
 * folder's history file. It prints that part's observations as a table, csv or json, and an
 * optional --since day drops older ones. When no server is set and the file does not exist,
 * nothing is opened or created: a note is given and only the header, or an empty json array, is
 * printed.
 */
#include "compare/PartLookup.h"
#include "history/HistorySettings.h"
#include "history/PriceHistoryStore.h"
#include "settings/SettingsStore.h"
#include "tools/run/RunSupport.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <limits>
#include <memory>

namespace {

// The first moment of the day, UTC, as the history keeps its times.
qint64 sinceMs(const QString& text)
{
    // Only an ISO date is accepted; anything else, including an empty value, is bad input.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("--since takes a date such as 2026-12-01, not \"%1\"").arg(text)};
    // Midnight at the start of that day in UTC, in milliseconds since the epoch, which is the
    // lower bound passed to the history query.
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

QString numberText(double value)
{
    // Up to 15 significant digits with no trailing zeros: 12.5 prints as "12.5", not "12.500000".
    return QString::number(value, 'g', 15);
}

void printObservations(QTextStream& out, const QList<Observation>& observations, const QString& format)
{
    const QStringList header = {QStringLiteral("observed_at"), QStringLiteral("shop"),
                                QStringLiteral("brand"),       QStringLiteral("part"),
                                QStringLiteral("price"),       QStringLiteral("factor"),
                                QStringLiteral("outcome")};
    if (format == QLatin1String("json")) {
        QJsonArray array;
        for (const Observation& o : observations) {
            // An observation without a price gets a json null rather than 0; the factor is always
            // a number.
            array.append(QJsonObject{{QStringLiteral("observed_at"), ObservationTimeText(o.observedMs)},
                                     {QStringLiteral("shop"), o.shop},
                                     {QStringLiteral("brand"), o.brand},
                                     {QStringLiteral("part"), o.part},
                                     {QStringLiteral("price"), o.price ? QJsonValue(*o.price) : QJsonValue()},
                                     {QStringLiteral("factor"), o.factor},
                                     {QStringLiteral("outcome"), FetchOutcomeName(o.outcome)}});
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return;
    }
    QList<QStringList> rows;
    // The cells follow the header's order; a missing price stays an empty cell.
    for (const Observation& o : observations)
        rows << QStringList{ObservationTimeText(o.observedMs),
                            o.shop,
                            o.brand,
                            o.part,
                            o.price ? numberText(*o.price) : QString(),
                            numberText(o.factor),
                            FetchOutcomeName(o.outcome)};
    if (format == QLatin1String("csv")) {
        WriteCsvRows(out, header, rows);
        return;
    }
    // The price and the factor read best aligned right.
    WriteTableRows(out, header, rows, {4, 5});
}

} // namespace

QString HistoryHelp()
{
    // The exit statuses listed here match what RunHistory and ChoosePart throw: bad input for
    // usage and unreadable files, and the unreachable-server status for the catalogue and the
    // history server.
    return QStringLiteral(
               "Usage: corvinel-run history NUMBER [--brand NAME] [--since DATE] [--format table|csv|json]\n"
               "\n"
               "Prints what the price history holds for one part number, as the window's price history\n"
               "shows it: one line per price request, oldest first, with its time (UTC), shop, brand,\n"
               "number, price before the factor (empty unless priced), factor and outcome (priced,\n"
               "no offer, refused, failed). The history is the program folder's PriceHistory.sqlite,\n"
               "or the server of the settings file's [PRICEHISTORY] section. Nothing is written.\n"
               "No request yet: no lines (the header alone), and exit status 0.\n"
               "\n"
               "  --brand NAME       the brand of the number; needed when several brands hold it\n"
               "  --since DATE       only requests from that day on (UTC), such as 2026-12-01\n"
               "  --format FORMAT    table (default), csv or json\n"
               "\n") +
           QStringLiteral("Common options:\n"
                          "  --settings FILE         the settings file to read instead of the program's "
                          "Tesmarin.ini;\n"
                          "                          the history file is then taken from that file's folder\n"
                          "  -h, --help              this text\n"
                          "\n"
                          "Exit status:\n"
                          "  0  done (also when the history holds nothing for the part)\n"
                          "  2  bad usage or input (unknown option, number, brand, a date that is no date,\n"
                          "     a history file that cannot be read)\n"
                          "  3  the catalogue server or the history's server cannot be reached\n");
}

int RunHistory(RunContext& context, const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption brandOption(QStringLiteral("brand"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption sinceOption(QStringLiteral("since"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    parser.addOptions({brandOption, sinceOption, formatOption});
    if (!ParseCommand(parser, context, arguments, HistoryHelp()))
        return ExitDone;
    const QStringList positional = parser.positionalArguments();
    // Exactly one NUMBER is required; a number with blanks must be quoted to stay one argument.
    if (positional.size() != 1)
        throw CommandFailure{ExitBadInput,
                             positional.isEmpty()
                                 ? QStringLiteral("history needs the part NUMBER (see --help)")
                                 : QStringLiteral("history takes one part NUMBER; put a number with "
                                                  "blanks in quotes")};
    const QString format =
        parser.value(formatOption).isEmpty() ? QStringLiteral("table") : parser.value(formatOption);
    if (format != QLatin1String("table") && format != QLatin1String("csv") && format != QLatin1String("json"))
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("--format takes table, csv or json, not \"%1\"").arg(format)};
    // Without --since the bound is the smallest qint64, so every observation passes.
    const qint64 since =
        parser.isSet(sinceOption) ? sinceMs(parser.value(sinceOption)) : std::numeric_limits<qint64>::min();

    // The brand and the number's written form as the comparison recorded them.
    const SettingsStore store(context.settingsPath);
    // An unset --brand gives an empty value, which ChoosePart treats as no brand; the history is
    // then queried with the catalogue's own brand and number text.
    const BrandItemParts part =
        SplitBrandListItem(ChoosePart(store, positional.first(), parser.value(brandOption)));

    QList<Observation> observations;
    // A server named in the settings takes precedence over the file in the program folder.
    const std::optional<HistoryServer> server = ReadHistoryServer(context.settingsPath);
    const QString file = HistoryFilePath(context.folder);
    try {
        std::unique_ptr<PriceHistoryStore> history;
        if (server) {
            history = PriceHistoryStore::openServer(*server);
        } else if (QFileInfo(file).isFile()) {
            history = PriceHistoryStore::openFile(file);
        } else {
            // Opening would create the file; a query writes nothing.
            context.note(QStringLiteral("no price history yet (%1)").arg(file));
        }
        if (history)
            observations = history->observations(part.partNumber, part.brand, since);
    } catch (const HistoryError& error) {
        // The status depends on the source: a server failure is reported like an unreachable
        // catalogue, a file failure as bad input, as the help text lists.
        throw CommandFailure{server ? int(ExitNoCatalogue) : int(ExitBadInput),
                             QStringLiteral("the price history failed: ") + error.message()};
    }
    // With no observations this still prints the header, or an empty json array, and the command
    // ends as done.
    printObservations(context.out, observations, format);
    context.out.flush();
    return ExitDone;
}
