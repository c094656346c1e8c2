/*
 * Exercises how CatalogueLists restores, changes and saves its three lists (export languages,
 * brands and trade groups) against a test catalogue and a temporary settings folder. ProgramRun
 * replays the start-up and shutdown steps in a fixed order, and the tests check the results in
 * several places: the lists, the status history, the dialogs shown, the SQL the catalogue
 * received, the settings sections and the cache files. Each test creates its own named catalogue
 * and temporary folder, so nothing carries over between tests. start() must run before
 * changeLanguage() or shutdown(), because both work on the lists and connection that start() sets
 * up.
 */
#include "CatalogueTestSupport.h"

#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

using namespace cataloguetest;

namespace {

// The connected status text, which appears several times in the expected status histories.
const QString Ok = CatalogueConnection::ConnectedText;
// The data version the test catalogue reports, as the first test's displayedDataVersion shows. The
// expected cache file names carry it without the slash, as "[123]".
const QString Version = QStringLiteral("12/3");

// Three languages, three brands, trade groups in two languages: GAID 200 has two English texts and
// 950 exists only in German, so the highest number (950) comes from another language.
void FillCatalogue(const TestCatalogue& c)
{
    // Rows of TRADEGROUPS are (GAID, language id, text id), and the SQL checked later joins on
    // TEXTID. English is language 4 and German is language 1. Suppliers are inserted out of order
    // and in mixed case, so the sorted brand list differs from the insert order.
    c.exec({"INSERT INTO LANGUAGES VALUES (1,'de'),(4,'en'),(6,'fr')",
            "INSERT INTO SUPPLIERS VALUES (30,'zeta'),(10,'Alpha'),(20,'beta')",
            "INSERT INTO DATATEXT VALUES (1,'Oil Filter'),(2,'air filter'),(3,'Air Filter, panel'),"
            "(4,'Brake Disc'),(5,'Ölfilter'),(6,'Luftfilter'),(7,'Zündkerze')",
            "INSERT INTO TRADEGROUPS VALUES "
            "(100,4,1),(200,4,2),(200,4,3),(900,4,4),(100,1,5),(200,1,6),(950,1,7)"});
}

QStringList Texts(const SortedItemList& list)
{
    return list.texts();
}

// Returns positions in the sorted list, not item numbers. Tests compare these after a reload, so a
// tick only matches if the item landed at the same place. For example, ticks on items 1 and 3 give
// {1, 3}.
QList<int> TickedPositions(const SortedItemList& list)
{
    QList<int> out;
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i).ticked)
            out << i;
    return out;
}

// One run of the program: the start-up and shutdown steps that touch the lists, in the order the
// main window runs them, against the catalogue and the settings folder given.
class ProgramRun
{
public:
    // The status line is attached in the constructor, before any connect call, so the history
    // starts with the first state change of start().
    ProgramRun(const TestCatalogue& catalogue, const QString& folder) : m_folder(folder)
    {
        PointAt(connection, catalogue);
        status.attach(connection);
    }

    // Reproduces the start-up sequence: connect, read the stored data version, restore, write the
    // settings file, reconnect. In these tests a stored version that differs from the catalogue's
    // (11/9 against 12/3) leads to an initial load. An equal version leads to a restore from the
    // caches and stored settings.
    CatalogueLists::RestoreResult start()
    {
        const QString version = connection.StartupConnect();
        SettingsStore settings(SettingsFilePath(m_folder));
        // The displayed version must be set before restoreAtStartup, which decides between an
        // initial load and a cache restore.
        lists.setDisplayedDataVersion(settings.ReadString("SETTINGDATA", "VerData", QString()));
        const auto result = lists.restoreAtStartup(settings, version, connection, status, m_folder);
        // Writes whatever the restore changed in the store. Without this, the section erasures the
        // first test checks would never reach the file.
        settings.UpdateFile();
        connection.Reconnect();
        return result;
    }

    void shutdown()
    {
        // The connection is closed before anything is saved, so the saves rely only on the lists
        // already held and on files in the folder.
        connection.Disconnect();
        SettingsStore settings(SettingsFilePath(m_folder));
        lists.saveLanguages(settings);
        // VerData is written between the language and brand saves to match the main window's
        // order. A later start compares it with the catalogue's version.
        settings.WriteString("SETTINGDATA", "VerData", lists.displayedDataVersion());
        lists.saveBrands(settings, m_folder);
        lists.saveTradeGroups(settings, m_folder);
        settings.UpdateFile();
    }

    void changeLanguage(const QString& name)
    {
        // Looks the name up in the language list, as picking it from the list would. The test at
        // the end of the language-change test passes -1 directly to stand for typed text.
        lists.changeExportLanguage(lists.languages().indexOfText(name), connection, status, m_folder);
    }

    CatalogueConnection connection;
    CatalogueLists lists;
    RecordingStatusLine status;

private:
    QString m_folder;
};

class CatalogueListsTest : public ::testing::Test
{
protected:
    // Builds a new store from the file on disk each time it is called, so assertions see what a
    // shutdown wrote rather than an earlier copy.
    SettingsStore settings() const { return SettingsStore(SettingsFilePath(dir.folder())); }
    // Replaces the whole settings file before a test starts a run.
    void writeSettings(const QString& text) const { ASSERT_TRUE(dir.write("Tesmarin.ini", text.toUtf8())); }

