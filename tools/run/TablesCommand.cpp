#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "tables/PartsTableExport.h"
#include "tools/run/ConsoleProgress.h"
#include "tools/run/RunSupport.h"
#include "tools/run/StopSignals.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

QString separatorOf(const QString& text)
{
    if (text == QLatin1String(";") || text == QLatin1String(","))
        return text;
    if (text.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 || text == QLatin1String("\t"))
        return QStringLiteral("\t");
    throw CommandFailure{ExitBadInput,
                         QStringLiteral("--separator takes ';', ',' or 'tab', not \"%1\"").arg(text)};
}

// The export language: the one named, else the window's, else "en" as a first start picks it.
int languagePosition(const CatalogueLists& lists, const QString& named, const SettingsStore& store)
{
    const QStringList names = lists.languages().texts();
    if (!named.isEmpty()) {
        const QList<int> found = MatchingPositions(named, names);
        if (found.isEmpty())
            ThrowUnknownName(QStringLiteral("language"), named, names, QString());
        return found.first();
    }
    const QStringList stored = DecodeLanguageText(store.ReadString(
        QString::fromLatin1(ListKeys::LanguageSection), QStringLiteral("LanguageExportText"), QString()));
    const QString windows = stored.value(store.ReadInteger(QString::fromLatin1(ListKeys::LanguageSection),
                                                           QStringLiteral("LanguageExportID"), -1));
    for (const QString& name : {windows, QStringLiteral("en")}) {
        const QList<int> found = name.isEmpty() ? QList<int>() : MatchingPositions(name, names);
        if (!found.isEmpty())
            return found.first();
    }
    return -1;
}

// Positions of the named items, in list order; an unknown name ends the command.
QList<int> namedPositions(const QStringList& wanted, const QStringList& texts, const QString& kind,
                          const QString& fix)
{
    QSet<int> chosen;
    for (const QString& name : wanted) {
        const QList<int> found = MatchingPositions(name, texts);
        if (found.isEmpty())
            ThrowUnknownName(kind, name, texts, fix);
        for (const int p : found)
            chosen.insert(p);
    }
    QList<int> positions(chosen.begin(), chosen.end());
    std::sort(positions.begin(), positions.end());
    return positions;
}

// Positions whose catalogue number the window has ticked, in list order.
QList<int> tickedPositions(const SortedItemList& list, const SortedItemList& stored)
{
    QSet<int> ticked;
    for (const CatalogueItem& item : stored.items()) {
        if (item.ticked)
            ticked.insert(item.number);
    }
    QList<int> positions;
    for (int i = 0; i < list.count(); ++i) {
        if (ticked.contains(list.at(i).number))
            positions << i;
    }
    return positions;
}

} // namespace

