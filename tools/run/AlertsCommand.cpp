/*
 * Implements the "alerts" subcommand of the run tool, plus two helpers used when a run reports its
 * alerts. RunAlerts turns bare optional-value options into "--name=value", parses the command line
 * and validates --format. It then dispatches on the first positional word: list, add, remove or
 * seen. Each action opens the price history through openStore, which prefers a configured server
 * over the history file and creates the file only when adding. Errors surface as CommandFailure
 * carrying an exit code. RunMailAddress picks and validates the alert mail address, and
 * ReportRunAlerts evaluates the rules against one run, prints what fired and mails it.
 */
#include "harvest/SiteTable.h"
#include "history/AlertMail.h"
#include "history/HistorySettings.h"
#include "history/PriceHistory.h"
#include "history/PriceHistoryStore.h"
#include "tools/run/RunSupport.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace {

QString numberText(double value)
{
    // Uses 15 significant digits, so 12.5 prints as "12.5" and 0.1 + 0.2 prints as "0.3".
    return QString::number(value, 'g', 15);
}

QString timeText(qint64 ms)
{
    return ObservationTimeText(ms);
}

QString checkedFormat(const QString& given)
{
    // An empty --format means table; any word other than table, csv or json is refused.
    const QString format = given.isEmpty() ? QStringLiteral("table") : given;
    if (format != QLatin1String("table") && format != QLatin1String("csv") && format != QLatin1String("json"))
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("--format takes table, csv or json, not \"%1\"").arg(format)};
    return format;
}

// The caller builds both forms: header and rows serve csv and table, while array serves json.
void printTable(QTextStream& out, const QString& format, const QStringList& header,
                const QList<QStringList>& rows, const QJsonArray& array, const QList<qsizetype>& rightAligned)
{
    if (format == QLatin1String("json"))
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    else if (format == QLatin1String("csv"))
        WriteCsvRows(out, header, rows);
    else
        WriteTableRows(out, header, rows, rightAligned);
}

QJsonValue priceJson(const std::optional<double>& price)
{
    // A missing price becomes JSON null.
    return price ? QJsonValue(*price) : QJsonValue();
}

void printAlerts(QTextStream& out, const QList<FiredAlert>& alerts, const QString& format)
{
    const QStringList header = {
        QStringLiteral("id"),        QStringLiteral("fired_at"), QStringLiteral("brand"),
        QStringLiteral("part"),      QStringLiteral("shop"),     QStringLiteral("old_price"),
        QStringLiteral("new_price"), QStringLiteral("seen"),     QStringLiteral("rule")};
    QList<QStringList> rows;
    QJsonArray array;
    for (const FiredAlert& a : alerts) {
        // The rule column appends detail after "; " only when detail is not empty.
        rows << QStringList{QString::number(a.id),
                            timeText(a.firedMs),
                            a.brand,
                            a.part,
                            a.shop,
                            a.oldPrice ? numberText(*a.oldPrice) : QString(),
                            a.newPrice ? numberText(*a.newPrice) : QString(),
                            a.seen ? QStringLiteral("yes") : QStringLiteral("no"),
                            a.detail.isEmpty() ? a.ruleText : a.ruleText + QStringLiteral("; ") + a.detail};
        array.append(QJsonObject{{QStringLiteral("id"), a.id},
                                 {QStringLiteral("fired_at"), timeText(a.firedMs)},
                                 {QStringLiteral("rule_id"), a.ruleId},
                                 {QStringLiteral("rule"), a.ruleText},
                                 {QStringLiteral("condition"), AlertConditionName(a.condition)},
                                 {QStringLiteral("shop_row"), a.shopRow},
                                 {QStringLiteral("shop"), a.shop},
                                 {QStringLiteral("brand"), a.brand},
                                 {QStringLiteral("part"), a.part},
                                 {QStringLiteral("old_price"), priceJson(a.oldPrice)},
                                 {QStringLiteral("new_price"), priceJson(a.newPrice)},
                                 {QStringLiteral("detail"), a.detail},
                                 {QStringLiteral("seen"), a.seen}});
    }
    // Right-aligns id, old_price and new_price.
    printTable(out, format, header, rows, array, {0, 5, 6});
}

