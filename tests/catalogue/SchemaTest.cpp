/*
 * Checks the catalogue schema and the demo catalogue in the source tree against the program's own
 * creation script. The schema tests build a catalogue, list its tables and probe its keys with
 * inserts that must fail. The demo tests read the script files byte by byte and load them into a
 * fresh database through the same creation statements. They then run the startup list restore on
 * the result. NewDemoCatalogue loads the creation script before the data scripts, since the data
 * scripts only insert into tables that must already exist.
 */
#include "CatalogueTestSupport.h"

#include "catalogue/CatalogueLists.h"
#include "harvest/TextHelpers.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace cataloguetest;

namespace {

// Built from the compile-time source directory, so the tests read the checked-in demo files
// wherever the test binary runs; each file name is appended straight on, hence the trailing slash.
const QString DemoFolder = QStringLiteral(CORVINEL_SOURCE_DIR "/data/demo-catalogue/");
const QStringList DataScripts{"language.sql", "suppliers.sql", "tradegroups.sql", "datatext.sql",
                              "parts.sql"};

// Reads the single cell of a COUNT(*) result, first row and first column; the table name is pasted
// between backticks, not bound.
int Count(const QString& database, const QString& table)
{
    return fixtures::QuerySql(database, QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table))
        .at(0)
        .at(0)
        .toInt();
}

// A data script: one INSERT statement per line.
void LoadDataScript(const QString& database, const QString& file)
{
    fixtures::ExecSql(database, ReadRawLines(DemoFolder + file));
}

QString NewDemoCatalogue()
{
    // Each call makes a new database, so tests that load the demo data twice never see each
    // other's rows; the creation statements are generated for that name, then the data scripts
    // follow in DataScripts order.
    const QString database = fixtures::CreateDatabase("demo");
    fixtures::ExecSql(
        {}, CreationStatements(ReadRawLines(DemoFolder + "1-CREATING_DATABASE_AND_TABLES.sql"), database));
    for (const QString& file : DataScripts)
        LoadDataScript(database, file);
    return database;
}

} // namespace

TEST(CatalogueSchema, CreationScriptCreatesEveryTableEmpty)
{
    const TestCatalogue catalogue = CreateCatalogue("schema");
    QStringList tables;
    for (const QVariantList& row : fixtures::QuerySql(catalogue.database, "SHOW TABLES"))
        tables << row.at(0).toString();
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"DATATEXT", "LANGUAGES", "MANUFACTURERS", "MODELS", "PARAMETERS", "PARTS",
                                   "SUPPLIERS", "SYSTEMGROUPS", "TRADEGROUPS"}));
    // Every table starts empty except PARAMETERS, which the creation script fills with one row.
    for (const QString& table : tables)
        EXPECT_EQ(Count(catalogue.database, table), table == "PARAMETERS" ? 1 : 0) << qPrintable(table);

    // Keys as the readers rely on them: ARTID is unique, a group may have two texts per language.
    catalogue.exec({"INSERT INTO PARTS VALUES (1, 2, 3, 'A-1', 'A1')",
                    "INSERT INTO TRADEGROUPS VALUES (7, 4, 1)", "INSERT INTO TRADEGROUPS VALUES (7, 4, 2)"});
    // A second part with ARTID 1 is refused, and so is a NULL ARTID; both come back from the
    // helper as std::runtime_error.
    EXPECT_THROW(catalogue.exec({"INSERT INTO PARTS VALUES (1, 5, 6, 'B', 'B')"}), std::runtime_error);
    EXPECT_THROW(catalogue.exec({"INSERT INTO PARTS (ARTID, SUPID, GAID) VALUES (NULL, 1, 1)"}),
                 std::runtime_error);
    // Both rows for group 7 in language 4 were kept, so that pair carries no unique key.
    EXPECT_EQ(Count(catalogue.database, "TRADEGROUPS"), 2);

    // Loading the creation script again empties the catalogue.
    fixtures::ExecSql({}, CreationStatements(CreationScriptLines(), catalogue.database));
    // Without an extra line the creation script has no PARAMETERS insert, so a reload leaves that
    // table empty as well.
    EXPECT_EQ(Count(catalogue.database, "PARTS"), 0);
    EXPECT_EQ(Count(catalogue.database, "PARAMETERS"), 0);
}

TEST(CatalogueSchema, LinesKeepTheirExactForm)
{
    // The given line lands at index 12, making 27 lines; without it there are 26, as
    // CreationScriptLines() alone gives.
    const QStringList lines = CreationScriptLines(QStringLiteral("INSERT ...; "));
    ASSERT_EQ(lines.size(), 27);
    EXPECT_EQ(lines[12], "INSERT ...; ");
    EXPECT_EQ(CreationScriptLines().size(), 26);
    EXPECT_EQ(lines[3], " ");
    EXPECT_TRUE(lines[26].contains("NOT NULL,  PRIMARY KEY (`MODID`)"));
    // Statement-ending lines keep the blank after the semicolon, so the lines are compared
    // exactly, never trimmed.
    for (int i : {4, 10, 19, 20, 21, 22, 23, 24, 25, 26})
        EXPECT_TRUE(lines[i].endsWith("; ")) << i;
}