    fixtures::TempDir dir;
    // Collects the texts of message dialogs shown during a test, so tests can count and compare
    // them.
    RecordingDialogs dialogs;
};

} // namespace

// The stored version 11/9 differs from 12/3, so the start is an initial load. The stored
// selections name nothing valid for the new data, and the test expects them all erased.
TEST_F(CatalogueListsTest, FirstStartLoadsEverythingFromTheCatalogueUnticked)
{
    const TestCatalogue catalogue = CreateCatalogue("initial");
    FillCatalogue(catalogue);
    writeSettings("[SETTINGDATA]\r\nFolderForFiles=/work\r\nVerData=11/9\r\n"
                  "[SETTINGDATA_LANG]\r\nLanguageExportID=0\r\n"
                  "[SETTINGDATA_BRANDS]\r\nSelectBrands=[0][1]\r\n"
                  "[SETTINGDATA_TRADEGROUPS]\r\nSelectTradeGroups[en]=[0]\r\n");
    // A brand cache of an older catalogue is not consulted.
    SaveLineFile(BrandCachePath(dir.folder()), {"Stale"});

    ProgramRun run(catalogue, dir.folder());
    const auto result = run.start();

    // failedLists stays empty because every load succeeded; a single dialog announces the initial
    // load.
    EXPECT_TRUE(result.initialLoad);
    EXPECT_TRUE(result.failedLists.isEmpty());
    EXPECT_EQ(dialogs.shown, QStringList{CatalogueLists::InitialLoadMessage});
    EXPECT_EQ(run.lists.displayedDataVersion(), Version);
    // Two connected states, one load text per list in language, brand and trade group order, then
    // a disconnect and two more connected states.
    const QStringList expectedStatus{Ok,
                                     Ok,
                                     CatalogueLists::LoadLanguagesText,
                                     CatalogueLists::LoadBrandsText,
                                     CatalogueLists::LoadTradeGroupsText,
                                     CatalogueConnection::DisconnectedText,
                                     Ok,
                                     Ok};
    EXPECT_EQ(run.status.history(), expectedStatus);

    EXPECT_EQ(Texts(run.lists.languages()), (QStringList{"de", "en", "fr"}));
    // With no valid stored selection, English (position 1 of de, en, fr) is chosen, giving export
    // language 4.
    EXPECT_EQ(run.lists.selectedLanguage(), 1);
    EXPECT_EQ(run.lists.languageFieldText(), "en");
    EXPECT_EQ(run.lists.exportLanguageId(), 4);

    // Brands sort without regard to case ("Alpha", "beta", "zeta"), and each keeps its SUPID.
    EXPECT_EQ(Texts(run.lists.brands()), (QStringList{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(run.lists.brands().numbers(), (QList<int>{10, 20, 30}));
    EXPECT_EQ(run.lists.brands().tickedCount(), 0);

    EXPECT_EQ(Texts(run.lists.tradeGroups()),
              (QStringList{"air filter", "Air Filter, panel", "Brake Disc", "Oil Filter"}));
    // Numbers follow their texts through the sort. "Oil Filter" (100) sorts last, and both texts
    // of GAID 200 stay as separate lines.
    EXPECT_EQ(run.lists.tradeGroups().numbers(), (QList<int>{200, 200, 900, 100}));
    EXPECT_EQ(run.lists.tradeGroups().tickedCount(), 0);
    // Sized from MAX(GAID) over all languages. 950 exists only in German, so the size is 950 + 1,
    // yet tradeGroupName(950) is empty for English.
    EXPECT_EQ(run.lists.tradeGroupNameTableSize(), 951);
    EXPECT_EQ(run.lists.tradeGroupName(100), "Oil Filter");
    // GAID 200 has two English texts, and the test accepts either one as the table's name.
    EXPECT_TRUE(run.lists.tradeGroupName(200) == "air filter" ||
                run.lists.tradeGroupName(200) == "Air Filter, panel");
    EXPECT_EQ(run.lists.tradeGroupName(950), QString());

    // The start-up saved the erasures; everything else in the file stays.
    const SettingsStore stored = settings();
    // The three selection sections are gone from the file after start-up, while FolderForFiles,
    // which the lists don't own, is kept.
    EXPECT_FALSE(stored.SectionExists("SETTINGDATA_LANG"));
    EXPECT_FALSE(stored.SectionExists("SETTINGDATA_BRANDS"));
    EXPECT_FALSE(stored.SectionExists("SETTINGDATA_TRADEGROUPS"));
    EXPECT_EQ(stored.ReadString("SETTINGDATA", "FolderForFiles", ""), "/work");
}

// The first run fills the caches and settings. The second run must then rebuild every list without
// a list query.
TEST_F(CatalogueListsTest, SecondStartWithBothCachesSendsOnlyTheVersionQuery)
{
    const TestCatalogue catalogue = CreateCatalogue("second");
    FillCatalogue(catalogue);
    {
        ProgramRun first(catalogue, dir.folder());
        first.start();
        // Positions refer to the sorted lists: brand 2 is "zeta"; trade groups 1 and 3 are "Air
        // Filter, panel" and "Oil Filter".
        first.lists.setBrandTicked(2, true);      // zeta
        first.lists.setTradeGroupTicked(1, true); // Air Filter, panel
        first.lists.setTradeGroupTicked(3, true); // Oil Filter
        first.shutdown();
    }
    EXPECT_TRUE(dir.exists("ListOfBrands.ini"));
    EXPECT_TRUE(dir.exists("ListOfTradeGroup[en][123].ini"));
    dialogs.clear();
    // Only statements sent after this count are checked, so the first run's queries don't count.
    const qsizetype before = SentStatements(catalogue).size();

    ProgramRun second(catalogue, dir.folder());
    const auto result = second.start();

    // Proved on the server: nothing but the data version query reached it.
    EXPECT_EQ(SentStatements(catalogue).mid(before),
              QStringList{"SELECT value FROM PARAMETERS WHERE name = 'DB_DATA_VERSION'"});
    EXPECT_FALSE(result.initialLoad);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(second.lists.languageFieldText(), "en");
    EXPECT_EQ(second.lists.exportLanguageId(), 4);
    EXPECT_EQ(second.lists.languages().numbers(), (QList<int>{1, 4, 6}));
    EXPECT_EQ(second.lists.brands().numbers(), (QList<int>{10, 20, 30}));
    EXPECT_EQ(TickedPositions(second.lists.brands()), QList<int>{2});
    EXPECT_EQ(second.lists.tradeGroups().numbers(), (QList<int>{200, 200, 900, 100}));
    EXPECT_EQ(TickedPositions(second.lists.tradeGroups()), (QList<int>{1, 3}));
    // The English cache holds groups up to 900, and nothing in this start asks for the German-only
    // 950, so the table size is 900 + 1.
    EXPECT_EQ(second.lists.tradeGroupNameTableSize(), 901); // from the cache: highest 900
    EXPECT_EQ(second.lists.tradeGroupName(900), "Brake Disc");
}

// Only English has a cache after the first run. Switching to German must query the catalogue, and
// switching back must use the English cache.
TEST_F(CatalogueListsTest, LanguageChangeUsesTheCacheWhenThereIsOne)
{
    const TestCatalogue catalogue = CreateCatalogue("language");
    FillCatalogue(catalogue);
    {
        ProgramRun first(catalogue, dir.folder());
        first.start();
        first.lists.setTradeGroupTicked(2, true); // Brake Disc, en
        first.shutdown();
    }

    ProgramRun run(catalogue, dir.folder());
    run.start();
    run.status.clear();
    // Reset before each phase, so every count only covers the statements of the step that follows.
    qsizetype before = SentStatements(catalogue).size();

    // No cache for German: read from the catalogue, unticked, the status put back afterwards.
    run.changeLanguage("de");
    // "de" is language 1, so the trade group query filters on LNGID 1.
    EXPECT_EQ(run.lists.exportLanguageId(), 1);
    // CompareListText folds case and then compares code units: "Ö" sorts after "Z".
    EXPECT_EQ(Texts(run.lists.tradeGroups()), (QStringList{"Luftfilter", "Zündkerze", "Ölfilter"}));
    EXPECT_EQ(run.lists.tradeGroups().tickedCount(), 0);
    // The load text is shown while German is read, then the connected text comes back.
    EXPECT_EQ(run.status.history().mid(run.status.history().size() - 2),
              (QStringList{CatalogueLists::LoadTradeGroupsText, Ok}));
    const QStringList sent = SentStatements(catalogue).mid(before);
    ASSERT_EQ(sent.size(), 2);
    // The MAX query has no language filter, which is why the table size can come from a group
    // missing in the current language.
    EXPECT_EQ(sent[0], "SELECT  \n   MAX(TG.GAID) AS MAXGAID \nFROM TRADEGROUPS AS TG");
    EXPECT_EQ(sent[1], "SELECT DISTINCT \n   TG.GAID AS GAID, \n   T.NAME AS NAME \nFROM TRADEGROUPS AS TG \n"
                       "   JOIN DATATEXT AS T ON (T.TEXTID = TG.TEXTID)\nWHERE TG.LNGID = 1");

    // Back to English: its cache, with the ticks of the last shutdown, and no query.
    run.lists.setTradeGroupTicked(0, true);
    before = SentStatements(catalogue).size();
    run.changeLanguage("en");
    EXPECT_EQ(SentStatements(catalogue).size(), before);
    // The English list comes back with the tick stored at the first shutdown (Brake Disc, position
    // 2), read from the cache without any statement.
    EXPECT_EQ(TickedPositions(run.lists.tradeGroups()), QList<int>{2});
    EXPECT_EQ(run.status.history().last(), Ok);

    // A shutdown in German keeps the English ticks; the next change to German finds its cache.
    run.changeLanguage("de");
    run.lists.setTradeGroupTicked(1, true); // Zündkerze
    run.shutdown();
    const SettingsStore stored = settings();
    EXPECT_EQ(stored.ReadString("SETTINGDATA_TRADEGROUPS", "SelectTradeGroups[en]", ""), "[2]");
    EXPECT_EQ(stored.ReadString("SETTINGDATA_TRADEGROUPS", "SelectTradeGroups[de]", ""), "[1]");
    // German is at position 0 of de, en, fr, so the stored export selection is 0.
    EXPECT_EQ(stored.ReadInteger("SETTINGDATA_LANG", "LanguageExportID", -1), 0);

    ProgramRun third(catalogue, dir.folder());
    before = SentStatements(catalogue).size();
    third.start();
    // The third start sends one statement, the version query: German is restored from the cache
    // written at this shutdown.
    EXPECT_EQ(SentStatements(catalogue).size(), before + 1);
    EXPECT_EQ(third.lists.languageFieldText(), "de");
    EXPECT_EQ(TickedPositions(third.lists.tradeGroups()), QList<int>{1});
    // The German cache includes GAID 950, so the table now holds its German name.
    EXPECT_EQ(third.lists.tradeGroupName(950), "Zündkerze");

    // A typed text selects nothing, and nothing changes.
    third.lists.changeExportLanguage(-1, third.connection, third.status, dir.folder());
    // Position -1 leaves the export language at German (1).
    EXPECT_EQ(third.lists.exportLanguageId(), 1);
}

// Without "en" in LANGUAGES, no language is selected, and the export id stays 0.
TEST_F(CatalogueListsTest, CatalogueWithoutEnglishSelectsNoLanguage)
{
    const TestCatalogue catalogue = CreateCatalogue("noen");
    catalogue.exec({"INSERT INTO LANGUAGES VALUES (1,'de'),(6,'fr')",
                    "INSERT INTO SUPPLIERS VALUES (10,'Alpha')", "INSERT INTO DATATEXT VALUES (1,'Ölfilter')",
                    "INSERT INTO TRADEGROUPS VALUES (100,1,1)"});
    ProgramRun run(catalogue, dir.folder());
    const auto result = run.start();

    EXPECT_TRUE(result.initialLoad);
    EXPECT_EQ(run.lists.languages().count(), 2);
    EXPECT_EQ(run.lists.selectedLanguage(), -1);
    EXPECT_EQ(run.lists.languageFieldText(), QString());
    EXPECT_EQ(run.lists.exportLanguageId(), 0);
    EXPECT_EQ(Texts(run.lists.brands()), QStringList{"Alpha"});
    // Read for language 0, which has no groups; the table still knows the highest number.
    EXPECT_TRUE(run.lists.tradeGroups().isEmpty());
    // Language 0 has no groups, but the unfiltered MAX still gives 100, so the table has 101
    // entries.
    EXPECT_EQ(run.lists.tradeGroupNameTableSize(), 101);
}

// Same version as the catalogue and no stored languages: the start is no initial load, and all
// three lists stay empty even though a brand cache exists.
TEST_F(CatalogueListsTest, ShutdownErasesTheSectionsOfEmptyListsAndKeepsTheRest)
{
    const TestCatalogue catalogue = CreateCatalogue("sections");
    FillCatalogue(catalogue);
    // Same version, no languages stored: all three lists stay empty.
    writeSettings("[SETTINGDATA]\r\nVerData=12/3\r\n"
                  "[SETTINGDATA_BRANDS]\r\nSelectBrands=[0]\r\nSelectBrands_ID=[10]\r\n"
                  "[SETTINGDATA_TRADEGROUPS]\r\nSelectTradeGroups[en]=[0]\r\nSelectTradeGroups[de]=[1]\r\n"
                  "[OTHER]\r\nKeep=1\r\n");
    SaveLineFile(BrandCachePath(dir.folder()), {"Alpha"});
    {
        ProgramRun run(catalogue, dir.folder());
        EXPECT_FALSE(run.start().initialLoad);
        EXPECT_TRUE(run.lists.languages().isEmpty());
        EXPECT_TRUE(run.lists.brands().isEmpty());
        EXPECT_TRUE(run.lists.tradeGroups().isEmpty());
        run.shutdown();
    }
    SettingsStore erased(SettingsFilePath(dir.folder()));
    EXPECT_FALSE(erased.SectionExists("SETTINGDATA_LANG"));
    EXPECT_FALSE(erased.SectionExists("SETTINGDATA_BRANDS"));
    EXPECT_FALSE(erased.SectionExists("SETTINGDATA_TRADEGROUPS"));
    // Sections that the lists don't own survive the shutdown.
    EXPECT_EQ(erased.ReadString("OTHER", "Keep", ""), "1");
    EXPECT_TRUE(dir.exists("ListOfBrands.ini")); // caches are never deleted

    // Languages: every position's number; a longer earlier list's keys stay unread.
    erased.WriteString("SETTINGDATA", "VerData", "");
    erased.UpdateFile();
    {
        ProgramRun run(catalogue, dir.folder());
        run.start();
        run.shutdown();
    }
    {
        SettingsStore longer(SettingsFilePath(dir.folder()));
        // Stands for a key left over from an earlier, longer list. The restore of three languages
        // must ignore it, and the shutdown must leave it in place.
        longer.WriteInteger("SETTINGDATA_LANG", "LanguageExport_LNGID[7]", 99);
        longer.UpdateFile();
        ProgramRun run(catalogue, dir.folder());
        EXPECT_FALSE(run.start().initialLoad);
        run.shutdown();
    }
    const SettingsStore stored(SettingsFilePath(dir.folder()));
    EXPECT_EQ(stored.ReadInteger("SETTINGDATA_LANG", "LanguageExportID", -1), 1);
    EXPECT_EQ(DecodeLanguageText(stored.ReadString("SETTINGDATA_LANG", "LanguageExportText", "")),
              (QStringList{"de", "en", "fr"}));
    // One LNGID key per position, in list order: de 1, en 4, fr 6.
    EXPECT_EQ(stored.ReadInteger("SETTINGDATA_LANG", "LanguageExport_LNGID[0]", 0), 1);
    EXPECT_EQ(stored.ReadInteger("SETTINGDATA_LANG", "LanguageExport_LNGID[1]", 0), 4);
    EXPECT_EQ(stored.ReadInteger("SETTINGDATA_LANG", "LanguageExport_LNGID[2]", 0), 6);
    EXPECT_EQ(stored.ReadInteger("SETTINGDATA_LANG", "LanguageExport_LNGID[7]", 0), 99);
    // Brand ids are saved in list order, and SelectBrands is empty because nothing was ticked.
    EXPECT_EQ(stored.ReadString("SETTINGDATA_BRANDS", "SelectBrands_ID", ""), "[10][20][30]");
    EXPECT_EQ(stored.ReadString("SETTINGDATA_BRANDS", "SelectBrands", "x"), "");
    EXPECT_EQ(stored.ReadString("SETTINGDATA", "VerData", ""), Version);
    // Each cache line is "[GAID]text", in the sorted list order.
    EXPECT_EQ(
        ReadRawLines(TradeGroupCachePath("en", Version, dir.folder())),
        (QStringList{"[200]air filter", "[200]Air Filter, panel", "[900]Brake Disc", "[100]Oil Filter"}));
}

// Two brands of one name keep their own numbers and ticks through the cache; so do the brands after
// a name with a line break in it.
TEST_F(CatalogueListsTest, BrandsOfTheSameNameKeepTheirNumbers)
{
    const TestCatalogue catalogue = CreateCatalogue("dupes");
    // The SQL literal 'Multi\nLine' is expected to load as a name containing a line break.
    catalogue.exec(
        {"INSERT INTO LANGUAGES VALUES (4,'en')",
         "INSERT INTO SUPPLIERS VALUES (5,'DUPLEX'),(7,'Acme'),(9,'Duplex'),(3,'Zed'),(11,'Multi\\nLine')"});
    {
        ProgramRun first(catalogue, dir.folder());
        first.start();
        ASSERT_EQ(Texts(first.lists.brands()),
                  (QStringList{"Acme", "DUPLEX", "Duplex", "Multi\nLine", "Zed"}));
        // Positions 2 and 4 are "Duplex" (9) and "Zed" (3). If the reload paired ids with the
        // wrong lines, the ticks or numbers would shift.
        first.lists.setBrandTicked(2, true);
        first.lists.setBrandTicked(4, true);
        first.shutdown();
    }
    ProgramRun second(catalogue, dir.folder());
    second.start();
    // The cache holds "Multi Line" with a space in place of the break. Line counts stay aligned
    // with the stored ids, so 11 and Zed's 3 still land in place.
    EXPECT_EQ(Texts(second.lists.brands()), (QStringList{"Acme", "DUPLEX", "Duplex", "Multi Line", "Zed"}));
    EXPECT_EQ(second.lists.brands().numbers(), (QList<int>{7, 5, 9, 11, 3}));
    EXPECT_EQ(TickedPositions(second.lists.brands()), (QList<int>{2, 4}));
}

TEST_F(CatalogueListsTest, BrandCachePairsEachLineWithTheIdAtItsPlace)
{
    // Each case supplies the lines of a brand cache, the stored id and tick strings, and the
    // expected texts, numbers and ticked positions after loading.
    struct Case
    {
        const char* name;
        QStringList lines;
        QString ids;
        QString ticks;
        QStringList texts;
        QList<int> numbers;
        QList<int> ticked;
    };
    const Case cases[] = {
        {"as always written: sorted, unique",
         {"Acme", "Bolt", "Zed"},
         "[7][8][3]",
         "[1]",
         {"Acme", "Bolt", "Zed"},
         {7, 8, 3},
         {1}},
        // Another program's sort order (accents, punctuation): ids and ticks follow their lines.
        {"lines in another order", {"Zed", "Acme"}, "[3][7]", "[0]", {"Acme", "Zed"}, {7, 3}, {1}},
        {"accent sorted as its letter",
         {"LÖBRO", "LPR", "LZ"},
         "[5][6][7]",
         "[1]",
         {"LPR", "LZ", "LÖBRO"},
         {6, 7, 5},
         {0}},
        {"fewer ids than lines",
         {"Acme", "Bolt", "Zed"},
         "[7][9]",
         "",
         {"Acme", "Bolt", "Zed"},
         {7, 9, 0},
         {}},
        {"unreadable id", {"Acme", "Bolt"}, "[x][4]", "[5]", {"Acme", "Bolt"}, {0, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so no case reads another case's cache or settings.
        fixtures::TempDir folder;
        SaveLineFile(BrandCachePath(folder.folder()), c.lines);
        SettingsStore store(SettingsFilePath(folder.folder()));
        store.WriteString("SETTINGDATA_BRANDS", "SelectBrands_ID", c.ids);
        store.WriteString("SETTINGDATA_BRANDS", "SelectBrands", c.ticks);
        CatalogueLists lists;
        // Called directly, without a ProgramRun or a connection: the brand restore needs only the
        // cache file and the store.
        lists.loadBrandsFromCache(store, folder.folder());
        EXPECT_EQ(Texts(lists.brands()), c.texts);
        EXPECT_EQ(lists.brands().numbers(), c.numbers);
        EXPECT_EQ(TickedPositions(lists.brands()), c.ticked);
    }
}

TEST_F(CatalogueListsTest, TradeGroupCacheKeepsTicksOfEqualNamesAndSizesTheTable)
{
    // Two groups named alike: their order in the file is the order their ticks were saved in.
    SaveLineFile(dir.path("groups.ini"), {"[5]Belt", "[300]Filter", "[1000]Filter", "Loose", "[300]Filter"});
    SettingsStore store(SettingsFilePath(dir.folder()));
    store.WriteString("SETTINGDATA_TRADEGROUPS", "SelectTradeGroups[en]", "[2][3]");
    CatalogueLists lists;
    lists.loadTradeGroupsFromCache(dir.path("groups.ini"), "en", store);

    // The repeated "[300]Filter" is read once, while "[1000]Filter" stays as its own line. Ticks
    // [2][3] end on "Filter" (1000) and "Loose".
    EXPECT_EQ(Texts(lists.tradeGroups()), (QStringList{"Belt", "Filter", "Filter", "Loose"}));
    // A line without a number gets 0.
    EXPECT_EQ(lists.tradeGroups().numbers(), (QList<int>{5, 300, 1000, 0}));
    EXPECT_EQ(TickedPositions(lists.tradeGroups()), (QList<int>{2, 3}));
    // Sized from the highest number in the file: 1000 + 1. Numbers in between without a group have
    // empty names.
    EXPECT_EQ(lists.tradeGroupNameTableSize(), 1001);
    EXPECT_EQ(lists.tradeGroupName(1000), "Filter");
    EXPECT_EQ(lists.tradeGroupName(999), QString());
}

TEST_F(CatalogueListsTest, TradeGroupCacheReadsALineRepeatedInAnotherCaseOnce)
{
    // The first of the two is kept, with its tick; a name alike under another number is another line.
    SaveLineFile(dir.path("groups.ini"), {"[300]Filter", "[5]Belt", "[300]FILTER", "[7]belt"});
    SettingsStore store(SettingsFilePath(dir.folder()));
    store.WriteString("SETTINGDATA_TRADEGROUPS", "SelectTradeGroups[en]", "[2][3]");
    CatalogueLists lists;
    lists.loadTradeGroupsFromCache(dir.path("groups.ini"), "en", store);

    EXPECT_EQ(Texts(lists.tradeGroups()), (QStringList{"Belt", "belt", "Filter"}));
    EXPECT_EQ(lists.tradeGroups().numbers(), (QList<int>{5, 7, 300}));
    // The single tick ends on "belt" (7), at sorted position 1.
    EXPECT_EQ(TickedPositions(lists.tradeGroups()), (QList<int>{1}));
    // The same rule as the plain line file reader's.
    EXPECT_EQ(LoadLineFile(dir.path("groups.ini")), (QStringList{"[300]Filter", "[5]Belt", "[7]belt"}));
}

TEST_F(CatalogueListsTest, LoadingTheLanguagesAgainReplacesTheList)
{
    const TestCatalogue catalogue = CreateCatalogue("relang");
    FillCatalogue(catalogue);
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    connection.StartupConnect();
    CatalogueLists lists;
    // The second call must replace the first list rather than append to it, or the texts would
    // appear twice.
    lists.loadLanguagesFromCatalogue(connection.query());
    lists.loadLanguagesFromCatalogue(connection.query());
    EXPECT_EQ(Texts(lists.languages()), (QStringList{"de", "en", "fr"}));
    EXPECT_EQ(lists.languages().numbers(), (QList<int>{1, 4, 6}));
}

// A cache whose lines are in another sort order than ours (written elsewhere, or before a change of
// the list order) keeps each tick on the group it was saved for.
TEST_F(CatalogueListsTest, TradeGroupCacheTicksFollowTheirLines)
{
    // Our order puts "A.B.S. Sensor" before "ABS Ring", because '.' is below 'B'. It also puts
    // "LPR Pad" before "LÖBRO Joint".
    SaveLineFile(dir.path("groups.ini"), {"[6]ABS Ring", "[5]A.B.S. Sensor", "[7]LÖBRO Joint", "[8]LPR Pad"});
    SettingsStore store(SettingsFilePath(dir.folder()));
    store.WriteString("SETTINGDATA_TRADEGROUPS", "SelectTradeGroups[en]", "[1][3]");
    CatalogueLists lists;
    lists.loadTradeGroupsFromCache(dir.path("groups.ini"), "en", store);

    EXPECT_EQ(lists.tradeGroups().numbers(), (QList<int>{5, 6, 8, 7}));
    QList<int> ticked;
    for (const CatalogueItem& item : lists.tradeGroups().items())
        if (item.ticked)
            ticked << item.number;
    EXPECT_EQ(ticked, (QList<int>{5, 8}));
}

TEST_F(CatalogueListsTest, UnreachableServerWithoutBrandCacheStillRestoresTheRest)
{
    const TestCatalogue catalogue = CreateCatalogue("offline");
    FillCatalogue(catalogue);
    {
        ProgramRun first(catalogue, dir.folder());
        first.start();
        first.lists.setTradeGroupTicked(3, true);
        first.lists.setBrandTicked(0, true);
        first.shutdown();
    }
    // With no brand cache, the brands can only come from the server, which this run can't reach.
    ASSERT_TRUE(QFile::remove(BrandCachePath(dir.folder())));
    dialogs.clear();

    ProgramRun offline(catalogue, dir.folder());
    // The test catalogue refuses this password, so every connection attempt in the run fails.
    offline.connection.setPassword("refused");
    const auto result = offline.start();

    EXPECT_FALSE(result.initialLoad);
    // Languages and trade groups still come from the settings and caches; only the brands are
    // reported, in one dialog.
    EXPECT_EQ(result.failedLists, QStringList{"brands"});
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains("brands"));
    EXPECT_EQ(offline.lists.languageFieldText(), "en");
    EXPECT_TRUE(offline.lists.brands().isEmpty());
    EXPECT_EQ(TickedPositions(offline.lists.tradeGroups()), QList<int>{3});
    EXPECT_EQ(offline.status.history().last(), CatalogueConnection::DisconnectedText);

    // The failed list leaves what is stored alone, so the ticks come back with the server.
    offline.shutdown();
    // The stored brand ticks and ids are kept unchanged, so a later start with the server can
    // restore them.
    EXPECT_EQ(settings().ReadString("SETTINGDATA_BRANDS", "SelectBrands", ""), "[0]");
    EXPECT_EQ(settings().ReadString("SETTINGDATA_BRANDS", "SelectBrands_ID", ""), "[10][20][30]");
}

TEST_F(CatalogueListsTest, FailedInitialLoadIsReportedOnceAndRepeatedNextTime)
{
    const TestCatalogue catalogue = CreateCatalogue("partial");
    FillCatalogue(catalogue);
    // Without SUPPLIERS the brand load fails during the initial load, while the other two lists
    // load.
    catalogue.exec({"DROP TABLE SUPPLIERS"});
    {
        ProgramRun run(catalogue, dir.folder());
        const auto result = run.start();
        EXPECT_TRUE(result.initialLoad);
        EXPECT_EQ(result.failedLists, QStringList{"brands"});
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(dialogs.shown.size(), 2); // the initial load message, then the failure
        EXPECT_EQ(run.lists.languageFieldText(), "en");
        EXPECT_EQ(run.lists.tradeGroups().count(), 4);
        // The lists are not complete for this version, so they do not claim it.
        EXPECT_EQ(run.lists.displayedDataVersion(), QString());
        run.shutdown();
    }
    // The table is recreated with the columns the brand load reads, so the repeated initial load
    // can succeed.
    catalogue.exec({"CREATE TABLE SUPPLIERS (SUPID INT NOT NULL, BRAND VARCHAR(60) NOT NULL)",
                    "INSERT INTO SUPPLIERS VALUES (10,'Alpha')"});
    dialogs.clear();
    ProgramRun again(catalogue, dir.folder());
    EXPECT_TRUE(again.start().initialLoad);
    EXPECT_EQ(dialogs.shown, QStringList{CatalogueLists::InitialLoadMessage});
    EXPECT_EQ(Texts(again.lists.brands()), QStringList{"Alpha"});
    EXPECT_EQ(again.lists.displayedDataVersion(), Version);
}

TEST_F(CatalogueListsTest, LanguageChangeFailureLeavesTheStatusAndTheStoredCacheAlone)
{
    const TestCatalogue catalogue = CreateCatalogue("changefail");
    FillCatalogue(catalogue);
    {
        ProgramRun first(catalogue, dir.folder());
        first.start();
        first.shutdown();
    }
    ProgramRun run(catalogue, dir.folder());
    run.start();
    // Dropped after start-up, so the restore succeeds and only the German load fails.
    catalogue.exec({"DROP TABLE DATATEXT"});
    // The DatabaseError reaches the caller, yet the status line is restored to connected first.
    EXPECT_THROW(run.changeLanguage("de"), DatabaseError);
    EXPECT_EQ(run.status.history().last(), Ok);
    EXPECT_TRUE(run.lists.tradeGroups().isEmpty());
    run.shutdown();
    // No German list was loaded, so shutdown writes no German cache and keeps the stored trade
    // group section.
    EXPECT_FALSE(dir.exists("ListOfTradeGroup[de][123].ini"));
    EXPECT_TRUE(settings().SectionExists("SETTINGDATA_TRADEGROUPS"));
}

// Text typed into the language field after the groups were loaded names no loaded list: the groups
// and their ticks stay filed under the language they belong to, whatever the field says.
TEST_F(CatalogueListsTest, TypedLanguageTextDoesNotFileTheGroupsUnderAnotherLanguage)
{
    const TestCatalogue catalogue = CreateCatalogue("typed");
    FillCatalogue(catalogue);
    // A name of another language and text matching no language: neither may become the key the
    // English groups are saved under.
    for (const QString& typed : {QStringLiteral("de"), QStringLiteral("en/de")}) {
        SCOPED_TRACE(typed.toStdString());
        fixtures::TempDir folder;
        {
            ProgramRun first(catalogue, folder.folder());
            first.start();
            first.lists.setTradeGroupTicked(2, true); // Brake Disc
            first.lists.setLanguageFieldText(typed);
            // The typed text names no loaded list, and shutdown must still complete without
            // throwing.
            ASSERT_NO_THROW(first.shutdown());
        }
        EXPECT_FALSE(folder.exists(TradeGroupCacheName("de", Version)));
        const SettingsStore stored(SettingsFilePath(folder.folder()));
        EXPECT_EQ(stored.ReadString("SETTINGDATA_TRADEGROUPS", "SelectTradeGroups[en]", ""), "[2]");
        // No key is written under the typed text; "none" comes back as the default.
        EXPECT_EQ(stored.ReadString("SETTINGDATA_TRADEGROUPS", "SelectTradeGroups[" + typed + "]", "none"),
                  "none");

        // German comes from the catalogue in German, not from a cache of English names.
        ProgramRun second(catalogue, folder.folder());
        second.start();
        EXPECT_EQ(TickedPositions(second.lists.tradeGroups()), QList<int>{2});
        second.changeLanguage("de");
        // The German names must come from the catalogue; the English cache must not be read under
        // German.
        EXPECT_EQ(Texts(second.lists.tradeGroups()), (QStringList{"Luftfilter", "Zündkerze", "Ölfilter"}));
    }
}

// Choosing the language whose groups are shown (again from the list, or Enter in the field) keeps
// the ticks made since the start; after a failed load the same choice tries again.
TEST_F(CatalogueListsTest, ChoosingTheShownLanguageAgainKeepsTheTicks)
{
    const TestCatalogue catalogue = CreateCatalogue("again");
    FillCatalogue(catalogue);
    {
        ProgramRun first(catalogue, dir.folder());
        first.start();
        first.shutdown();
    }
    ProgramRun run(catalogue, dir.folder());
    run.start();
    run.lists.setTradeGroupTicked(1, true);
    const qsizetype before = SentStatements(catalogue).size();
    // English is already shown, so choosing it again sends nothing and keeps the tick made since
    // the start.
    run.changeLanguage("en");
    EXPECT_EQ(TickedPositions(run.lists.tradeGroups()), QList<int>{1});
    EXPECT_EQ(SentStatements(catalogue).size(), before);

    // Renaming DATATEXT away makes the German load throw. After the rename back, the same choice
    // must try again and succeed.
    catalogue.exec({"RENAME TABLE DATATEXT TO DATATEXT_AWAY"});
    EXPECT_THROW(run.changeLanguage("de"), DatabaseError);
    catalogue.exec({"RENAME TABLE DATATEXT_AWAY TO DATATEXT"});
    run.changeLanguage("de");
    EXPECT_EQ(Texts(run.lists.tradeGroups()), (QStringList{"Luftfilter", "Zündkerze", "Ölfilter"}));
}

// The stored version equals the catalogue's, so languages come from the settings. The numbers 11
// to 14 are the stored ones, not the catalogue's 1, 4 and 6.
TEST_F(CatalogueListsTest, RepeatedLanguageNamesKeepTheirNumbers)
{
    // A catalogue with two languages of the same name (case aside): the stored list is restored
    // whole, each name with the number stored at its place, and the selection stays on "fr".
    const TestCatalogue catalogue = CreateCatalogue("samelang");
    FillCatalogue(catalogue);
    SettingsStore stored(SettingsFilePath(dir.folder()));
    stored.WriteString("SETTINGDATA", "VerData", Version);
    // Position 3 of de, EN, en, fr is "fr", whose stored number is 14.
    stored.WriteInteger("SETTINGDATA_LANG", "LanguageExportID", 3);
    stored.WriteString("SETTINGDATA_LANG", "LanguageExportText",
                       EncodeLanguageText({"de", "EN", "en", "fr"}));
    for (int i = 0; i < 4; ++i)
        stored.WriteInteger("SETTINGDATA_LANG", QStringLiteral("LanguageExport_LNGID[%1]").arg(i), 11 + i);
    stored.UpdateFile();

    ProgramRun run(catalogue, dir.folder());
    const auto result = run.start();

    EXPECT_FALSE(result.initialLoad);
    EXPECT_EQ(Texts(run.lists.languages()), (QStringList{"de", "EN", "en", "fr"}));
    EXPECT_EQ(run.lists.languages().numbers(), (QList<int>{11, 12, 13, 14}));
    EXPECT_EQ(run.lists.languageFieldText(), "fr");
    EXPECT_EQ(run.lists.exportLanguageId(), 14);
}