void printRules(QTextStream& out, const QList<AlertRule>& rules, const QString& format)
{
    const QStringList header = {QStringLiteral("id"),        QStringLiteral("brand"),
                                QStringLiteral("part"),      QStringLiteral("shops"),
                                QStringLiteral("condition"), QStringLiteral("added_at")};
    QList<QStringList> rows;
    QJsonArray array;
    for (const AlertRule& r : rules) {
        QStringList shops;
        QJsonArray shopRows;
        // An empty shopRows list means every shop: the table shows "all" and the JSON shows an
        // empty array.
        for (int row : r.shopRows) {
            shops << QString::number(row);
            shopRows.append(row);
        }
        rows << QStringList{QString::number(r.id),
                            r.allParts ? QStringLiteral("*") : r.brand,
                            r.allParts ? QStringLiteral("*") : r.part,
                            shops.isEmpty() ? QStringLiteral("all") : shops.join(QLatin1Char(',')),
                            r.conditionText(),
                            timeText(r.createdMs)};
        QJsonObject o{{QStringLiteral("id"), r.id},
                      {QStringLiteral("all_parts"), r.allParts},
                      {QStringLiteral("brand"), r.brand},
                      {QStringLiteral("part"), r.part},
                      {QStringLiteral("shops"), shopRows},
                      {QStringLiteral("condition"), AlertConditionName(r.condition)},
                      {QStringLiteral("value"), r.value},
                      {QStringLiteral("text"), r.text()},
                      {QStringLiteral("added_at"), timeText(r.createdMs)}};
        // Only Change rules carry a direction.
        if (r.condition == AlertCondition::Change)
            o.insert(QStringLiteral("direction"), ChangeDirectionName(r.direction));
        array.append(o);
    }
    printTable(out, format, header, rows, array, {0});
}

// "--new-low", "--stopped-answering" and "--layout-changed" take their number optionally: given
// alone (or before another option) they get their default, written as "--name=value".
QStringList withOptionalValues(const QStringList& arguments)
{
    const QList<std::pair<QString, double>> optional = {
        {QStringLiteral("--new-low"), AlertRule::kDefaultNewLowDays},
        {QStringLiteral("--stopped-answering"), AlertRule::kDefaultStoppedRequests},
        {QStringLiteral("--layout-changed"), AlertRule::kDefaultLayoutPercent}};
    QStringList out;
    // Only an exact match is rewritten, so "--new-low=14" passes through unchanged.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const auto it =
            std::find_if(optional.begin(), optional.end(), [&](const auto& o) { return o.first == a; });
        if (it == optional.end()) {
            out << a;
            continue;
        }
        bool number = false;
        // The next word counts as the value only when it parses as a number. For example,
        // "--new-low 14" becomes "--new-low=14", while "--new-low --all-parts" becomes
        // "--new-low=" plus the default.
        if (i + 1 < arguments.size())
            arguments[i + 1].toDouble(&number);
        // ++i consumes the number so it is not copied again.
        out << a + QLatin1Char('=') + (number ? arguments[++i] : numberText(it->second));
    }
    return out;
}

double numberOf(const QString& text, const QString& option)
{
    // Trims blanks and accepts a comma as the decimal point, so "12,5" gives 12.5. "1,000.5"
    // becomes "1.000.5" and fails. Infinities and NaN are refused too.
    bool ok = false;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw CommandFailure{ExitBadInput, QStringLiteral("%1 takes a number, not \"%2\"").arg(option, text)};
    return value;
}

std::unique_ptr<PriceHistoryStore> openStore(const RunContext& context, bool create)
{
    // A configured server wins and create is ignored for it. Otherwise the history file in the
    // context folder is used.
    const std::optional<HistoryServer> server = ReadHistoryServer(context.settingsPath);
    const QString file = HistoryFilePath(context.folder);
    try {
        if (server)
            return PriceHistoryStore::openServer(*server);
        if (!create && !QFileInfo(file).isFile())
            return nullptr; // a query writes nothing, not even a new file
        return PriceHistoryStore::openFile(file);
    } catch (const HistoryError& error) {
        // A failure to open maps to ExitNoCatalogue for a server and ExitBadInput for a file,
        // matching the exit statuses in the help text.
        throw CommandFailure{server ? int(ExitNoCatalogue) : int(ExitBadInput),
                             QStringLiteral("the price history failed: ") + error.message()};
    }
}

} // namespace

