/*
 * Holds the language, brand and trade group lists that the window shows, fills them from the
 * catalogue server or from cache files and the settings file, and saves them back. Each server
 * load empties its list and raises its failed flag before querying, and lowers the flag only after
 * success, so a throw leaves the list empty and marked failed. The save functions then skip a list
 * marked failed. restoreAtStartup chooses between the server and the caches by comparing the
 * displayed version with the server's; loadMissing retries what is missing, and
 * changeExportLanguage reloads only the trade groups. The trade group name map and highest group
 * number are kept alongside the list for callers.
 */
#include "CatalogueLists.h"

#include "CatalogueConnection.h"
#include "CatalogueQuery.h"
#include "StatusLine.h"

#include "platform/Blanks.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QSet>

namespace ListKeys {
// Position 2 gives "LanguageExport_LNGID[2]"; the index must match the one used when the names are
// written, because names and numbers pair by position.
QString LanguageNumberKey(int position)
{
    return QStringLiteral("LanguageExport_LNGID[%1]").arg(position);
}

// A language text of "en" gives "SelectTradeGroups[en]", so the ticks are stored separately for
// each language.
QString TradeGroupTicksKey(const QString& language)
{
    return QStringLiteral("SelectTradeGroups[") + language + QLatin1Char(']');
}
} // namespace ListKeys

namespace {
const QString LanguageSection = QString::fromLatin1(ListKeys::LanguageSection);
const QString BrandSection = QString::fromLatin1(ListKeys::BrandSection);
const QString TradeGroupSection = QString::fromLatin1(ListKeys::TradeGroupSection);
const QString LanguageIdKey = QStringLiteral("LanguageExportID");
const QString LanguageTextKey = QStringLiteral("LanguageExportText");
const QString BrandTicksKey = QStringLiteral("SelectBrands");
const QString BrandIdsKey = QStringLiteral("SelectBrands_ID");

// A name holding a line break would split into two cache lines and shift every pairing after it.
QString asCacheLine(QString name)
{
    name.replace(QLatin1Char('\r'), QLatin1Char(' '));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name;
}

// A folder of that name counts as missing, so a load from the server is chosen instead.
bool fileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}
} // namespace

CatalogueLists::CatalogueLists(QObject* parent) : QObject(parent) {}

// Any position outside the list, -1 included, clears both the selection and its text.
void CatalogueLists::selectLanguage(int position)
{
    if (position >= 0 && position < m_languages.count()) {
        m_selectedLanguage = position;
        m_languageText = m_languages.at(position).text;
    } else {
        m_selectedLanguage = -1;
        m_languageText.clear();
    }
}

// An invalid position keeps the export language id from before, although the selection is cleared.
void CatalogueLists::selectExportLanguage(int position)
{
    selectLanguage(position);
    if (m_selectedLanguage >= 0)
        m_exportLanguageId = m_languages.at(m_selectedLanguage).number;
}

void CatalogueLists::clearTradeGroupNames()
{
    m_tradeGroupNames.clear();
    m_maxTradeGroupId = 0;
}

void CatalogueLists::loadLanguagesFromCatalogue(CatalogueQuery& query)
{
    // Emptied first, as the other lists are: the list merges what it is given.
    m_languages.clear();
    // The flag is raised and the emptied list is announced before the query, so a throw from run()
    // leaves the list empty, marked failed and shown that way.
    m_languagesFailed = true;
    emit languagesChanged();
    query.run({QStringLiteral("SELECT LNGID, NAME FROM LANGUAGES ")});
    QList<CatalogueItem> items;
    items.reserve(query.recordCount());
    while (!query.eof()) {
        items.append(
            {query.fieldAsString(QStringLiteral("NAME")), query.fieldAsInteger(QStringLiteral("LNGID"))});
        query.next();
    }
    m_languages.addAll(std::move(items));
    m_languagesFailed = false;
    emit languagesChanged();
}

