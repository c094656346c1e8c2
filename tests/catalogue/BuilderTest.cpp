// The catalogue builder against TecDoc catalogues in SQLite files, read through real ODBC.
#include "tests/catalogue/MaintenanceTestSupport.h"
#include "tests/catalogue/TecDocSource.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TempDir.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/TecDocConnection.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace cataloguetest;

namespace {

// The three bytes every script must start with; ScriptLines checks for them and strips them, and a
// data script with no rows consists of exactly these bytes.
const QByteArray kBom("\xEF\xBB\xBF");

// The six script names in stage order; kScriptNames.mid(1) relies on the creation script being
// first, while comparisons with filesWritten use an explicitly sorted list instead.
const QStringList kScriptNames{kCreationScriptName,   kLanguageScriptName, kSupplierScriptName,
                               kTradeGroupScriptName, kDataTextScriptName, kPartScriptName};

// The lines of a script after its byte-order mark; every line must end in CR LF.
QStringList ScriptLines(const QByteArray& bytes)
{
    // EXPECT rather than ASSERT, so a missing mark is reported but the lines are still returned
    // for the comparisons that follow.
    EXPECT_TRUE(bytes.startsWith(kBom));
    const QByteArray body = bytes.mid(kBom.size());
    // A script holding only the mark yields no lines rather than one empty line, so callers can
    // compare against an empty list.
    if (body.isEmpty())
        return {};
    // The final CR LF is removed before splitting so the result has no trailing empty element:
    // "a\r\nb\r\n" becomes "a\r\nb" and then ["a", "b"].
    EXPECT_TRUE(body.endsWith("\r\n"));
    return QString::fromUtf8(body.chopped(2)).split(QStringLiteral("\r\n"));
}

// Every match of 'pattern' in 'statement', each given as its capture groups without the whole
// match. For example, "\\((\\d+),'([^']*)'\\)" on "(1,'a'),(2,'b')" gives [["1","a"],["2","b"]].
QList<QStringList> Tuples(const QString& statement, const QString& pattern)
{
    QList<QStringList> out;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(statement);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out << m.capturedTexts().mid(1);
    }
    return out;
}

// Tuples per line, counted as the number of "),(" separators plus one, so "(1),(2),(3)" gives 3.
// The count is only right while no value inside a tuple contains "),(".
QList<int> TupleCounts(const QStringList& lines)
{
    QList<int> counts;
    for (const QString& line : lines)
        counts << int(line.count(QStringLiteral("),(")) + 1);
    return counts;
}

QString GoldenPath(const QString& name)
{
    // The data directory macro is a string literal joined to "/builder/" at compile time.
    return QStringLiteral(CORVINEL_CATALOGUE_TEST_DATA "/builder/") + name;
}

QByteArray Golden(const QString& name)
{
    QFile f(GoldenPath(name));
    // An unreadable or missing golden file gives empty bytes, so the comparison fails instead of
    // the test stopping.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// CORVINEL_UPDATE_GOLDEN=1 writes the golden script anew; review the difference before committing it.
QByteArray GoldenOrUpdate(const QString& name, const QByteArray& actual)
{
    QFile f(GoldenPath(name));
    // Only the exact value 1 rewrites the file, and only if it opens for writing; the actual bytes
    // are then returned, so that run's comparison always passes.
    if (qEnvironmentVariableIntValue("CORVINEL_UPDATE_GOLDEN") == 1 && f.open(QIODevice::WriteOnly)) {
        f.write(actual);
        return actual;
    }
    return Golden(name);
}

QString Failure(const QString& type, const QString& message)
{
    // The whole dialog text expected for a failure. For example, type "EConvertError" gives the
    // prefix, then "EConvertError : ", then the message, then "]".
    return kTecDocFailurePrefix + type + QStringLiteral(" : ") + message + QStringLiteral("]");
}

} // namespace