// The demo catalogue is written as the builder writes its scripts, and its creation script is
// the schema of this program.
TEST(DemoCatalogue, ScriptsHaveTheBuilderFormat)
{
    const QStringList files = QStringList{"1-CREATING_DATABASE_AND_TABLES.sql"} + DataScripts;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(DemoFolder + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Each file must open with the UTF-8 byte-order mark and end in CR LF; equal counts of LF
        // and CR LF mean no bare LF anywhere.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
        // The creation script holds no INSERT lines; it is compared with the schema below instead.
        if (name == files.first())
            continue;
        for (const QString& line : ReadRawLines(file.fileName())) {
            EXPECT_TRUE(line.startsWith("INSERT INTO `") && line.endsWith(";"));
            // At most 999 separators means at most 1000 row tuples in one INSERT line.
            EXPECT_LE(line.count("),("), 999);
        }
    }
    const QStringList creation = ReadRawLines(DemoFolder + files.first());
    ASSERT_EQ(creation.size(), 27);
    // Dropping the version line at index 12 must leave exactly the program's creation script.
    EXPECT_EQ(creation.mid(0, 12) + creation.mid(13), CreationScriptLines());
    EXPECT_TRUE(
        creation[12].startsWith("INSERT INTO `PARAMETERS` (`name`, `value`) VALUES ('DB_DATA_VERSION','"));
}

TEST(DemoCatalogue, LoadsAndFillsTheLists)
{
    const QString database = NewDemoCatalogue();
    EXPECT_GE(Count(database, "SUPPLIERS"), 24);
    EXPECT_GE(Count(database, "PARTS"), 2000);
    EXPECT_GE(
        fixtures::QuerySql(database, "SELECT COUNT(DISTINCT GAID) FROM TRADEGROUPS").at(0).at(0).toInt(),
        200);
    EXPECT_EQ(Count(database, "TRADEGROUPS"), Count(database, "DATATEXT"));

    // Every clean code is what the lookup computes from the printed number.
    int mismatches = 0;
    // Adding the bool counts each row whose stored clean code differs from what CleanCode computes
    // for its printed number.
    for (const QVariantList& row : fixtures::QuerySql(database, "SELECT CODEPART, FREECODEPART FROM PARTS"))
        mismatches += CleanCode(row.at(0).toString()) != row.at(1).toString();
    EXPECT_EQ(mismatches, 0);
    // The demo data must hold printed numbers with blanks and with slashes, so the check above
    // covers those characters.
    EXPECT_FALSE(fixtures::QuerySql(database, "SELECT 1 FROM PARTS WHERE CODEPART LIKE '% %'").isEmpty());
    EXPECT_FALSE(fixtures::QuerySql(database, "SELECT 1 FROM PARTS WHERE CODEPART LIKE '%/%'").isEmpty());

    TestCatalogue catalogue{database, fixtures::CreateAccount(database)};
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    RecordingStatusLine status;
    RecordingDialogs dialogs;
    fixtures::TempDir dir;
    CatalogueLists lists;
    const QString version = connection.StartupConnect();
    EXPECT_FALSE(version.isEmpty());
    SettingsStore settings(SettingsFilePath(dir.folder()));
    // A fresh temporary folder holds no saved lists, and this must count as an initial load with
    // every list filled and none failed.
    const auto result = lists.restoreAtStartup(settings, version, connection, status, dir.folder());
    EXPECT_TRUE(result.initialLoad);
    EXPECT_TRUE(result.failedLists.isEmpty());
    EXPECT_GE(lists.languages().count(), 3);
    EXPECT_EQ(lists.languageFieldText(), "en");
    EXPECT_EQ(lists.brands().count(), Count(database, "SUPPLIERS"));
    EXPECT_GE(lists.tradeGroups().count(), 200);
    for (const CatalogueItem& item : lists.tradeGroups().items())
        EXPECT_FALSE(lists.tradeGroupName(item.number).isEmpty());
}

TEST(DemoCatalogue, DataScriptsLoadOnceOnly)
{
    const QString database = NewDemoCatalogue();
    const int groups = Count(database, "TRADEGROUPS");
    // These scripts hit their keys on a second load and throw; the trade group script has no such
    // key, so loading it again doubles its rows.
    for (const char* file : {"language.sql", "suppliers.sql", "datatext.sql", "parts.sql"})
        EXPECT_THROW(LoadDataScript(database, QString::fromLatin1(file)), std::runtime_error) << file;
    LoadDataScript(database, "tradegroups.sql");
    EXPECT_EQ(Count(database, "TRADEGROUPS"), 2 * groups);
}