void CatalogueLists::loadBrandsFromCatalogue(CatalogueQuery& query)
{
    m_brands.clear();
    m_brandsFailed = true;
    emit brandsChanged();
    query.run({QStringLiteral("SELECT SUPID, BRAND FROM SUPPLIERS ")});
    QList<CatalogueItem> items;
    items.reserve(query.recordCount());
    while (!query.eof()) {
        items.append(
            {query.fieldAsString(QStringLiteral("BRAND")), query.fieldAsInteger(QStringLiteral("SUPID"))});
        query.next();
    }
    m_brands.addAll(std::move(items));
    m_brandsFailed = false;
    emit brandsChanged();
}

void CatalogueLists::loadTradeGroupsFromCatalogue(CatalogueQuery& query)
{
    m_tradeGroups.clear();
    m_tradeGroupsFailed = true;
    // The language is recorded before the queries, so a failed load still names the language the
    // failed list was meant for.
    m_tradeGroupLanguage = m_languageText;
    emit tradeGroupsChanged();

    query.run({QStringLiteral("SELECT  "), QStringLiteral("   MAX(TG.GAID) AS MAXGAID "),
               QStringLiteral("FROM TRADEGROUPS AS TG ")});
    clearTradeGroupNames();
    // The highest number over all languages sizes the table.
    m_maxTradeGroupId = query.eof() ? 0 : qMax(0, query.fieldAsInteger(0));

    // The filter uses m_exportLanguageId, not the selected position, so callers set that id before
    // calling.
    query.run({QStringLiteral("SELECT DISTINCT "), QStringLiteral("   TG.GAID AS GAID, "),
               QStringLiteral("   T.NAME AS NAME "), QStringLiteral("FROM TRADEGROUPS AS TG "),
               QStringLiteral("   JOIN DATATEXT AS T ON (T.TEXTID = TG.TEXTID)"),
               QStringLiteral("WHERE TG.LNGID = %1 ").arg(m_exportLanguageId)});
    QList<CatalogueItem> items;
    items.reserve(query.recordCount());
    while (!query.eof()) {
        CatalogueItem item{query.fieldAsString(QStringLiteral("NAME")),
                           query.fieldAsInteger(QStringLiteral("GAID"))};
        // Of two texts of one group the row read last names it.
        m_tradeGroupNames.insert(item.number, item.text);
        items.append(std::move(item));
        query.next();
    }
    m_tradeGroups.addAll(std::move(items));
    m_tradeGroupsFailed = false;
    emit tradeGroupsChanged();
}

void CatalogueLists::loadBrandsFromCache(const SettingsStore& settings, const QString& folder)
{
    m_brands.clear();
    // Each cache line pairs with the id token and the tick at its place in the file, before
    // sorting, so two brands of one name keep their own numbers, and a file sorted in another order
    // keeps its ticks on their brands.
    const QStringList lines = ReadRawLines(BrandCachePath(folder));
    const int count = int(lines.size());
    // Indexing ids[i] and ticks[i] up to count relies on both readers returning count entries.
    const QList<int> ids = ReadIdList(settings.ReadString(BrandSection, BrandIdsKey, QString()), count);
    const QList<bool> ticks =
        ReadIndexList(settings.ReadString(BrandSection, BrandTicksKey, QString()), count);
    QList<CatalogueItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append({lines[i], ids[i], ticks[i]});
    m_brands.addAll(std::move(items));
    m_brandsFailed = false;
    emit brandsChanged();
}

