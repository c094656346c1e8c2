/*
 * Runs the compare command. It reads the options and picks the shops from a --shops choice or from
 * the stored ticks. It then either resolves one part number to a catalogue brand item through
 * ChoosePart, or takes every part of a watch list. Each comparison runs RunComparison against
 * ConsoleComparison, which keeps the grid as plain strings instead of drawing it; the rows and the
 * per-shop ComparisonReport are then printed as a table, csv or json. Prices seen go through
 * RunObservations into the run's price history, alerts are reported only after the results are
 * flushed, and the exit status tells whether all, some or no requests were settled.
 */
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "compare/CompareSupplierList.h"
#include "compare/ComparisonRun.h"
#include "compare/PartLookup.h"
#include "harvest/PriceJob.h"
#include "harvest/SiteTable.h"
#include "history/AlertRule.h"
#include "history/PriceHistory.h"
#include "settings/SettingsStore.h"
#include "tools/run/RunSupport.h"
#include "tools/run/WatchList.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The comparison grid and supplier list as plain data; the wait window is the progress note.
class ConsoleComparison : public ComparisonWindow
{
public:
    // The ticks are taken by value, so a tick set through tickCompareSupplier changes only this
    // copy and never the caller's list.
    explicit ConsoleComparison(QList<bool> ticks) : m_ticks(std::move(ticks)) {}

    int gridRowCount() const override { return int(m_grid.size()); }
    void setGridRowCount(int rows) override
    {
        m_grid.resize(rows);
        // Resizing the outer list alone would leave new rows with no cells; each row is padded or
        // cut to CompareColumnCount, so setGridCell can index any column of any row.
        for (QStringList& row : m_grid)
            row.resize(CompareColumnCount);
    }
    // There is no bounds check: the row must be below the count last set and the column below
    // CompareColumnCount.
    void setGridCell(int row, int column, const QString& text) override { m_grid[row][column] = text; }

    int compareSupplierCount() const override { return int(m_ticks.size()); }
    // value() gives false for an index past the tick list, so a shop beyond it reads as unticked
    // rather than failing.
    bool isCompareSupplierTicked(int index) const override { return m_ticks.value(index); }
    // Unlike the read above, this indexes directly, so the index must be within the tick list.
    void tickCompareSupplier(int index) override { m_ticks[index] = true; }
    QString compareSupplierCaption(int index) const override { return SupplierCaption(index); }

    // A console has no wait window to show or close and nothing to pump while waiting, so the
    // three wait hooks do nothing.
    void showWaitWindow() override {}
    void closeWaitWindow() override {}
    void whileWaiting() override {}

    // The result rows: every row below the header but the empty last one.
    QList<QStringList> rows() const { return m_grid.mid(1, qMax(0, m_grid.size() - 2)); }

private:
    QList<bool> m_ticks;
    // Starts as a header row and an empty last row, the two that rows() leaves out: a grid of 5
    // rows yields mid(1, 3), the three result rows, and the initial 2-row grid yields none.
    QList<QStringList> m_grid{QStringList(CompareColumnCount), QStringList(CompareColumnCount)};
};

// Turns the --shops value into one flag per site. Empty or "ticked" (any case) reads the stored
// tick list, and "all" ticks every site. Anything else is a list of shop names, each ticking its
// row, so a name given twice is simply ticked again.
QList<bool> shopTicks(const QString& which, const SettingsStore& store)
{
    // From the settings file given, which need not be the program folder's.
    if (which.isEmpty() || which.compare(QLatin1String("ticked"), Qt::CaseInsensitive) == 0)
        return ReadIndexList(store.ReadString(QString::fromUtf16(CompareTicksSection),
                                              QString::fromUtf16(CompareTicksKey), QString()),
                             SiteCount);
    // Every site starts unticked, so only the shops named below are asked.
    QList<bool> ticks(SiteCount, false);
    if (which.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        ticks.fill(true);
        return ticks;
    }
    for (const QString& shop : SplitNames(which))
        ticks[SupplierRow(shop, QStringLiteral("--shops"))] = true;
    return ticks;
}