class Builder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT ends the test here if the output folder cannot be made, since every build writes
        // into it.
        ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("out"))));
        // A default source, so tests can fill *source directly without calling useSource.
        useSource(QStringLiteral("tecdoc.db"));
        // The builder's ODBC layer logs each statement to the file named here, and
        // catalogueQueries reads it back; TearDown removes the variable so it does not carry over
        // into other tests.
        qputenv("CORVINEL_TECDOC_TEST_LOG", QFile::encodeName(dir.path(QStringLiteral("statements.log"))));
    }
    void TearDown() override { qunsetenv("CORVINEL_TECDOC_TEST_LOG"); }

    // A new empty catalogue file, and Marrowgate.ini pointing at it.
    TecDocSource& useSource(const QString& name, bool withTables = true)
    {
        // emplace replaces any earlier source. The looping tests pass a new file name per case, so
        // each case starts from an empty catalogue and the settings point at that file.
        source.emplace(dir.path(name), withTables);
        writeSettings(source->maintenanceSettings());
        return *source;
    }
    void writeSettings(const QByteArray& text)
    {
        ASSERT_TRUE(dir.write(QStringLiteral("Marrowgate.ini"), text));
    }

    bool build()
    {
        // Recorded lines, dialogs and the statement log are reset before each call, because
        // several tests call build() once per case and check only that run.
        list = RecordingFileList();
        dialogs.clear();
        QFile::remove(dir.path(QStringLiteral("statements.log")));
        // Returns the builder's own result; the settings file and the output folder with its
        // trailing slash are the paths it works from.
        return BuildCatalogueScripts(tecdoc, dir.path(QStringLiteral("Marrowgate.ini")), out(), list);
    }
    // Ends in a slash because callers append file names directly, as in out() +
    // kSupplierScriptName.
    QString out() const { return dir.path(QStringLiteral("out")) + QLatin1Char('/'); }
    QByteArray script(const QString& name) const { return dir.read(QStringLiteral("out/") + name); }
    QStringList scriptLines(const QString& name) const { return ScriptLines(script(name)); }
    QStringList filesWritten() const
    {
        // Directories are listed too, so a folder standing where a script should be still shows up
        // among the written names. The list is sorted so comparisons do not depend on the file
        // system's order.
        QStringList names = QDir(out()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // The statements on TecDoc tables that reached the ODBC driver, as it received them.
    QStringList catalogueQueries() const
    {
        QStringList out;
        const QString log = QString::fromUtf8(dir.read(QStringLiteral("statements.log")));
        // Entries in the log are separated by this marker line; only those naming a TOF_ table are
        // kept, which drops any other statements the connection sends.
        for (const QString& statement : log.split(QStringLiteral("\n-- end of statement --\n"))) {
            if (statement.contains(QStringLiteral("TOF_")))
                out << statement;
        }
        return out;
    }

    fixtures::TempDir dir;
    // Records each message box the builder shows, in the field 'shown'.
    fixtures::ScriptedDialogs dialogs;
    // Records the progress lines, their ticks and the order of calls the builder makes on its
    // list.
    RecordingFileList list;
    // The connection the builder opens; tests check it is closed again after both success and
    // failure.
    TecDocConnection tecdoc;
    // Optional so useSource can replace it in place with a new catalogue file.
    std::optional<TecDocSource> source;
};

TEST_F(Builder, WritesTheSixGoldenScriptsOverEarlierOnes)
{
    FillSmallCatalogue(*source);
    for (const QString& name : kScriptNames)
        ASSERT_TRUE(dir.write(QStringLiteral("out/") + name, QByteArray(100000, 'x')));

    EXPECT_TRUE(build());

    EXPECT_EQ(dialogs.shown, QStringList{kBuildDoneMessage});
    EXPECT_EQ(list.texts(), kCompleteRun);
    // No line of a successful run gets a tick.
    EXPECT_EQ(list.ticks(), QList<bool>(kCompleteRun.size(), false));
    // Sorting goes off first; each line is shown at once.
    QStringList expectedCalls{QStringLiteral("unsorted")};
    for (const QString& line : kCompleteRun)
        expectedCalls << QStringLiteral("add ") + line << QStringLiteral("events");
    EXPECT_EQ(list.calls, expectedCalls);
    // The builder closes the connection once it has finished.
    EXPECT_FALSE(tecdoc.isOpen());
    EXPECT_EQ(filesWritten(), (QStringList{kCreationScriptName, kDataTextScriptName, kLanguageScriptName,
                                           kPartScriptName, kSupplierScriptName, kTradeGroupScriptName}));
    for (const QString& name : kScriptNames) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray written = script(name);
        const QByteArray golden = GoldenOrUpdate(name, written);
        // Comparing as text first gives a readable difference; the byte comparison after it also
        // catches differences that converting to text could hide.
        EXPECT_EQ(QString::fromUtf8(written), QString::fromUtf8(golden));
        EXPECT_EQ(written, golden);
    }
    // The article without a trade group link keeps its part number, under trade group 0.
    EXPECT_TRUE(
        scriptLines(kPartScriptName).value(0).contains(QStringLiteral("(5,30,0,'NOLINK-1','NOLINK1')")));
}