// For example, the lines "Filters" and "filters" fold to one key, so only the first is kept, and
// it takes the tick stored at index 0. The skipped line's tick at index 1 is left unused.
void CatalogueLists::loadTradeGroupsFromCache(const QString& path, const QString& language,
                                              const SettingsStore& settings)
{
    clearTradeGroupNames();
    m_tradeGroups.clear();
    m_tradeGroupLanguage = language;
    // The file was written in list order with a tick per position: each line takes the tick at its
    // place in the file before sorting, so groups of equal names, or a file sorted in another order,
    // keep their ticks. A line repeated, letter case aside, is read once, as in every line file: the
    // first in the file keeps its tick.
    const QStringList lines = ReadRawLines(path);
    const QList<bool> ticks = ReadIndexList(
        settings.ReadString(TradeGroupSection, ListKeys::TradeGroupTicksKey(language), QString()),
        int(lines.size()));
    QList<CatalogueItem> items;
    QSet<QString> seen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString key = lines[i].toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const CacheLine parsed = ParseCacheLine(lines[i]);
        items.append({parsed.name, parsed.number, ticks[i]});
        // The highest number starts from the 0 set by clearTradeGroupNames and grows with each
        // line kept.
        m_maxTradeGroupId = qMax(m_maxTradeGroupId, parsed.number);
    }
    m_tradeGroups.addAll(std::move(items));
    // The name map is built from the list after it has merged the items, so it holds only the
    // groups the list kept.
    for (const CatalogueItem& item : m_tradeGroups.items())
        m_tradeGroupNames.insert(item.number, item.text);
    m_tradeGroupsFailed = false;
    emit tradeGroupsChanged();
}

CatalogueLists::RestoreResult CatalogueLists::restoreAtStartup(SettingsStore& settings,
                                                               const QString& catalogueDataVersion,
                                                               CatalogueConnection& connection,
                                                               StatusLine& status, const QString& folder)
{
    RestoreResult result;
    CatalogueQuery& query = connection.query();
    // The languages are cleared here for both branches; the brand and trade group lists are
    // cleared only by the loads that run.
    m_languages.clear();
    m_selectedLanguage = -1;
    m_languageText.clear();
    emit languagesChanged();

    // Each list is tried on its own: one that fails is reported once at the end, the others load.
    auto attempt = [&](const QString& what, auto&& load) {
        try {
            load();
        } catch (const AppError& e) {
            result.failedLists << what;
            if (result.error.isEmpty())
                result.error = e.message();
        }
    };

    const QString displayed = TrimBlanks(m_displayedVersion);
    // The server is used only when it is reachable and the shown version is blank or differs. With
    // the connection closed, the caches are used even when their version is out of date.
    if (connection.isOpen() && (displayed.isEmpty() || displayed != catalogueDataVersion)) {
        result.initialLoad = true;
        m_displayedVersion = catalogueDataVersion;
        UserDialogs().show(InitialLoadMessage);
        // The stored ticks, ids and numbers of the old version are erased so none of them pair
        // with the new lists.
        settings.EraseSection(LanguageSection);
        settings.EraseSection(BrandSection);
        settings.EraseSection(TradeGroupSection);

        status.setText(LoadLanguagesText);
        attempt(QStringLiteral("languages"), [&] { loadLanguagesFromCatalogue(query); });
        // English becomes the selected and export language when present; otherwise nothing is
        // selected.
        const int en = m_languages.indexOfText(QStringLiteral("en"));
        if (en >= 0) {
            selectLanguage(en);
            m_exportLanguageId = m_languages.at(en).number;
            emit languagesChanged();
        }
        status.setText(LoadBrandsText);
        attempt(QStringLiteral("brands"), [&] { loadBrandsFromCatalogue(query); });
        status.setText(LoadTradeGroupsText);
        attempt(QStringLiteral("trade groups"), [&] { loadTradeGroupsFromCatalogue(query); });
        query.close();
        // Lists that did not load must not be stored under the new version, or the next start would
        // take them as complete; an empty version makes the next start load them again.
        if (!result.failedLists.isEmpty())
            m_displayedVersion.clear();
    } else {
        // Languages from the settings file. Each name takes its number by its stored position before
        // the list sorts, so two languages of the same name cannot shift the numbers after them.
        const QStringList names =
            DecodeLanguageTextLines(settings.ReadString(LanguageSection, LanguageTextKey, QString()));
        QList<CatalogueItem> items;
        items.reserve(names.size());
        for (qsizetype i = 0; i < names.size(); ++i)
            items.append(
                {names[i], settings.ReadInteger(LanguageSection, ListKeys::LanguageNumberKey(int(i)), 0)});
        m_languages.addAll(std::move(items));
        // A missing position gives -1, and then no language is selected and no brand or trade
        // group load runs.
        const int position = settings.ReadInteger(LanguageSection, LanguageIdKey, -1);
        selectLanguage(position);
        if (m_selectedLanguage >= 0)
            m_exportLanguageId = m_languages.at(m_selectedLanguage).number;
        emit languagesChanged();

        if (m_selectedLanguage >= 0) {
            if (fileExists(BrandCachePath(folder))) {
                attempt(QStringLiteral("brands"), [&] { loadBrandsFromCache(settings, folder); });
            } else {
                status.setText(LoadBrandsText);
                attempt(QStringLiteral("brands"), [&] { loadBrandsFromCatalogue(query); });
            }
            // The cache name includes the displayed version, so a file written for another version
            // is not found and the server is asked instead.
            const QString cache = TradeGroupCachePath(m_languageText, m_displayedVersion, folder);
            if (fileExists(cache)) {
                attempt(QStringLiteral("trade groups"),
                        [&] { loadTradeGroupsFromCache(cache, m_languageText, settings); });
            } else {
                status.setText(LoadTradeGroupsText);
                attempt(QStringLiteral("trade groups"), [&] { loadTradeGroupsFromCatalogue(query); });
            }
        }
    }

    // For example, when brands and trade groups both fail, one dialog says "the list of brands and
    // trade groups", followed by the message of the first failure.
    if (!result.failedLists.isEmpty()) {
        UserDialogs().show(QStringLiteral("Could not load the list of %1 from the catalogue server: %2")
                               .arg(result.failedLists.join(QStringLiteral(" and ")), result.error),
                           Dialogs::Icon::Error);
    }
    return result;
}