// One line per shop: the grid's columns, but no price unless the shop priced the part, and how
// its request ended, so that a refusal never reads as a price of 0.
void printRows(QTextStream& out, const QList<QStringList>& grid, const ComparisonReport& report,
               const QString& format)
{
    // Columns as the grid shows them; the name is the part's, or the shop's error.
    const QStringList header = {QStringLiteral("price"),  QStringLiteral("shop"), QStringLiteral("brand"),
                                QStringLiteral("number"), QStringLiteral("name"), QStringLiteral("outcome")};
    QList<QStringList> rows;
    QJsonArray array;
    // Grid row i and report shop i are paired by position, and the loop stops at the shorter of
    // the two, so a surplus row or shop is never printed.
    for (qsizetype i = 0; i < grid.size() && i < qsizetype(report.shops.size()); ++i) {
        const QStringList& cells = grid[i];
        const ComparisonShopResult& shop = report.shops[size_t(i)];
        // A shop counts as priced only with a Priced outcome and a value above 0. A NoOffer row,
        // or a Priced row with value 0, prints an empty price in table and csv and a null in json.
        const bool priced = shop.fetch.outcome == FetchOutcome::Priced && shop.value > 0;
        const QString outcome = FetchOutcomeName(shop.fetch.outcome);
        rows << QStringList{priced ? cells[PriceColumn] : QString(),
                            cells[SupplierColumn],
                            cells[BrandColumn],
                            cells[CodeColumn],
                            cells[NameColumn],
                            outcome};
        QJsonObject object{
            {QStringLiteral("shop"), cells[SupplierColumn]},
            {QStringLiteral("price"),
             priced ? QJsonValue(ParsePriceText(cells[PriceColumn]).value_or(0.0)) : QJsonValue()},
            {QStringLiteral("brand"), cells[BrandColumn]},
            {QStringLiteral("number"), cells[CodeColumn]},
            {QStringLiteral("outcome"), outcome}};
        // The name cell goes under "name" only for a shop with no error whose request was priced
        // or had no offer. Any other case files the same cell under "error", since the grid then
        // holds the shop's error there.
        object.insert(shop.error.isEmpty() && (shop.fetch.outcome == FetchOutcome::Priced ||
                                               shop.fetch.outcome == FetchOutcome::NoOffer)
                          ? QStringLiteral("name")
                          : QStringLiteral("error"),
                      cells[NameColumn]);
        array.append(object);
    }
    // The json array is built for every format, but it is written only here; csv and table use the
    // string rows instead.
    if (format == QLatin1String("json")) {
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return;
    }
    if (format == QLatin1String("csv")) {
        WriteCsvRows(out, header, rows);
        return;
    }
    // Any other format string ends here as a table, with the price column right-aligned;
    // RunCompare only lets table, csv and json through.
    WriteTableRows(out, header, rows, {PriceColumn});
}

// Each part of a watch list compared in turn at the same shops. Table: one line per part, its
// lowest price (times the factor, as the grid shows it) and the shop that gave it; csv and json:
// every shop's row, as a comparison of one part prints them.
int compareList(RunContext& context, const QList<WatchedPart>& list, const QList<bool>& ticks,
                const ComparisonSettings& settings, const QString& format,
                const std::function<void()>& afterRun)
{
    // Progress goes to the note channel, so the result stream holds only the printed rows.
    context.note(QStringLiteral("asking the shops for %1 parts ...").arg(list.size()));
    QList<QStringList> allRows;
    ComparisonReport all;
    QList<QStringList> lowest;
    for (const WatchedPart& part : list) {
        // Each part gets a fresh grid started from the same ticks, so one part's rows never mix
        // into the next.
        ConsoleComparison grid(ticks);
        ComparisonReport report;
        // The chosen item is built from the watch list's brand and number in bracketed form,
        // without asking the catalogue as the one-part path does.
        const QString chosen = QStringLiteral("[%1] >%2<").arg(part.brand, part.number);
        // A false return means no shop could be asked; it ends the whole list run, not just this
        // part.
        if (!RunComparison(part.brand, part.number, chosen, grid, settings, &report))
            throw CommandFailure{ExitBadInput,
                                 QStringLiteral("no shop to ask: give --shops, or tick shops in the "
                                                "window's comparison list")};
        const QList<QStringList> rows = grid.rows();
        std::optional<double> best;
        QString bestShop;
        for (qsizetype i = 0; i < rows.size() && i < qsizetype(report.shops.size()); ++i) {
            const ComparisonShopResult& shop = report.shops[size_t(i)];
            // The same priced rule as printRows: a shop without a Priced outcome and a positive
            // value never becomes the lowest.
            if (shop.fetch.outcome != FetchOutcome::Priced || shop.value <= 0)
                continue;
            const std::optional<double> price = ParsePriceText(rows[i][PriceColumn]);
            // The strict less-than keeps the first shop on a tie: prices 12.50, 11.90 and 11.90
            // give 11.90 at the second shop.
            if (price && (!best || *price < *best)) {
                best = price;
                bestShop = rows[i][SupplierColumn];
            }
        }
        // A part with no priced shop gets an empty price and shop. The 'g' format with 15 digits
        // prints 11.9 rather than 11.900000.
        lowest << QStringList{part.number, part.brand, best ? QString::number(*best, 'g', 15) : QString(),
                              bestShop};
        // Rows and shops are appended in step, with rows cut to this report's shop count, so
        // printRows can still pair them by index across all parts.
        allRows += rows.mid(0, qsizetype(report.shops.size()));
        all.shops.insert(all.shops.end(), report.shops.begin(), report.shops.end());
    }
    // Only the table condenses to the lowest price per part, with its column 2, the price,
    // right-aligned; csv and json list every shop's row.
    if (format == QLatin1String("table"))
        WriteTableRows(context.out,
                       {QStringLiteral("number"), QStringLiteral("brand"), QStringLiteral("lowest"),
                        QStringLiteral("shop")},
                       lowest, {2});
    else
        printRows(context.out, allRows, all, format);
    context.out.flush();
    // The alerts hook runs only after the results are flushed, and it is skipped when an earlier
    // part throws.
    afterRun();
    // The status comes from the counts of every part together. With 12 requests, none unsettled
    // gives ExitDone, 3 unsettled gives ExitSomeFailed, and all 12 unsettled gives
    // ExitAllRequestsFailed.
    const FetchCounts counts = all.counts();
    if (counts.unsettled() == 0)
        return ExitDone;
    return counts.unsettled() == counts.total() ? ExitAllRequestsFailed : ExitSomeFailed;
}

} // namespace