TEST_F(Builder, SendsEachCatalogueQueryExactlyAsListed)
{
    FillSmallCatalogue(*source);
    ASSERT_TRUE(build());
    // The log holds statements exactly as the driver received them, trailing blanks and newlines
    // included, so these literals must match character for character and in this order.
    const QStringList expected{
        "select PAR_NAME, PAR_VALUE from TOF_PARAMETERS where PAR_NAME = 'DB_DATA_VERSION'; ",
        "select DISTINCT CAST(LNG_ID AS VARCHAR(*)) as lngid, (LNG_ISO2) as name from TOF_LANGUAGES where "
        "LNG_ISO2 IS NOT NULL and LNG_ISO2 <> '' ORDER BY lngid; ",
        "select DISTINCT CAST(SUP_ID AS VARCHAR(*)) as supid, (SUP_BRAND) as name from TOF_SUPPLIERS ORDER "
        "BY "
        "supid; ",
        "select DISTINCT \n    CAST(GA_ID AS VARCHAR(*)) as gaid, \n    CAST(DES_LNG_ID AS VARCHAR(*)) as "
        "lngid, \n    (TEX_TEXT) as name\nFROM TOF_GENERIC_ARTICLES\n    JOIN TOF_DESIGNATIONS ON (DES_ID = "
        "GA_DES_ID)\n    JOIN TOF_DES_TEXTS ON (TEX_ID = DES_TEX_ID)\nORDER BY gaid, lngid",
        "select DISTINCT \n    CAST(ART_ID AS VARCHAR(*)) as artid,\n    CAST(ART_SUP_ID AS VARCHAR(*)) as "
        "supid,\n    CAST((SELECT MIN(LAG_GA_ID) FROM TOF_LINK_ART_GA WHERE LAG_ART_ID = ART_ID) AS "
        "VARCHAR(*)) as gaid,\n    (ART_ARTICLE_NR) as codeparts\nFROM TOF_ARTICLES\nORDER BY artid"};
    EXPECT_EQ(catalogueQueries(), expected);
}