bool CatalogueLists::hasMissingLists() const
{
    // An empty list counts as missing even when its load succeeded, so a server that returns no
    // rows is asked again next time.
    return m_languages.isEmpty() || m_languagesFailed || m_brands.isEmpty() || m_brandsFailed ||
           m_tradeGroups.isEmpty() || m_tradeGroupsFailed;
}

CatalogueLists::RestoreResult CatalogueLists::loadMissing(CatalogueConnection& connection,
                                                          const QString& catalogueDataVersion,
                                                          StatusLine& status)
{
    RestoreResult result;
    // Without a connection nothing is tried, and the empty result reports no failures.
    if (!connection.isOpen())
        return result;
    CatalogueQuery& query = connection.query();
    const QString remembered = status.text();
    auto attempt = [&](const QString& what, const QLatin1String& text, auto&& load) {
        status.setText(text);
        try {
            load();
        } catch (const AppError& e) {
            result.failedLists << what;
            if (result.error.isEmpty())
                result.error = e.message();
        }
    };
    if (m_languages.isEmpty() || m_languagesFailed) {
        attempt(QStringLiteral("languages"), LoadLanguagesText, [&] { loadLanguagesFromCatalogue(query); });
        const int en = m_languages.indexOfText(QStringLiteral("en"));
        // English is chosen only when no language is selected, so an earlier choice survives the
        // reload.
        if (m_selectedLanguage < 0 && en >= 0) {
            selectLanguage(en);
            m_exportLanguageId = m_languages.at(en).number;
            emit languagesChanged();
        }
    }
    if (m_brands.isEmpty() || m_brandsFailed)
        attempt(QStringLiteral("brands"), LoadBrandsText, [&] { loadBrandsFromCatalogue(query); });
    if (m_tradeGroups.isEmpty() || m_tradeGroupsFailed)
        attempt(QStringLiteral("trade groups"), LoadTradeGroupsText,
                [&] { loadTradeGroupsFromCatalogue(query); });
    query.close();
    status.setText(remembered);
    // As at start-up: a version is shown only with the lists that belong to it.
    if (TrimBlanks(m_displayedVersion).isEmpty() && result.failedLists.isEmpty())
        m_displayedVersion = catalogueDataVersion;
    if (!result.failedLists.isEmpty()) {
        UserDialogs().show(QStringLiteral("Could not load the list of %1 from the catalogue server: %2")
                               .arg(result.failedLists.join(QStringLiteral(" and ")), result.error),
                           Dialogs::Icon::Error);
    }
    return result;
}