// Resolves a part number to one brand-list item of the catalogue. It loads the export language and
// trade groups so that the item texts carry the group name, looks the number up, and then picks
// the item by --brand, or takes it when only one brand holds the number. Database errors in the
// lookup exit as ExitNoCatalogue; an unknown number, an unknown brand, or several brands without
// --brand are bad input.
QString ChoosePart(const SettingsStore& store, const QString& number, const QString& brand)
{
    CatalogueConnection connection;
    // The connection is opened outside the try below, so a failure here is not turned into
    // ExitNoCatalogue by this function.
    OpenCatalogue(connection);
    QStringList items;
    try {
        // The name column shows the part's trade group in the export language, as the brand list does.
        CatalogueLists lists;
        lists.loadLanguagesFromCatalogue(connection.query());
        const QStringList stored = DecodeLanguageText(store.ReadString(
            QString::fromLatin1(ListKeys::LanguageSection), QStringLiteral("LanguageExportText"), QString()));
        // The stored language list is indexed by the stored LanguageExportID. A missing id (-1) or
        // one past the list falls back to "en".
        const QString language =
            stored.value(store.ReadInteger(QString::fromLatin1(ListKeys::LanguageSection),
                                           QStringLiteral("LanguageExportID"), -1),
                         QStringLiteral("en"));
        // The position of that language among the catalogue's languages, or -1 when none matches.
        lists.selectExportLanguage(MatchingPositions(language, lists.languages().texts()).value(0, -1));
        lists.loadTradeGroupsFromCatalogue(connection.query());
        items = LookupPartItems(connection.query(), number, TradeGroupNamesOf(lists));
    } catch (const DatabaseError& error) {
        throw CommandFailure{ExitNoCatalogue, QStringLiteral("the catalogue failed: ") + error.message()};
    }
    // Drops the leading prompt entry, so only part items remain to be counted and matched.
    items.removeFirst(); // "select BRAND"
    if (items.isEmpty())
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("the catalogue holds no part number \"%1\"").arg(number)};
    // Brands are kept in first-seen order, each once, even when one brand holds the number under
    // several items.
    QStringList brands;
    for (const QString& item : items) {
        const QString itemBrand = SplitBrandListItem(item).brand;
        if (!brands.contains(itemBrand))
            brands << itemBrand;
    }
    QString chosen;
    if (!brand.isEmpty()) {
        // When several brands match the given name, the first match is taken.
        const QList<int> found = MatchingPositions(brand, brands);
        if (found.isEmpty())
            ThrowUnknownName(
                QStringLiteral("brand"), brand, brands,
                QStringLiteral("The brands of \"%1\": %2").arg(number, brands.join(QStringLiteral(", "))));
        // Takes the first item whose brand equals the matched brand. That brand was read from
        // these same items, so the search always finds one.
        chosen =
            items.at(int(std::find_if(items.begin(), items.end(),
                                      [&](const QString& item) {
                                          return SplitBrandListItem(item).brand == brands.at(found.first());
                                      }) -
                         items.begin()));
    } else if (brands.size() > 1) {
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("several brands hold \"%1\"; choose one with --brand:\n  %2")
                                 .arg(number, brands.join(QStringLiteral("\n  ")))};
    } else {
        chosen = items.first();
    }
    return chosen;
}