TEST_F(Builder, ConnectsWithTheFourValuesOfTheSettingsFile)
{
    // Empty values are left out, so the data source's own ones count.
    const struct
    {
        const char* dataSource;
        const char* database;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {"TECDOC", "", "", "", "DSN=TECDOC"},
        {"TECDOC", "/data/td.db", "tecdoc", "pw", "DSN=TECDOC;DATABASE=/data/td.db;UID=tecdoc;PWD=pw"},
        {"Transbase ODBC TECDOC CD 4_2014", "", "u", "", "DSN=Transbase ODBC TECDOC CD 4_2014;UID=u"},
        // A value that would end its attribute or lose its blanks is braced.
        {"TD", "", "u", "a;PWD=b", "DSN=TD;UID=u;PWD={a;PWD=b}"},
        {"TD", " x ", "", "{p}", "DSN=TD;DATABASE={ x };PWD={{p}}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh connection per case, so values from an earlier case cannot leak into the string.
        TecDocConnection connection;
        connection.setDataSource(QString::fromUtf8(c.dataSource));
        connection.setDatabaseName(QString::fromUtf8(c.database));
        connection.setUserName(QString::fromUtf8(c.user));
        connection.setPassword(QString::fromUtf8(c.password));
        EXPECT_EQ(connection.connectionString(), QString::fromUtf8(c.expected));
    }
    // Before the settings are read, the connection holds its initial values.
    const TecDocConnection fresh;
    EXPECT_EQ(fresh.connectionString(),
              QStringLiteral("DSN=Transbase ODBC TECDOC CD 4_2014;UID=tecdoc;PWD=qvx_lemon_5"));

    // The builder replaces all four, empty ones included.
    writeSettings("[ConToTD]\nDriver=NoSuchSource\nDatabase=\nLogin=\n");
    // The build fails because no data source has this name, but the connection string built from
    // the settings can still be read afterwards.
    EXPECT_FALSE(build());
    EXPECT_EQ(tecdoc.connectionString(), QStringLiteral("DSN=NoSuchSource"));
}

TEST(SqlEscaping, SixCharactersGetABackslashAndTheBackslashComesFirst)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {"O'Reilly", "O\\'Reilly"},
        {"a\\'b", "a\\\\\\'b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {QString("a") + QChar(0) + "b", "a\\0b"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"a\r\nb", "a\\r\\nb"},
        {QString("a") + QChar(26) + "b", "a\\Zb"},
        {"\\n", "\\\\n"},
        {"tab\tand % _ stay", "tab\tand % _ stay"},
        {"Ölfilter \U0001F697", "Ölfilter \U0001F697"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(EscapeSqlString(c.text), c.expected);
    }
}

TEST_F(Builder, VersionLineOnlyForExactlyOneVersionRow)
{
    const struct
    {
        QList<QVariantList> rows;
        // The version INSERT expected in the creation script, or empty when none should appear.
        // CreationScriptLines builds the whole expected script around it: 26 lines without it, 27
        // with it.
        QString line13;
    } cases[] = {
        {{}, QString()},
        {{{"DB_DATA_VERSION", "12/3"}},
         "INSERT INTO `PARAMETERS` (`name`, `value`) VALUES ('DB_DATA_VERSION','12/3'); "},
        {{{"DB_DATA_VERSION", "12/3"}, {"DB_DATA_VERSION", "12/4"}}, QString()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.size());
        // A new file per case, so only that case's parameter rows are present.
        useSource(QStringLiteral("version-%1.db").arg(++n)).insert(QStringLiteral("TOF_PARAMETERS"), c.rows);
        EXPECT_TRUE(build());
        EXPECT_EQ(scriptLines(kCreationScriptName), CreationScriptLines(c.line13));
        EXPECT_EQ(scriptLines(kCreationScriptName).size(), c.line13.isEmpty() ? 26 : 27);
    }
}

TEST_F(Builder, EmptyCatalogueGivesDataScriptsWithOnlyTheByteOrderMark)
{
    // The source from SetUp has tables but no rows; the run still shows every progress line.
    EXPECT_TRUE(build());
    EXPECT_EQ(list.texts(), kCompleteRun);
    // The creation script is skipped because it holds schema lines even for an empty catalogue.
    for (const QString& name : kScriptNames.mid(1)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(script(name), kBom);
    }
}

TEST_F(Builder, LongTextsComeThroughWhole)
{
    // Longer than a read block of the driver, a character of two UTF-16 units across its edge.
    const QString text = QString(510, QLatin1Char('a')) + QStringLiteral("\U0001F697") +
                         QString(1000, QChar(0xE9)) + QStringLiteral("'end");
    // One chain from generic article 10 through designation 100 in language 4 to text 1000, giving
    // a single text row.
    source->insert(QStringLiteral("TOF_GENERIC_ARTICLES"), {{10, 100}});
    source->insert(QStringLiteral("TOF_DESIGNATIONS"), {{100, 4, 1000}});
    source->insert(QStringLiteral("TOF_DES_TEXTS"), {{1000, text}});
    ASSERT_TRUE(build());
    // The running number starts at 1, and the text must come through escaped as a whole, including
    // its closing quote.
    EXPECT_EQ(scriptLines(kDataTextScriptName),
              QStringList{QStringLiteral("INSERT INTO `DATATEXT` (`TEXTID`, `NAME`) VALUES (1,'") +
                          EscapeSqlString(text) + QStringLiteral("');")});
}

TEST_F(Builder, PartsComeInStatementsOfAThousand)
{
    const struct
    {
        int articles;
        QList<int> statements;
    } cases[] = {{999, {999}}, {1000, {1000}}, {1001, {1000, 1}}, {2001, {1000, 1000, 1}}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.articles);
        // Articles 1 to n, all with supplier 7 and number 'P-i'.
        useSource(QStringLiteral("parts-%1.db").arg(++n))
            .exec(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO TOF_ARTICLES SELECT i, 7, 'P-' || i FROM n")
                    .arg(c.articles));
        ASSERT_TRUE(build());
        const QStringList lines = scriptLines(kPartScriptName);
        EXPECT_EQ(TupleCounts(lines), c.statements);
        QSet<QString> ids;
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(QStringLiteral(
                "INSERT INTO `PARTS` (`ARTID`, `SUPID`, `GAID`, `CODEPART`, `FREECODEPART`) VALUES (")));
            EXPECT_TRUE(line.endsWith(QStringLiteral("');")));
            for (const QStringList& t :
                 Tuples(line, QStringLiteral("\\((\\d+),7,0,'P-(\\d+)','P(\\d+)'\\)"))) {
                EXPECT_EQ(t[0], t[1]);
                EXPECT_EQ(t[0], t[2]);
                ids.insert(t[0]);
            }
        }
        // As many distinct ids as articles, so no row was lost or doubled where one statement ends
        // and the next begins.
        EXPECT_EQ(ids.size(), c.articles);
    }
}