void CatalogueLists::changeExportLanguage(int position, CatalogueConnection& connection, StatusLine& status,
                                          const QString& folder)
{
    // An invalid position leaves the selection and every list unchanged.
    if (position < 0 || position >= m_languages.count())
        return;
    // The language whose groups are shown chosen again (or Enter in the field) changes nothing;
    // reloading would drop the ticks made since the start.
    const bool shown = position == m_selectedLanguage && !m_tradeGroupsFailed &&
                       m_tradeGroupLanguage == m_languages.at(position).text;
    selectLanguage(position);
    if (shown)
        return;
    // The result of the reconnect is not checked here; only the server load below can fail for a
    // missing connection.
    connection.Reconnect();

    const QString remembered = status.text();
    m_exportLanguageId = m_languages.at(position).number;
    // Built after selectLanguage, so the path names the newly chosen language.
    const QString cache = TradeGroupCachePath(m_languageText, m_displayedVersion, folder);
    try {
        if (fileExists(cache)) {
            // Opened here only to read the ticks stored for that language.
            const SettingsStore settings(SettingsFilePath(folder));
            loadTradeGroupsFromCache(cache, m_languageText, settings);
        } else {
            status.setText(LoadTradeGroupsText);
            loadTradeGroupsFromCatalogue(connection.query());
        }
    } catch (...) {
        // A "Wait, ..." text left behind would claim the load is still running.
        status.setText(remembered);
        throw;
    }
    status.setText(remembered);
}

void CatalogueLists::saveLanguages(SettingsStore& settings) const
{
    // A failed list is not saved, so the values stored from an earlier run stay in place.
    if (m_languagesFailed)
        return;
    if (m_languages.isEmpty()) {
        settings.EraseSection(LanguageSection);
        return;
    }
    settings.WriteInteger(LanguageSection, LanguageIdKey, m_selectedLanguage);
    // Names are written in list order and number i under key i, matching the pairing by position
    // that restoreAtStartup reads back.
    settings.WriteString(LanguageSection, LanguageTextKey, EncodeLanguageText(m_languages.texts()));
    for (int i = 0; i < m_languages.count(); ++i)
        settings.WriteInteger(LanguageSection, ListKeys::LanguageNumberKey(i), m_languages.at(i).number);
}

void CatalogueLists::saveBrands(SettingsStore& settings, const QString& folder) const
{
    if (m_brandsFailed)
        return;
    if (m_brands.isEmpty()) {
        settings.EraseSection(BrandSection);
        return;
    }
    // Ticks, cache lines and ids are all written in list order, since loadBrandsFromCache pairs
    // them again by their place in the file.
    settings.WriteString(BrandSection, BrandTicksKey, WriteIndexList(m_brands.ticks()));
    QStringList lines;
    lines.reserve(m_brands.count());
    for (const CatalogueItem& item : m_brands.items())
        lines << asCacheLine(item.text);
    SaveLineFile(BrandCachePath(folder), lines);
    settings.WriteString(BrandSection, BrandIdsKey, WriteIdList(m_brands.numbers()));
}

void CatalogueLists::saveTradeGroups(SettingsStore& settings, const QString& folder) const
{
    if (m_tradeGroupsFailed)
        return;
    if (m_tradeGroups.isEmpty()) {
        settings.EraseSection(TradeGroupSection);
        return;
    }
    // The ticks go under the list's own language, which may differ from the selected one after a
    // failed reload.
    settings.WriteString(TradeGroupSection, ListKeys::TradeGroupTicksKey(m_tradeGroupLanguage),
                         WriteIndexList(m_tradeGroups.ticks()));
    QStringList lines;
    lines.reserve(m_tradeGroups.count());
    for (const CatalogueItem& item : m_tradeGroups.items())
        lines << FormatCacheLine(item.number, asCacheLine(item.text));
    // The file name pairs the list's language with the displayed version, which is how
    // restoreAtStartup and changeExportLanguage look it up.
    SaveLineFile(TradeGroupCachePath(m_tradeGroupLanguage, m_displayedVersion, folder), lines);
}