QString AlertsHelp()
{
    return QStringLiteral(
               "Usage: corvinel-run alerts list [--rules] [--unseen] [--format table|csv|json]\n"
               "       corvinel-run alerts add PART SHOPS CONDITION\n"
               "       corvinel-run alerts remove ID\n"
               "       corvinel-run alerts seen [ID ...]\n"
               "\n"
               "Manages the alert rules of the price history and lists the alerts they fired. Rules\n"
               "are evaluated after every comparison and price export (the window's and corvinel-run's)\n"
               "and fire once when their condition becomes true, again only after it was false in\n"
               "between; a refused or failed request neither fires nor ends a price rule.\n"
               "\n"
               "  list               the fired alerts, newest first; --rules lists the rules instead,\n"
               "                     --unseen only the alerts not marked seen\n"
               "  add                adds a rule and prints its id\n"
               "  remove ID          removes a rule (the alerts it fired stay)\n"
               "  seen [ID ...]      marks those alerts seen, or every alert\n"
               "\n"
               "PART:  --part NUMBER --brand NAME   one part (the number in any written form)\n"
               "       --all-parts                  every part\n"
               "SHOPS: --shops ROWS|all             supplier rows or captions, comma-separated\n"
               "                                    (default all)\n"
               "CONDITION, one of:\n"
               "  --below X | --above X   the shop's price before the factor is below / above X\n"
               "  --change N              the price moved at least N % against the shop's previous\n"
               "                          price; --up or --down for one direction only\n"
               "  --new-low [DAYS]        lower than every price of the last DAYS days (30)\n"
               "  --offer back|gone       back in offer / no longer offered\n"
               "  --stopped-answering [K] the shop refused or failed its last K requests (3), any part\n"
               "  --layout-changed [P]    at least P % (80) of a run's rows at the shop read \"no offer\"\n"
               "                          where the shop priced them the time before (5 rows at least)\n"
               "\n") +
           QStringLiteral("Common options:\n"
                          "  --settings FILE         the settings file to read instead of the program's "
                          "Tesmarin.ini;\n"
                          "                          the history file is then taken from that file's folder\n"
                          "  -h, --help              this text\n"
                          "\n"
                          "Exit status:\n"
                          "  0  done\n"
                          "  2  bad usage or input (unknown option, rule or alert id, a history file that\n"
                          "     cannot be read)\n"
                          "  3  the history's server cannot be reached\n");
}