TEST_F(Builder, TradeGroupsAndTextsShareOneRunningNumber)
{
    // 2500 rows: three statements in each file, and the numbers 1 to 2500 in reading order.
    source->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1250) "
                 "INSERT INTO TOF_GENERIC_ARTICLES SELECT i, i FROM n");
    // Each article gets two designations, in languages 4 and 1, with text ids i*10 and i*10+1,
    // giving 2500 rows.
    source->exec("INSERT INTO TOF_DESIGNATIONS SELECT GA_DES_ID, 4, GA_ID * 10 FROM TOF_GENERIC_ARTICLES");
    source->exec(
        "INSERT INTO TOF_DESIGNATIONS SELECT GA_DES_ID, 1, GA_ID * 10 + 1 FROM TOF_GENERIC_ARTICLES");
    // The text records its designation and language; since DES_ID equals GA_ID, for example
    // "G7/4", it can be matched to its group tuple.
    source->exec("INSERT INTO TOF_DES_TEXTS SELECT DES_TEX_ID, 'G' || DES_ID || '/' || DES_LNG_ID "
                 "FROM TOF_DESIGNATIONS");
    ASSERT_TRUE(build());

    const QStringList groupLines = scriptLines(kTradeGroupScriptName);
    const QStringList textLines = scriptLines(kDataTextScriptName);
    EXPECT_EQ(TupleCounts(groupLines), QList<int>({1000, 1000, 500}));
    EXPECT_EQ(TupleCounts(textLines), QList<int>({1000, 1000, 500}));
    QList<QStringList> groups;
    for (const QString& line : groupLines)
        groups << Tuples(line, QStringLiteral("\\((\\d+),(\\d+),(\\d+)\\)"));
    QList<QStringList> texts;
    for (const QString& line : textLines)
        texts << Tuples(line, QStringLiteral("\\((\\d+),'([^']*)'\\)"));
    ASSERT_EQ(groups.size(), 2500);
    ASSERT_EQ(texts.size(), 2500);
    for (int k = 0; k < 2500; ++k) {
        // The third field of a group tuple is the running number, here k+1.
        EXPECT_EQ(groups[k][2], QString::number(k + 1));
        EXPECT_EQ(texts[k][0], QString::number(k + 1));
        // Row k of the query gave both tuples.
        EXPECT_EQ(texts[k][1], QStringLiteral("G%1/%2").arg(groups[k][0], groups[k][1]));
    }
}