int RunTables(RunContext& context, const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption brandsOption(QStringLiteral("brands"), QString(), QStringLiteral("A,B"));
    const QCommandLineOption allBrandsOption(QStringLiteral("all-brands"));
    const QCommandLineOption groupsOption(QStringLiteral("groups"), QString(), QStringLiteral("G1,G2"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption languageOption(QStringLiteral("language"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption folderOption(QStringLiteral("folder"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption separatorOption(QStringLiteral("separator"), QString(), QStringLiteral("SEP"));
    const QCommandLineOption maxRowsOption(QStringLiteral("max-rows"), QString(), QStringLiteral("N"));
    parser.addOptions({brandsOption, allBrandsOption, groupsOption, groupOption, languageOption, folderOption,
                       separatorOption, maxRowsOption});
    if (!ParseCommand(parser, context, arguments, TablesHelp()))
        return ExitDone;
    if (!parser.positionalArguments().isEmpty())
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("tables takes no arguments, only options: \"%1\" (see --help)")
                                 .arg(parser.positionalArguments().first())};
    if (parser.isSet(brandsOption) && parser.isSet(allBrandsOption))
        throw CommandFailure{ExitBadInput, QStringLiteral("give --brands or --all-brands, not both")};

    const SettingsStore store(context.settingsPath);
    PartsTableSettings settings;
    settings.folder = parser.isSet(folderOption)
                          ? parser.value(folderOption)
                          : store.ReadString(kSettingSection, QStringLiteral("FolderForFiles"), QString());
    const QFileInfo folder(settings.folder);
    if (!folder.isDir())
        throw CommandFailure{
            ExitBadInput,
            settings.folder.isEmpty() ? QStringLiteral("no folder for the tables: give --folder DIR")
            : folder.exists()
                ? QStringLiteral(
                      "the folder for the tables \"%1\" is a file, not a folder; give --folder DIR")
                      .arg(settings.folder)
                : QStringLiteral(
                      "the folder for the tables \"%1\" does not exist; create it or give --folder DIR")
                      .arg(settings.folder)};
    settings.separator =
        parser.isSet(separatorOption)
            ? separatorOf(parser.value(separatorOption))
            : PartsTableSeparator(store.ReadInteger(kSettingSection, QStringLiteral("CSV_Separator"), 0));
    if (parser.isSet(maxRowsOption)) {
        bool ok = false;
        settings.maxRows = parser.value(maxRowsOption).toInt(&ok);
        if (!ok)
            throw CommandFailure{ExitBadInput, QStringLiteral("--max-rows takes a whole number, not \"%1\"")
                                                   .arg(parser.value(maxRowsOption))};
    } else {
        settings.maxRows = PartsTableMaxRows(store.ReadString(kSettingSection, QStringLiteral("CSV_MaxRows"),
                                                              QString::number(kDefaultMaxRows)));
    }

    CatalogueConnection connection;
    OpenCatalogue(connection, context.settingsPath);
    CatalogueLists lists;
    try {
        lists.loadLanguagesFromCatalogue(connection.query());
        lists.selectExportLanguage(languagePosition(lists, parser.value(languageOption), store));
        lists.loadBrandsFromCatalogue(connection.query());
        lists.loadTradeGroupsFromCatalogue(connection.query());
        connection.query().close();
    } catch (const DatabaseError& error) {
        throw CommandFailure{ExitNoCatalogue,
                             QStringLiteral("reading the catalogue lists failed: ") + error.message()};
    }

    QList<int> brands;
    if (parser.isSet(allBrandsOption)) {
        for (int i = 0; i < lists.brands().count(); ++i)
            brands << i;
    } else if (parser.isSet(brandsOption)) {
        brands = namedPositions(SplitNames(parser.value(brandsOption)), lists.brands().texts(),
                                QStringLiteral("brand"), QString());
    } else {
        CatalogueLists stored;
        stored.loadBrandsFromCache(store, context.folder);
        brands = tickedPositions(lists.brands(), stored.brands());
    }
    if (brands.isEmpty())
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("no brand to export: give --brands A,B or --all-brands, "
                                            "or tick brands in the window")};
    for (const int p : brands)
        settings.brands << PartsTableBrand{lists.brands().at(p).text, lists.brands().at(p).number};

    QStringList groupNames;
    for (const QString& value : parser.values(groupsOption))
        groupNames << SplitNames(value);
    groupNames << parser.values(groupOption);
    QList<int> groups;
    if (!groupNames.isEmpty()) {
        groups = namedPositions(groupNames, lists.tradeGroups().texts(), QStringLiteral("trade group"),
                                QStringLiteral("Trade groups are named in the export language \"%1\".")
                                    .arg(lists.languageFieldText()));
    } else if (!lists.languageFieldText().isEmpty()) {
        const QString version = store.ReadString(kSettingSection, QStringLiteral("VerData"), QString());
        const QString cache = TradeGroupCachePath(lists.languageFieldText(), version, context.folder);
        if (QFileInfo(cache).isFile()) {
            CatalogueLists stored;
            stored.loadTradeGroupsFromCache(cache, lists.languageFieldText(), store);
            groups = tickedPositions(lists.tradeGroups(), stored.tradeGroups());
        }
    }
    for (const int p : groups)
        settings.tradeGroups << lists.tradeGroups().at(p).number;
    settings.brandsTitle = QStringLiteral("BRANDS [%1]").arg(settings.brands.size());
    settings.tradeGroupName = [&lists](int gaid) { return lists.tradeGroupName(gaid); };

    const StopSignals stopSignals;
    ConsoleProgress progress(context.progressStream,
                             context.quiet ? ConsoleProgress::Style::Quiet
                                           : ConsoleProgress::styleFor(context.progressStream),
                             context.progressEvery, stopSignals.stopFlag());
    PartsTableExport run(connection.query(), progress, settings);
    const auto written = [&] {
        progress.finish();
        for (const QString& path : run.writtenFiles())
            context.out << QDir::toNativeSeparators(path) << Qt::endl;
    };
    try {
        run.run();
    } catch (const StopExportData&) {
        written();
        context.note(QStringLiteral("stopped: the tables written so far are kept"));
        return 128 + stopSignals.signal();
    } catch (const DatabaseError& error) {
        written();
        throw CommandFailure{ExitNoCatalogue, QStringLiteral("the catalogue failed: ") + error.message()};
    } catch (const AppError& error) {
        written();
        throw CommandFailure{ExitBadInput, error.message()};
    }
    written();
    context.note(QStringLiteral("%1 tables written for %2 brands into %3 (a brand without parts gets none)")
                     .arg(run.writtenFiles().size())
                     .arg(settings.brands.size())
                     .arg(QDir::toNativeSeparators(settings.folder)));
    return ExitDone;
}