int RunAlerts(RunContext& context, const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption rulesOption(QStringLiteral("rules"));
    const QCommandLineOption unseenOption(QStringLiteral("unseen"));
    const QCommandLineOption partOption(QStringLiteral("part"), QString(), QStringLiteral("NUMBER"));
    const QCommandLineOption brandOption(QStringLiteral("brand"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption allPartsOption(QStringLiteral("all-parts"));
    const QCommandLineOption shopsOption(QStringLiteral("shops"), QString(), QStringLiteral("ROWS"));
    const QCommandLineOption belowOption(QStringLiteral("below"), QString(), QStringLiteral("X"));
    const QCommandLineOption aboveOption(QStringLiteral("above"), QString(), QStringLiteral("X"));
    const QCommandLineOption changeOption(QStringLiteral("change"), QString(), QStringLiteral("N"));
    const QCommandLineOption upOption(QStringLiteral("up"));
    const QCommandLineOption downOption(QStringLiteral("down"));
    const QCommandLineOption newLowOption(QStringLiteral("new-low"), QString(), QStringLiteral("DAYS"));
    const QCommandLineOption offerOption(QStringLiteral("offer"), QString(), QStringLiteral("WHICH"));
    const QCommandLineOption stoppedOption(QStringLiteral("stopped-answering"), QString(),
                                           QStringLiteral("K"));
    const QCommandLineOption layoutOption(QStringLiteral("layout-changed"), QString(), QStringLiteral("P"));
    parser.addOptions({formatOption, rulesOption, unseenOption, partOption, brandOption, allPartsOption,
                       shopsOption, belowOption, aboveOption, changeOption, upOption, downOption,
                       newLowOption, offerOption, stoppedOption, layoutOption});
    // When ParseCommand returns false, the command ends with ExitDone without doing any action.
    if (!ParseCommand(parser, context, withOptionalValues(arguments), AlertsHelp()))
        return ExitDone;
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(0);
    // The format is checked before dispatch, so a bad --format fails every action, not just list.
    const QString format = checkedFormat(parser.value(formatOption));

    if (action == QLatin1String("list")) {
        if (positional.size() != 1)
            throw CommandFailure{ExitBadInput, QStringLiteral("alerts list takes no further words")};
        // Without a history file, list prints an empty result and creates nothing.
        const std::unique_ptr<PriceHistoryStore> store = openStore(context, false);
        try {
            if (parser.isSet(rulesOption)) {
                printRules(context.out, store ? store->rules() : QList<AlertRule>(), format);
            } else {
                QList<FiredAlert> alerts = store ? store->alerts() : QList<FiredAlert>();
                if (parser.isSet(unseenOption))
                    alerts.removeIf([](const FiredAlert& a) { return a.seen; });
                printAlerts(context.out, alerts, format);
            }
        } catch (const HistoryError& error) {
            throw CommandFailure{ExitBadInput,
                                 QStringLiteral("the price history failed: ") + error.message()};
        }
        context.out.flush();
        return ExitDone;
    }

    if (action == QLatin1String("add")) {
        if (positional.size() != 1)
            throw CommandFailure{ExitBadInput,
                                 QStringLiteral("alerts add takes options only (see --help); put a number "
                                                "with blanks in quotes")};
        AlertRule rule;
        // Exactly one of --part and --all-parts is required; both or neither fails.
        if (parser.isSet(allPartsOption) == parser.isSet(partOption))
            throw CommandFailure{
                ExitBadInput, QStringLiteral("alerts add needs --part NUMBER --brand NAME or --all-parts")};
        if (parser.isSet(partOption)) {
            // --brand is read only with --part and is ignored with --all-parts.
            rule.part = parser.value(partOption).trimmed();
            rule.brand = parser.value(brandOption).trimmed();
            if (rule.part.isEmpty() || rule.brand.isEmpty())
                throw CommandFailure{ExitBadInput, QStringLiteral("--part needs its --brand (and a number)")};
        } else {
            rule.allParts = true;
        }
        const QString shops = parser.value(shopsOption);
        // An empty --shops or "all" in any case leaves shopRows empty, meaning every shop. The
        // site table is loaded only when names or rows must be resolved.
        if (!shops.isEmpty() && shops.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0) {
            LoadSites(context);
            for (const QString& shop : SplitNames(shops))
                rule.shopRows << SupplierRow(shop, QStringLiteral("--shops"));
        }
        int conditions = 0;
        // Each condition option that is set counts once. The last one set decides rule.condition,
        // and its value is parsed with the option's name for the error message.
        auto take = [&](const QCommandLineOption& option, AlertCondition condition) {
            if (!parser.isSet(option))
                return;
            ++conditions;
            rule.condition = condition;
            if (condition != AlertCondition::BackInOffer && condition != AlertCondition::GoneFromOffer)
                rule.value = numberOf(parser.value(option), QStringLiteral("--") + option.names().first());
        };
        take(belowOption, AlertCondition::Below);
        take(aboveOption, AlertCondition::Above);
        take(changeOption, AlertCondition::Change);
        take(newLowOption, AlertCondition::NewLow);
        take(stoppedOption, AlertCondition::StoppedAnswering);
        take(layoutOption, AlertCondition::LayoutChanged);
        if (parser.isSet(offerOption)) {
            ++conditions;
            const QString which = parser.value(offerOption);
            if (which == QLatin1String("back"))
                rule.condition = AlertCondition::BackInOffer;
            else if (which == QLatin1String("gone"))
                rule.condition = AlertCondition::GoneFromOffer;
            else
                throw CommandFailure{ExitBadInput,
                                     QStringLiteral("--offer takes back or gone, not \"%1\"").arg(which)};
        }
        // Exactly one condition is required; for example, "--below 10 --above 20" fails here.
        if (conditions != 1)
            throw CommandFailure{
                ExitBadInput, QStringLiteral("alerts add needs one condition: --below, --above, --change, "
                                             "--new-low, --offer, --stopped-answering or --layout-changed")};
        // --up or --down is valid only with --change, and never both together.
        if (parser.isSet(upOption) || parser.isSet(downOption)) {
            if (rule.condition != AlertCondition::Change ||
                (parser.isSet(upOption) && parser.isSet(downOption)))
                throw CommandFailure{ExitBadInput,
                                     QStringLiteral("--up or --down narrows --change, one of them")};
            rule.direction = parser.isSet(upOption) ? ChangeDirection::Up : ChangeDirection::Down;
        }
        // rule.problem() is the last validation before anything is written.
        if (const QString problem = rule.problem(); !problem.isEmpty())
            throw CommandFailure{ExitBadInput, problem};
        // create is true, so adding may create a new history file.
        const std::unique_ptr<PriceHistoryStore> store = openStore(context, true);
        try {
            rule.id = store->addRule(rule);
        } catch (const HistoryError& error) {
            throw CommandFailure{ExitBadInput,
                                 QStringLiteral("the price history failed: ") + error.message()};
        }
        // Prints the new id, a tab, and the rule's normalized text.
        context.out << rule.id << '\t' << rule.normalized().text() << Qt::endl;
        return ExitDone;
    }

    if (action == QLatin1String("remove") || action == QLatin1String("seen")) {
        QList<qint64> ids;
        // Every word after the action must be a positive integer id. For seen, an empty list is
        // passed on as is, which the help describes as every alert.
        for (const QString& word : positional.mid(1)) {
            bool ok = false;
            const qint64 id = word.toLongLong(&ok);
            if (!ok || id <= 0)
                throw CommandFailure{ExitBadInput,
                                     QStringLiteral("\"%1\" is no id (see alerts list)").arg(word)};
            ids << id;
        }
        const bool remove = action == QLatin1String("remove");
        if (remove && ids.size() != 1)
            throw CommandFailure{ExitBadInput,
                                 QStringLiteral("alerts remove takes one rule ID (see alerts list "
                                                "--rules)")};
        // Without a history, remove fails because no rule can exist, while seen quietly does
        // nothing.
        const std::unique_ptr<PriceHistoryStore> store = openStore(context, false);
        if (!store && remove)
            throw CommandFailure{ExitBadInput, QStringLiteral("there is no rule %1").arg(ids.first())};
        if (!store)
            return ExitDone;
        try {
            if (remove) {
                // removeRule returning false means there is no such id.
                if (!store->removeRule(ids.first()))
                    throw CommandFailure{ExitBadInput,
                                         QStringLiteral("there is no rule %1").arg(ids.first())};
                return ExitDone;
            }
            const int marked = store->markSeen(ids);
            // Reports how many alerts markSeen actually changed.
            context.note(QStringLiteral("%1 alerts marked seen").arg(marked));
        } catch (const HistoryError& error) {
            throw CommandFailure{ExitBadInput,
                                 QStringLiteral("the price history failed: ") + error.message()};
        }
        return ExitDone;
    }

    // Reached with no action or an unknown action; the message differs between the two.
    throw CommandFailure{ExitBadInput,
                         action.isEmpty()
                             ? QStringLiteral("alerts needs list, add, remove or seen (see --help)")
                             : QStringLiteral("alerts: unknown action \"%1\"; the actions are list, "
                                              "add, remove and seen")
                                   .arg(action)};
}

QString RunMailAddress(const RunContext& context, const QString& given)
{
    // An explicit --mail wins over the settings. An empty result means no mail and is returned
    // without validation.
    const QString address = given.isEmpty() ? ReadAlertMail(context.settingsPath) : given.trimmed();
    if (address.isEmpty())
        return address;
    // The error prefix names where the bad address came from: the settings key or the option.
    if (const QString problem = MailAddressProblem(address); !problem.isEmpty())
        throw CommandFailure{
            ExitBadInput,
            (given.isEmpty() ? QStringLiteral("[ALERTS] Mail: ") : QStringLiteral("--mail: ")) + problem};
    return address;
}

QList<FiredAlert> ReportRunAlerts(const RunContext& context, PriceHistory& history,
                                  const QList<Observation>& run, const QString& mailTo, const QString& what)
{
    QList<FiredAlert> fired;
    try {
        // An evaluation error is printed and yields an empty list, so the run goes on without
        // alerts.
        fired = history.evaluateAlerts(run);
    } catch (const HistoryError& error) {
        context.err << "corvinel-run: the alerts were not evaluated: " << error.message() << Qt::endl;
        return {};
    }
    for (const FiredAlert& alert : fired)
        context.err << "alert: " << alert.text() << Qt::endl;
    // Mail is sent only when something fired and an address is known.
    if (fired.isEmpty() || mailTo.isEmpty())
        return fired;
    // CORVINEL_SENDMAIL overrides kSendmailPath whenever it is set, even to an empty value.
    const QString sendmail = qEnvironmentVariableIsSet("CORVINEL_SENDMAIL")
                                 ? qEnvironmentVariable("CORVINEL_SENDMAIL")
                                 : kSendmailPath;
    const QString failed =
        SendMail(AlertMailMessage(mailTo, fired, what, QDateTime::currentMSecsSinceEpoch()), sendmail);
    // A failed mail is only reported; the fired alerts are still returned.
    if (!failed.isEmpty())
        context.err << "corvinel-run: the alert mail to " << mailTo << " was not sent: " << failed
                    << Qt::endl;
    return fired;
}