TEST_F(Builder, ANumberThatIsNoIntegerEndsItsStageInsteadOfGoingIntoTheScript)
{
    const struct
    {
        const char* spoil;
        const char* value;
        const char* field;
        QLatin1String script;
    } cases[] = {
        {"UPDATE TOF_LANGUAGES SET LNG_ID = 1.5 WHERE LNG_ID = 6", "1.5", "lngid", kLanguageScriptName},
        {"UPDATE TOF_SUPPLIERS SET SUP_ID = '7);DROP TABLE PARTS;--' WHERE SUP_ID = 9",
         "7);DROP TABLE PARTS;--", "supid", kSupplierScriptName},
        {"UPDATE TOF_SUPPLIERS SET SUP_ID = '' WHERE SUP_ID = 9", "", "supid", kSupplierScriptName},
        {"UPDATE TOF_GENERIC_ARTICLES SET GA_ID = '2O' WHERE GA_ID = 20", "2O", "gaid",
         kTradeGroupScriptName},
        {"UPDATE TOF_DESIGNATIONS SET DES_LNG_ID = 4.5 WHERE DES_TEX_ID = 1002", "4.5", "lngid",
         kTradeGroupScriptName},
        {"UPDATE TOF_ARTICLES SET ART_ID = '0x10' WHERE ART_ID = 2", "0x10", "artid", kPartScriptName},
        {"UPDATE TOF_ARTICLES SET ART_SUP_ID = 2147483648 WHERE ART_ID = 2", "2147483648", "supid",
         kPartScriptName},
        {"UPDATE TOF_LINK_ART_GA SET LAG_GA_ID = 'x' WHERE LAG_ART_ID = 2", "x", "gaid", kPartScriptName},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoil);
        TecDocSource& s = useSource(QStringLiteral("numbers-%1.db").arg(++n));
        FillSmallCatalogue(s);
        s.exec(QString::fromUtf8(c.spoil));
        // The run must fail, showing exactly one conversion error.
        EXPECT_FALSE(build());
        EXPECT_EQ(dialogs.shown,
                  QStringList{Failure(QStringLiteral("EConvertError"),
                                      QStringLiteral("'%1' is not a valid integer value for the field '%2'")
                                          .arg(QString::fromUtf8(c.value), QString::fromUtf8(c.field)))});
        EXPECT_EQ(scriptLines(c.script), QStringList());
        EXPECT_FALSE(tecdoc.isOpen());
    }
    // A negative number is an integer all the same.
    FillSmallCatalogue(useSource(QStringLiteral("negative.db")));
    // The link row is moved together with the article so that article -2 still finds trade group
    // 20.
    source->exec("UPDATE TOF_ARTICLES SET ART_ID = -2 WHERE ART_ID = 2");
    source->exec("UPDATE TOF_LINK_ART_GA SET LAG_ART_ID = -2 WHERE LAG_ART_ID = 2");
    EXPECT_TRUE(build());
    // The free code part is the article number uppercased without blanks or slash: 'oc 90/1'
    // becomes 'OC901'.
    EXPECT_TRUE(
        scriptLines(kPartScriptName).value(0).contains(QStringLiteral("(-2,9,20,'oc 90/1','OC901')")));
}