// Parses the compare options, then takes either the watch-list path or the one-part path. Both
// print the results first and report alerts next, and both return the status derived from the
// settled and unsettled request counts.
int RunCompare(RunContext& context, const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption brandOption(QStringLiteral("brand"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption shopsOption(QStringLiteral("shops"), QString(), QStringLiteral("WHICH"));
    const QCommandLineOption factorOption(QStringLiteral("factor"), QString(), QStringLiteral("F"));
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption mailOption(QStringLiteral("mail"), QString(), QStringLiteral("ADDRESS"));
    const QCommandLineOption listOption(QStringLiteral("list"), QString(), QStringLiteral("FILE"));
    parser.addOptions({brandOption, shopsOption, factorOption, formatOption, mailOption, listOption});
    // A false return means help was printed, which ends the command as done.
    if (!ParseCommand(parser, context, arguments, CompareHelp()))
        return ExitDone;
    const QStringList positional = parser.positionalArguments();
    // --list excludes a NUMBER and --brand; without --list, exactly one NUMBER is required.
    if (parser.isSet(listOption) && (!positional.isEmpty() || parser.isSet(brandOption)))
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("compare --list takes the parts from the list alone, "
                                            "without a NUMBER or --brand")};
    if (positional.size() != 1 && !parser.isSet(listOption))
        throw CommandFailure{ExitBadInput,
                             positional.isEmpty()
                                 ? QStringLiteral("compare needs the part NUMBER (see --help)")
                                 : QStringLiteral("compare takes one part NUMBER; put a number with "
                                                  "blanks in quotes")};
    // An empty --format means table, and only table, csv and json pass the check below.
    const QString format =
        parser.value(formatOption).isEmpty() ? QStringLiteral("table") : parser.value(formatOption);
    if (format != QLatin1String("table") && format != QLatin1String("csv") && format != QLatin1String("json"))
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("--format takes table, csv or json, not \"%1\"").arg(format)};

    const QString mailTo = RunMailAddress(context, parser.value(mailOption));
    LoadSites(context);
    const SettingsStore store(context.settingsPath);
    ComparisonSettings settings;
    settings.folder = context.folder;
    // With no stored ActiveSupplier the main supplier is index 0. The factor comes from --factor,
    // checked through FactorText, or else from the stored ValueFactor, "1" by default.
    settings.mainSupplier = store.ReadInteger(kSettingSection, QStringLiteral("ActiveSupplier"), 0);
    settings.factorText =
        parser.isSet(factorOption)
            ? FactorText(parser.value(factorOption), QStringLiteral("--factor"))
            : store.ReadString(kSettingSection, QStringLiteral("ValueFactor"), QStringLiteral("1"));
    // The ticks are read from the same settings store, so --settings also decides which shops are
    // ticked.
    const QList<bool> ticks = shopTicks(parser.value(shopsOption), store);
    if (parser.isSet(listOption)) {
        const QList<WatchedPart> list = ReadWatchList(parser.value(listOption));
        // seen wraps the history, and settings.history points at it. The alerts lambda captures
        // both by reference, so they must live until compareList has returned.
        const std::unique_ptr<PriceHistory> history = OpenRunHistory(context);
        RunObservations seen(history.get());
        settings.history = &seen;
        return compareList(context, list, ticks, settings, format, [&] {
            ReportRunAlerts(
                context, *history, seen.observations(), mailTo,
                QStringLiteral("compare --list %1").arg(QFileInfo(parser.value(listOption)).fileName()));
        });
    }
    ConsoleComparison grid(ticks);
    // The history is opened before the part is chosen, so a history failure stops the command
    // before the catalogue is asked.
    const std::unique_ptr<PriceHistory> history = OpenRunHistory(context);
    RunObservations seen(history.get());
    settings.history = &seen;

    // Exactly one positional argument is present here, as checked above.
    const QString number = positional.first();
    const QString chosen =
        ChoosePart(store, number, parser.isSet(brandOption) ? parser.value(brandOption) : QString());
    const BrandItemParts parts = SplitBrandListItem(chosen);
    context.note(QStringLiteral("asking the shops for %1 %2 ...").arg(parts.brand, parts.partNumber));
    ComparisonReport report;
    // The grid is filled in place, and the report collects each shop's outcome in the same order
    // as the grid rows.
    if (!RunComparison(parts.brand, parts.partNumber, chosen, grid, settings, &report))
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("no shop to ask: give --shops, or tick shops in the "
                                            "window's comparison list")};
    printRows(context.out, grid.rows(), report, format);
    context.out.flush();
    ReportRunAlerts(context, *history, seen.observations(), mailTo,
                    QStringLiteral("compare %1 %2").arg(parts.brand, parts.partNumber));
    // The same rule as the list path, applied to this single report.
    const FetchCounts counts = report.counts();
    if (counts.unsettled() == 0)
        return ExitDone;
    return counts.unsettled() == counts.total() ? ExitAllRequestsFailed : ExitSomeFailed;
}