TEST_F(Builder, AFailingStageKeepsEarlierScriptsAndAddsItsClosingLine)
{
    const QString databaseError = QStringLiteral("EDatabaseError");
    const struct
    {
        const char* name;
        std::function<void()> spoil;
        // How many leading lines of kCompleteRun were shown before the failure.
        int linesShown; // of a complete run
        // The expected output folder contents, sorted as filesWritten returns them.
        QStringList files;
        QStringList empty; // scripts of the failing stage: nothing written before the error
        QString type;
    } cases[] = {
        {"unknown data source",
         [&] { writeSettings("[ConToTD]\nDriver=NoSuchDataSource\n"); },
         0,
         {},
         {},
         databaseError},
        {"missing catalogue file",
         [&] { writeSettings(source->maintenanceSettings().replace("tecdoc-", "missing-")); },
         0,
         {},
         {},
         databaseError},
        {"no parameters table",
         [&] { source->exec("DROP TABLE TOF_PARAMETERS"); },
         1,
         {kCreationScriptName},
         {},
         databaseError},
        {"no languages table",
         [&] { source->exec("DROP TABLE TOF_LANGUAGES"); },
         3,
         {kCreationScriptName, kLanguageScriptName},
         {kLanguageScriptName},
         databaseError},
        {"no suppliers table",
         [&] { source->exec("DROP TABLE TOF_SUPPLIERS"); },
         4,
         {kCreationScriptName, kLanguageScriptName, kSupplierScriptName},
         {kSupplierScriptName},
         databaseError},
        {"suppliers script cannot be created",
         [&] { QDir().mkpath(out() + kSupplierScriptName); },
         4,
         {kCreationScriptName, kLanguageScriptName, kSupplierScriptName},
         {},
         QStringLiteral("EFCreateError")},
        {"no text table",
         [&] { source->exec("DROP TABLE TOF_DES_TEXTS"); },
         5,
         {kCreationScriptName, kDataTextScriptName, kLanguageScriptName, kSupplierScriptName,
          kTradeGroupScriptName},
         {kDataTextScriptName, kTradeGroupScriptName},
         databaseError},
        {"no link table",
         [&] { source->exec("DROP TABLE TOF_LINK_ART_GA"); },
         7,
         {kCreationScriptName, kDataTextScriptName, kLanguageScriptName, kPartScriptName, kSupplierScriptName,
          kTradeGroupScriptName},
         {kPartScriptName},
         databaseError},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean output folder per case, so files from the previous case are not counted.
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        FillSmallCatalogue(useSource(QStringLiteral("tecdoc-%1.db").arg(++n)));
        c.spoil();
        EXPECT_FALSE(build());
        EXPECT_EQ(list.texts(), kCompleteRun.mid(0, c.linesShown));
        EXPECT_EQ(filesWritten(), c.files);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith(kTecDocFailurePrefix + c.type + QStringLiteral(" : ")))
            << fixtures::Std(dialogs.shown[0]);
        EXPECT_TRUE(dialogs.shown[0].endsWith(QLatin1Char(']')));
        EXPECT_FALSE(tecdoc.isOpen());
        // An interrupted creation script keeps the lines built before the version query.
        for (const QString& name : c.files) {
            SCOPED_TRACE(name.toStdString());
            // The folder put in place of a script has no content to compare.
            if (QFileInfo(out() + name).isDir())
                continue;
            // Scripts of the failing stage hold only the mark, a creation script cut off at its
            // version query holds its head, and scripts from stages that finished match their
            // golden copies.
            if (c.empty.contains(name))
                EXPECT_EQ(script(name), kBom);
            else if (name == kCreationScriptName && c.linesShown == 1)
                EXPECT_EQ(scriptLines(name), CreationScriptHead());
            else
                EXPECT_EQ(script(name), Golden(name));
        }
    }
}

TEST_F(Builder, APartsScriptInterruptedAfterAThousandRowsKeepsItsFirstStatement)
{
    // Text order puts the broken number last.
    source->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                 "INSERT INTO TOF_ARTICLES SELECT i, 7, 'P' FROM n");
    // Ids are compared as text, so "x1" sorts after every digit string and is read after the first
    // 1000 rows.
    source->insert(QStringLiteral("TOF_ARTICLES"), {{"x1", 7, "Q"}});
    EXPECT_FALSE(build());
    EXPECT_EQ(list.texts(), kCompleteRun);
    // The first full statement of 1000 was written before the bad id and stays in the script.
    EXPECT_EQ(TupleCounts(scriptLines(kPartScriptName)), QList<int>{1000});
    EXPECT_EQ(dialogs.shown, QStringList{Failure(
                                 QStringLiteral("EConvertError"),
                                 QStringLiteral("'x1' is not a valid integer value for the field 'artid'"))});
}
