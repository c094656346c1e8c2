// The parts table export against a real catalogue, read back as files and by CSV readers.
#include "TablesTestSupport.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "platform/Error.h"
#include "tables/PartsTableExport.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/TcpProxy.h"
#include "tests/fixtures/TempDir.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace tablestest;
using fixtures::Std;

namespace {

// The UTF-8 byte order mark that each written table starts with, ahead of the header. lines()
// skips it.
const QByteArray kBom = "\xEF\xBB\xBF";
// The header as written with the semicolon separator: every name quoted, and the line ended with
// CRLF.
const QByteArray kHeader = "\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n";

// Brands by name and SUPID. The SUPID selects the parts, and it becomes the file name's suffix
// where the cleaned name clashes or is empty, as in ABCPARTS_3.csv and 4.csv.
const PartsTableBrand kAbc{QStringLiteral("A.B.C. Parts"), 1};
// Quotes, a semicolon and Ä exercise the quoting of the manufacturer column. Its file is
// KWIKQFIT.csv: the Ä, the blanks and the signs are dropped, and the letters are set in capitals.
const PartsTableBrand kKwik{QStringLiteral("Kwik \"Q\"; Fit \u00C4"), 2};
// Cleans to ABCPARTS, the same as kAbc.
const PartsTableBrand kAbcTwin{QStringLiteral("ABC-Parts"), 3};
// Nothing is left after cleaning, so its table is named by its SUPID: 4.csv.
const PartsTableBrand kStars{QStringLiteral("***"), 4};
// Has no parts in the catalogue.
const PartsTableBrand kIdle{QStringLiteral("Idle Brand"), 5};
// Five parts, Z1 to Z5 with ARTID 61 to 65, for the splitting tests.
const PartsTableBrand kZeta{QStringLiteral("Zeta"), 6};

// Trade group names by GAID. Part 15's group 99 is missing here, so its name comes out empty.
// Group 20's name holds a semicolon and quotes.
const QHash<int, QString> kGroupNames{{10, QStringLiteral("Brake pad")},
                                      {20, QStringLiteral("Filter; oil \"premium\"")},
                                      {30, QStringLiteral("Wipers")}};

// Part numbers with leading zeros, inner blanks, each separator, a quote and a line break.
cataloguetest::TestCatalogue makeCatalogue()
{
    // The escaped backslashes reach the SQL as \t, \r and \n, which the server stores as a tab, a
    // carriage return and a line feed in the part numbers of ARTID 16 and 17.
    cataloguetest::TestCatalogue c = cataloguetest::CreateCatalogue(QStringLiteral("tables"));
    c.exec({"INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'A.B.C. Parts'),(2,'Kwik \"Q\"; Fit \xC3\x84'),"
            "(3,'ABC-Parts'),(4,'***'),(5,'Idle Brand'),(6,'Zeta')",
            "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) VALUES "
            "(11,1,10,'0986 424 815','0986424815'),(12,1,20,'00123','00123'),(13,1,30,'A;1','A1'),"
            "(14,1,10,'X\"Y','XY'),(15,1,99,'B,2','B2'),(16,1,20,'T\\tAB','TAB'),(17,1,30,'N\\r\\nL','NL'),"
            "(21,2,10,'K-100','K100'),(22,2,20,'k 200','K200'),"
            "(31,3,10,'C1','C1'),(41,4,10,'S1','S1'),"
            "(61,6,10,'Z1','Z1'),(62,6,10,'Z2','Z2'),(63,6,10,'Z3','Z3'),(64,6,10,'Z4','Z4'),"
            "(65,6,10,'Z5','Z5')"});
    return c;
}

QString goldenFolder(const QString& name)
{
    // The golden tables live in one subfolder per separator under CORVINEL_TABLES_TEST_DATA.
    return QStringLiteral(CORVINEL_TABLES_TEST_DATA "/") + name;
}

// Every file of 'folder' by name.
QHash<QString, QByteArray> filesIn(const QString& folder)
{
    QHash<QString, QByteArray> out;
    const QDir dir(folder);
    // Hidden files count too, so a leftover dot-file shows up as an unexpected file. A file that
    // cannot be opened is left out.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

// Compares the tables written into 'folder' with the golden folder, or writes them there anew
// when CORVINEL_UPDATE_GOLDEN=1 (review the difference before committing it).
void expectGolden(const QString& folder, const QString& golden)
{
    const QHash<QString, QByteArray> actual = filesIn(folder);
    const QString goldenPath = goldenFolder(golden);
    if (qEnvironmentVariableIntValue("CORVINEL_UPDATE_GOLDEN") == 1) {
        QDir(goldenPath).removeRecursively();
        QDir().mkpath(goldenPath);
        for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
            QFile f(goldenPath + QLatin1Char('/') + it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        return;
    }
    const QHash<QString, QByteArray> expected = filesIn(goldenPath);
    // A missing or empty golden folder is reported as such, not only as a difference in file
    // count.
    ASSERT_FALSE(expected.isEmpty()) << "no golden files in " << Std(goldenPath);
    EXPECT_EQ(actual.size(), expected.size());
    // The check goes both ways: each golden file must have been written with the same bytes, and
    // each written file must have a golden one.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(Std(it.key()));
        EXPECT_EQ(actual.value(it.key()), it.value());
    }
    for (const QString& name : actual.keys())
        EXPECT_TRUE(expected.contains(name)) << "unexpected file " << Std(name);
}

QList<QByteArray> lines(const QByteArray& file)
{
    // Drops the byte order mark and splits on line feeds only. Each line therefore keeps its
    // trailing \r, and a value holding a line break spreads its row over two lines. The empty
    // piece after the final line feed is removed.
    QList<QByteArray> out = file.mid(kBom.size()).split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Rows as Python's csv module reads the file (strict quoting, the file's own separator).
std::optional<QList<QStringList>> readWithPython(const QString& path, const QString& separator)
{
    // newline='' leaves line breaks inside quoted values to the csv module, and utf-8-sig drops
    // the byte order mark. strict=True turns bad quoting into an error, which ends the script with
    // a nonzero exit code and fails the test here.
    static const QString script =
        QStringLiteral("import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                       "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2], strict=True))))\n");
    QProcess python;
    python.start(QStringLiteral(CORVINEL_PYTHON3), {QStringLiteral("-c"), script, path, separator});
    // A timeout or a failed script gives no rows, and the failure is recorded with the script's
    // error output.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python: " << python.readAllStandardError().toStdString();
        return std::nullopt;
    }
    QList<QStringList> rows;
    // The script prints the rows as one JSON array of arrays of strings.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

// Data rows of a semicolon-separated table; a value may hold a line break.
qsizetype dataRows(const QString& path)
{
    const auto rows = readWithPython(path, QStringLiteral(";"));
    // The header row is not counted. The result is -1 when the file could not be read or held
    // nothing.
    return rows && !rows->isEmpty() ? rows->size() - 1 : -1;
}

// The rows of brand 1 as a CSV reader should give them, the part number as its formula.
QList<QStringList> abcRows(bool withGroups = false)
{
    // Each row as a reader should give it back: the part number's quotes doubled inside the ="..."
    // formula, the group name looked up by GAID, and price 0.
    const auto row = [](int artid, const QString& code, int gaid) {
        QString quoted = code;
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QStringList{QString::number(artid), kAbc.name, QStringLiteral("=\"%1\"").arg(quoted),
                           kGroupNames.value(gaid), QStringLiteral("0")};
    };
    // Rows come in part number order, from the query's ORDER BY CODEPART: 00123 first, then 0986
    // 424 815, and so on to X"Y.
    QList<QStringList> rows{{"artid", "manufacturer", "reference", "name", "price"},
                            row(12, "00123", 20),
                            row(11, "0986 424 815", 10),
                            row(13, "A;1", 30)};
    // Part 15 is in group 99, which the trade group condition leaves out.
    if (!withGroups)
        rows << row(15, "B,2", 99);
    rows << row(17, "N\r\nL", 30) << row(16, "T\tAB", 20) << row(14, "X\"Y", 10);
    return rows;
}

} // namespace

// Each test runs exports against the shared catalogue through its own connection. It uses a
// recording window and settings it may change before calling run() or runFailing().
class PartsTables : public ::testing::Test
{
protected:
    // One catalogue for the whole suite: the tests only read it.
    static const cataloguetest::TestCatalogue& catalogue()
    {
        static const cataloguetest::TestCatalogue c = makeCatalogue();
        return c;
    }

    void SetUp() override
    {
        // Stops the test if the temporary folder could not be made.
        ASSERT_TRUE(dir.isValid());
        // Points the connection at the shared catalogue and opens it. Tests that need another
        // catalogue close it and point it elsewhere.
        cataloguetest::PointAt(connection, catalogue());
        connection.Open();
        settings.folder = dir.path(QString()); // without the separator; the run appends it
        // Only the text between the brackets is used, for the total label. The brands list decides
        // which brands run.
        settings.brandsTitle = QStringLiteral("BRANDS [2]");
        settings.brands = {kAbc, kKwik};
        // An unknown GAID gives an empty group name.
        settings.tradeGroupName = [](int gaid) { return kGroupNames.value(gaid); };
    }

    void run()
    {
        // A fresh export on each call over the connection's one query object, so the statement
        // text of the latest run can be read back afterwards.
        PartsTableExport exportRun(connection.query(), window, settings);
        exportRun.run();
        // The files this run wrote, by full path, in writing order.
        written = exportRun.writtenFiles();
    }

    // Runs and returns the error that ended the run.
    template <typename Error> std::optional<Error> runFailing()
    {
        // Only Error is caught. Any other exception ends the test as an error, and a run that ends
        // normally counts as a failure. The files written before the error are kept in written.
        PartsTableExport exportRun(connection.query(), window, settings);
        try {
            exportRun.run();
        } catch (const Error& error) {
            written = exportRun.writtenFiles();
            return error;
        }
        ADD_FAILURE() << "the run did not fail";
        return std::nullopt;
    }

    // File names without the folder, in the order the run wrote them.
    QStringList writtenNames() const
    {
        QStringList names;
        for (const QString& path : written)
            names << QFileInfo(path).fileName();
        return names;
    }

    fixtures::TempDir dir;
    CatalogueConnection connection;
    RecordingRunWindow window;
    PartsTableSettings settings;
    QStringList written;
};

TEST(PartsTableInputs, SeparatorItemsAndMaximumRowsText)
{
    // Items 0, 1 and 2 give semicolon, comma and tab. Any other item, here -1 and 3, gives the
    // empty separator of the typed table.
    const struct
    {
        int item;
        QString separator;
    } separators[] = {{0, ";"}, {1, ","}, {2, "\t"}, {-1, ""}, {3, ""}};
    for (const auto& c : separators) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(PartsTableSeparator(c.item), c.separator);
    }
    // Whole numbers, zero and negatives included, are taken as they stand. Empty text, trailing
    // letters or a leading blank fall back to 1000000.
    const struct
    {
        QString text;
        int rows;
    } maxRows[] = {{"1000000", 1000000}, {"250", 250},     {"0", 0},       {"-3", -3},
                   {"", 1000000},        {"12a", 1000000}, {" 5", 1000000}};
    for (const auto& c : maxRows) {
        SCOPED_TRACE(Std(c.text));
        EXPECT_EQ(PartsTableMaxRows(c.text), c.rows);
    }
}

TEST_F(PartsTables, WritesOneGoldenTablePerBrandForEachSeparator)
{
    const struct
    {
        QString separator;
        QString golden;
    } cases[] = {{";", "semicolon"}, {",", "comma"}, {"\t", "tab"}, {"", "typed"}};
    // Each separator writes into a fresh folder, which is compared with its own golden folder. The
    // empty separator's tables are the 'typed' ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(Std(c.golden));
        fixtures::TempDir out;
        settings.folder = out.folder();
        settings.separator = c.separator;
        run();
        // The file order follows the brand order.
        EXPECT_EQ(writtenNames(), QStringList({"ABCPARTS.csv", "KWIKQFIT.csv"}));
        expectGolden(out.path(QString()), c.golden);
    }
}

TEST_F(PartsTables, SendsTheQueryLinesExactlyWithTheTradeGroupConditionOnlyWhenGroupsAreTicked)
{
    // With one brand the statement read back after each run is that brand's query.
    settings.brands = {kAbc};
    run();
    const QString withoutGroups = connection.query().statementText();
    settings.tradeGroups = {20, 10, 30};
    run();
    const QString withGroups = connection.query().statementText();
    const QString common = QStringLiteral("SELECT DISTINCT \n"
                                          "     P.ARTID AS ARTID, \n"
                                          "     P.GAID AS GAID, \n"
                                          "     (S.BRAND) AS NAMEBRAND, \n"
                                          "     P.CODEPART AS CODEPART \n"
                                          "FROM PARTS AS P\n"
                                          "     LEFT JOIN SUPPLIERS AS S ON (S.SUPID = P.SUPID)\n"
                                          "WHERE (P.SUPID = 1) \n");
    // The trade groups are sent in the order they were ticked, 20,10,30, not sorted. Without
    // groups the condition line is missing altogether.
    EXPECT_EQ(withoutGroups, common + QStringLiteral("ORDER BY CODEPART "));
    EXPECT_EQ(withGroups, common + QStringLiteral("   AND P.GAID IN (20,10,30)\nORDER BY CODEPART "));
    // What reached the server, whose log drops the statement's trailing blank.
    const QStringList sent = cataloguetest::SentStatements(catalogue());
    ASSERT_GE(sent.size(), 2);
    // The last two statements the server logged are the two runs, compared trimmed.
    EXPECT_EQ(sent.mid(sent.size() - 2), QStringList({withoutGroups.trimmed(), withGroups.trimmed()}));
    // With the groups the part of an unknown group (99) is left out.
    EXPECT_EQ(dataRows(dir.path(QStringLiteral("ABCPARTS.csv"))), 6);
}

TEST_F(PartsTables, CsvReaderGetsEveryValueBackWhateverTheSeparator)
{
    // For each separator the file is read back with that separator. It must give every value of
    // abcRows(), including the tab, the line break, the quote and the separators inside part
    // numbers.
    settings.brands = {kAbc};
    for (const QString separator : {";", ",", "\t"}) {
        SCOPED_TRACE(Std(separator == "\t" ? QStringLiteral("TAB") : separator));
        settings.separator = separator;
        run();
        const auto rows = readWithPython(dir.path(QStringLiteral("ABCPARTS.csv")), separator);
        ASSERT_TRUE(rows);
        EXPECT_EQ(*rows, abcRows());
    }
}

TEST_F(PartsTables, ValuesNeedingNoQuotingAreWrittenAsTheyAre)
{
    const QString sep = QStringLiteral(";");
    // A plain line: artid bare, texts in quotes, the part number as a ="..." formula left
    // unquoted, and price 0.
    EXPECT_EQ(PartsTableLine(7, "BOSCH", "0 986 424 815", "Brake pad", sep),
              QStringLiteral("7;\"BOSCH\";=\"0 986 424 815\";\"Brake pad\";0"));
    // The separator inside a quoted text field needs nothing more.
    EXPECT_EQ(PartsTableLine(7, "A;B", "X", "", sep), QStringLiteral("7;\"A;B\";=\"X\";\"\";0"));
    EXPECT_EQ(PartsTableLine(7, "A\"B", "X", "", sep), QStringLiteral("7;\"A\"\"B\";=\"X\";\"\";0"));
    // A part number holding the separator makes the whole formula one quoted field with its own
    // quotes doubled, so ="A;1" becomes "=""A;1""".
    EXPECT_EQ(PartsTableLine(7, "A", "A;1", "", sep), QStringLiteral("7;\"A\";\"=\"\"A;1\"\"\";\"\";0"));
    // Under a comma separator the same part number needs no quoting.
    EXPECT_EQ(PartsTableLine(7, "A", "A;1", "", ","), QStringLiteral("7,\"A\",=\"A;1\",\"\",0"));
    // With no separator, the header's quoted names run together.
    EXPECT_EQ(PartsTableHeader(QString()),
              QStringLiteral("\"artid\"\"manufacturer\"\"reference\"\"name\"\"price\""));
}

TEST_F(PartsTables, SetsTheLabelsInOrderAndEndsWithExactCountsWithoutPaintingEveryRow)
{
    // One hour keeps the interval from passing during the run, so no pass is made for single rows.
    settings.eventInterval = std::chrono::hours(1);
    run();
    using L = RunLabel;
    // Each label's history is every text it was given, in order: the empty first captions, then
    // one text per brand. ABC has 7 rows and Kwik 2.
    EXPECT_EQ(window.texts(L::Total), QStringList{"TOTAL PROCESSING BRANDS :: 2"});
    EXPECT_EQ(window.texts(L::ActiveItem), QStringList({"ACTIVE BRAND :: ", "ACTIVE BRAND :: " + kAbc.name,
                                                        "ACTIVE BRAND :: " + kKwik.name}));
    EXPECT_EQ(window.texts(L::Count),
              QStringList({"COUNT ROWS FOR ACTIVE BRAND :: ", "COUNT ROWS FOR ACTIVE BRAND :: 7",
                           "COUNT ROWS FOR ACTIVE BRAND :: 2"}));
    EXPECT_EQ(window.texts(L::Progress),
              QStringList({"PROGRESS FOR ACTIVE BRAND :: ", "PROGRESS FOR ACTIVE BRAND :: 7",
                           "PROGRESS FOR ACTIVE BRAND :: 2"}));
    // One preparation status, then loading and saving for each brand in turn.
    EXPECT_EQ(window.texts(L::Status),
              QStringList({"Preparating tables ...", "Loading data about brand ...", "Saving data ...",
                           "Loading data about brand ...", "Saving data ..."}));
    // Two passes per brand (loading, saving): none per row within the interval.
    EXPECT_EQ(window.eventPasses, 4);
}

TEST_F(PartsTables, TotalIsWhatTheBrandPanelTitleHoldsBetweenItsBrackets)
{
    // With no brands ticked, the total is whatever stands between the brackets of the title.
    // Without brackets the label ends empty.
    const struct
    {
        QString title;
        QString total;
    } cases[] = {{"BRANDS [3]", "TOTAL PROCESSING BRANDS :: 3"}, {"BRANDS", "TOTAL PROCESSING BRANDS :: "}};
    settings.brands.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(Std(c.title));
        settings.brandsTitle = c.title;
        run();
        EXPECT_EQ(window.label(RunLabel::Total), c.total);
    }
}

TEST_F(PartsTables, NoBrandTickedWritesNothingAndLeavesTheFirstCaptions)
{
    // Nothing is written, and the active brand and status labels keep the texts set before the
    // first brand.
    settings.brands.clear();
    run();
    EXPECT_TRUE(filesIn(dir.path(QString())).isEmpty());
    EXPECT_EQ(window.label(RunLabel::ActiveItem), QStringLiteral("ACTIVE BRAND :: "));
    EXPECT_EQ(window.label(RunLabel::Status), QStringLiteral("Preparating tables ..."));
}

TEST_F(PartsTables, BrandWithoutPartsLeavesItsOlderFileUntouched)
{
    // Both brands have a file from an earlier run. IDLEBRAND.csv, whose brand has no parts, is
    // neither rewritten nor listed as written. ABCPARTS.csv is replaced.
    ASSERT_TRUE(dir.write(QStringLiteral("IDLEBRAND.csv"), "older table"));
    ASSERT_TRUE(dir.write(QStringLiteral("ABCPARTS.csv"), "older table"));
    settings.brands = {kIdle, kAbc};
    run();
    EXPECT_EQ(dir.read(QStringLiteral("IDLEBRAND.csv")), QByteArray("older table"));
    EXPECT_TRUE(dir.read(QStringLiteral("ABCPARTS.csv")).startsWith(kBom + kHeader)) << "replaced";
    EXPECT_EQ(writtenNames(), QStringList{"ABCPARTS.csv"});
}

TEST_F(PartsTables, FileNamesNeverRepeatWithinARunAndAreNeverHidden)
{
    // In the third case Zeta's five parts split at four rows into ZETA.csv and ZETA_2.csv. A brand
    // with SUPID 2 whose name also cleans to ZETA finds ZETA_2.csv taken and gets ZETA_2_2.csv.
    // The SUPID 2 parts are Kwik's two, which fit in one file.
    const struct
    {
        const char* name;
        QList<PartsTableBrand> brands;
        int maxRows;
        QStringList files;
    } cases[] = {
        {"two brands with one clean name", {kAbc, kAbcTwin}, 0, {"ABCPARTS.csv", "ABCPARTS_3.csv"}},
        {"no letters or digits", {kStars}, 0, {"4.csv"}},
        {"a split part taken already",
         {kZeta, {"Z-E-T-A", 2}},
         4,
         {"ZETA.csv", "ZETA_2.csv", "ZETA_2_2.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir out;
        settings.folder = out.folder();
        settings.brands = c.brands;
        settings.maxRows = c.maxRows;
        run();
        EXPECT_EQ(writtenNames(), c.files);
        // The files on disk must be exactly the written ones, so no name was written twice over.
        QStringList onDisk = filesIn(out.path(QString())).keys();
        onDisk.sort();
        QStringList expected = c.files;
        expected.sort();
        EXPECT_EQ(onDisk, expected);
    }
    // The twin's table holds the twin's part, not a copy of the first brand's.
    settings.folder = dir.folder();
    settings.brands = {kAbc, kAbcTwin};
    settings.maxRows = 0;
    run();
    // The first data row of the twin's table is its own part, ARTID 31. lines() keeps the \r of
    // the CRLF.
    EXPECT_EQ(lines(dir.read(QStringLiteral("ABCPARTS_3.csv"))).value(1),
              QByteArray("31;\"ABC-Parts\";=\"C1\";\"Brake pad\";0\r"));
}

TEST_F(PartsTables, MaximumRowsSplitsABrandIntoFilesWithTheHeaderEach)
{
    // Zeta's five parts: a limit of 6 or 5 gives one file, 4 gives 4 and 1, 2 gives 2, 2 and 1,
    // and 1 gives five files. 0 or -1 does not split.
    const struct
    {
        int maxRows;
        QList<int> rowsPerFile;
    } cases[] = {{6, {5}}, {5, {5}}, {4, {4, 1}}, {2, {2, 2, 1}}, {1, {1, 1, 1, 1, 1}}, {0, {5}}, {-1, {5}}};
    settings.brands = {kZeta};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxRows);
        fixtures::TempDir out;
        settings.folder = out.folder();
        settings.maxRows = c.maxRows;
        run();
        ASSERT_EQ(written.size(), c.rowsPerFile.size());
        QList<QByteArray> allRows;
        for (int i = 0; i < c.rowsPerFile.size(); ++i) {
            // The first file has the plain name and the n-th file ends in _n: ZETA.csv,
            // ZETA_2.csv, ZETA_3.csv.
            const QString name =
                i == 0 ? QStringLiteral("ZETA.csv") : QStringLiteral("ZETA_%1.csv").arg(i + 1);
            EXPECT_EQ(QFileInfo(written[i]).fileName(), name);
            const QByteArray file = out.read(name);
            // Every file of the split starts with its own byte order mark and header.
            EXPECT_TRUE(file.startsWith(kBom + kHeader)) << Std(name);
            const QList<QByteArray> fileLines = lines(file);
            EXPECT_EQ(fileLines.size(), 1 + c.rowsPerFile[i]) << Std(name);
            allRows << fileLines.mid(1);
        }
        ASSERT_EQ(allRows.size(), 5);
        // Across the files the rows keep their order, ARTID 61 to 65.
        for (int r = 0; r < 5; ++r)
            EXPECT_TRUE(allRows[r].startsWith(QByteArray::number(61 + r) + ";")) << "row order";
        // The progress label ends at the brand's total row count, not at the last file's.
        EXPECT_EQ(window.label(RunLabel::Progress), QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 5"));
    }
}

// The file list offers every table in the folder for pricing: an older split file beyond the ones a
// run wrote for its brand would be priced as if it were current.
TEST_F(PartsTables, EarlierSplitFilesBeyondTheOnesWrittenAreRemoved)
{
    settings.brands = {kZeta};
    // The .csv files in the folder, sorted.
    const auto csvFiles = [this] {
        QStringList names = QDir(dir.path(QString())).entryList({QStringLiteral("*.csv")}, QDir::Files);
        names.sort();
        return names;
    };
    settings.maxRows = 1;
    run();
    // One row per file gives five files for Zeta's five parts.
    ASSERT_EQ(csvFiles(), QStringList({"ZETA.csv", "ZETA_2.csv", "ZETA_3.csv", "ZETA_4.csv", "ZETA_5.csv"}));
    // Not of the split pattern, or past a gap: not ours to remove.
    ASSERT_TRUE(dir.write(QStringLiteral("ZETA_7.csv"), dir.read(QStringLiteral("ZETA_2.csv"))));
    ASSERT_TRUE(dir.write(QStringLiteral("ZETA_x.csv"), "x"));
    ASSERT_TRUE(dir.write(QStringLiteral("ZETA_2.txt"), "x"));

    // With 2 rows per file the run writes ZETA.csv to ZETA_3.csv and removes ZETA_4.csv and
    // ZETA_5.csv. With no split it keeps ZETA.csv only. ZETA_7.csv, ZETA_x.csv and ZETA_2.txt stay
    // through both steps.
    const struct
    {
        const char* what;
        int maxRows;
        int stopAtRow; // 0: runs to the end
        QStringList left;
    } steps[] = {
        {"fewer splits", 2, 0, {"ZETA.csv", "ZETA_2.csv", "ZETA_3.csv", "ZETA_7.csv", "ZETA_x.csv"}},
        {"no split", 0, 0, {"ZETA.csv", "ZETA_7.csv", "ZETA_x.csv"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        settings.maxRows = step.maxRows;
        run();
        EXPECT_EQ(csvFiles(), step.left);
    }
    EXPECT_TRUE(dir.exists(QStringLiteral("ZETA_2.txt")));

    // A stop keeps the rows written so far; the older files after them go as well.
    settings.maxRows = 1;
    // Five split files again before the stopped run.
    run();
    // An interval of 0 lets the window's events run after each row, so the stop is seen right
    // after the second row.
    settings.eventInterval = std::chrono::milliseconds(0);
    window.onEvents = [this] {
        if (window.label(RunLabel::Progress) == QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 2"))
            window.stop = true;
    };
    ASSERT_TRUE(runFailing<StopExportData>());
    // ZETA.csv and ZETA_2.csv hold the two rows written. ZETA_3.csv to ZETA_5.csv from the
    // previous run are gone.
    EXPECT_EQ(csvFiles(), QStringList({"ZETA.csv", "ZETA_2.csv", "ZETA_7.csv", "ZETA_x.csv"}));
}

TEST_F(PartsTables, AnotherBrandsTableUnderASplitName)
{
    // A.B.C. Parts (SUPID 1) and ABC-Parts (SUPID 3) share the stem: the second one's table is
    // ABCPARTS_3.csv.
    settings.brands = {kAbc, kAbcTwin};
    settings.maxRows = 0;
    run();
    ASSERT_EQ(writtenNames(), QStringList({"ABCPARTS.csv", "ABCPARTS_3.csv"}));
    const QByteArray twin = dir.read(QStringLiteral("ABCPARTS_3.csv"));
    // A.B.C. Parts alone, split in two: its own third file would be ABCPARTS_3.csv.
    settings.brands = {kAbc};
    // Seven rows at four per file give ABCPARTS.csv and ABCPARTS_2.csv.
    settings.maxRows = 4;
    PartsTableExport exportRun(connection.query(), window, settings);
    exportRun.run();
    // ABCPARTS_3.csv follows the written files in the split pattern, yet the run removes nothing
    // and the twin's table keeps its bytes.
    EXPECT_EQ(exportRun.removedFiles(), QStringList());
    EXPECT_EQ(dir.read(QStringLiteral("ABCPARTS_3.csv")), twin);
    EXPECT_TRUE(dir.exists(QStringLiteral("ABCPARTS_2.csv")));
}

TEST_F(PartsTables, StopMidBrandKeepsTheRowsSoFarAndWritesNoLaterBrand)
{
    settings.brands = {kAbc, kKwik};
    settings.eventInterval = std::chrono::milliseconds(0);
    // Sets stop once the progress label reads 3, during ABC's rows.
    window.onEvents = [this] {
        if (window.label(RunLabel::Progress) == QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 3"))
            window.stop = true;
    };
    const auto error = runFailing<StopExportData>();
    ASSERT_TRUE(error);
    // The error's message is the name StopExportData.
    EXPECT_EQ(error->message(), QStringLiteral("StopExportData"));
    const QList<QByteArray> file = lines(dir.read(QStringLiteral("ABCPARTS.csv")));
    ASSERT_EQ(file.size(), 1 + 3);
    // The third row is ARTID 13. Its part number A;1 holds the separator, so it is written as one
    // quoted formula.
    EXPECT_EQ(file[3], QByteArray("13;\"A.B.C. Parts\";\"=\"\"A;1\"\"\";\"Wipers\";0\r"));
    EXPECT_FALSE(dir.exists(QStringLiteral("KWIKQFIT.csv")));
    EXPECT_EQ(window.label(RunLabel::Progress), QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 3"));
}

TEST_F(PartsTables, StopAnsweredBeforeABrandsFirstRowWritesNoFileForIt)
{
    // Stops once Kwik is the active brand and the status reaches the given text. While Kwik loads,
    // the progress label still shows ABC's 7; at saving it has already been set to 0, before any
    // row.
    const struct
    {
        const char* name;
        QString status;
        QString progress;
    } cases[] = {{"while it loads", "Loading data about brand ...", "PROGRESS FOR ACTIVE BRAND :: 7"},
                 {"before its file", "Saving data ...", "PROGRESS FOR ACTIVE BRAND :: 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir out;
        settings.folder = out.folder();
        settings.brands = {kAbc, kKwik};
        // Reset for each case, because the previous case left it set.
        window.stop = false;
        window.onEvents = [&] {
            if (window.label(RunLabel::ActiveItem).endsWith(kKwik.name) &&
                window.label(RunLabel::Status) == c.status)
                window.stop = true;
        };
        ASSERT_TRUE(runFailing<StopExportData>());
        // Only ABC's table is written in either case.
        EXPECT_EQ(filesIn(out.path(QString())).keys(), QStringList{"ABCPARTS.csv"});
        EXPECT_EQ(window.label(RunLabel::Progress), c.progress);
    }
}

TEST_F(PartsTables, LostConnectionEndsTheRunWithTheServersErrorAndKeepsTheFinishedTables)
{
    CatalogueQuery& query = connection.query();
    // The server's id for this session, so the test can kill exactly this connection.
    query.run({QStringLiteral("SELECT CONNECTION_ID()")});
    const qint64 session = query.fieldAsString(0).toLongLong();
    settings.brands = {kAbc, kKwik};
    // Kills the connection once Kwik starts loading, after ABC's table is finished.
    window.onEvents = [&] {
        if (window.label(RunLabel::ActiveItem).endsWith(kKwik.name) &&
            window.label(RunLabel::Status) == QStringLiteral("Loading data about brand ..."))
            fixtures::KillConnection(session);
    };
    // runFailing gives back the DatabaseError the run ended with.
    const auto error = runFailing<DatabaseError>();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->message().isEmpty());
    // ABC's table is complete with all seven rows, Kwik has no file, and the connection counts as
    // closed.
    EXPECT_EQ(dataRows(dir.path(QStringLiteral("ABCPARTS.csv"))), 7);
    EXPECT_FALSE(dir.exists(QStringLiteral("KWIKQFIT.csv")));
    EXPECT_FALSE(connection.isOpen());
}

// A brand large enough that its rows are still on the way when the proxy cuts the connection.
const PartsTableBrand kFerrovan{QStringLiteral("FERROVAN"), 7};

// A copy of the test catalogue in which brand 7 holds 20000 parts, ARTID 100001 to 120000 with
// codes from FV-00000001 upward. It is built once for the tests that need many rows.
const cataloguetest::TestCatalogue& LargeCatalogue()
{
    static const cataloguetest::TestCatalogue c = [] {
        cataloguetest::TestCatalogue made = makeCatalogue();
        // The recursion takes 20000 steps, so the session's limit on recursive iterations is first
        // set above that.
        made.exec({"SET SESSION max_recursive_iterations = 100000",
                   "INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (7,'FERROVAN')",
                   "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) "
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                   "SELECT 100000 + i, 7, 10, CONCAT('FV-', LPAD(i, 8, '0')), CONCAT('FV', i) FROM n"});
        return made;
    }();
    return c;
}

TEST_F(PartsTables, ConnectionLostDuringABrandsRowsNamesTheBrandAndTheEarlierTableLeft)
{
    // A proxy between the connection and the database server, so the connection can be cut partway
    // through a reply.
    fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port);
    // Reopened on the large catalogue, with the proxy's port in place of the server's.
    connection.Close();
    cataloguetest::PointAt(connection, LargeCatalogue());
    connection.setPort(proxy.port());
    connection.Open();
    ASSERT_TRUE(dir.write(QStringLiteral("FERROVAN.csv"), "earlier run"));
    settings.brands = {kAbc, kFerrovan};
    window.onEvents = [&] {
        // When Ferrovan starts loading, the proxy is set to drop the connection after 64 KiB of
        // server data, in the middle of its 20000 rows.
        if (window.label(RunLabel::ActiveItem).endsWith(kFerrovan.name) &&
            window.label(RunLabel::Status) == QStringLiteral("Loading data about brand ..."))
            proxy.switchAfterServerBytes(64 * 1024, fixtures::TcpProxy::Mode::Drop);
    };
    const auto error = runFailing<DatabaseError>();
    ASSERT_TRUE(error);
    // The message names the brand in quotes, and the earlier table left at that path in native
    // separators.
    EXPECT_TRUE(error->message().contains(QStringLiteral("\"FERROVAN\""))) << Std(error->message());
    EXPECT_TRUE(error->message().contains(QDir::toNativeSeparators(dir.path(QStringLiteral("FERROVAN.csv")))))
        << Std(error->message());
    // The earlier table keeps its content, and ABC's table is the only one written.
    EXPECT_EQ(dir.read(QStringLiteral("FERROVAN.csv")), QByteArray("earlier run"));
    EXPECT_EQ(writtenNames(), QStringList{"ABCPARTS.csv"});
    EXPECT_FALSE(connection.isOpen());
}

TEST_F(PartsTables, FileThatCannotBeCreatedEndsTheRunWithItsName)
{
    // A folder named KWIKQFIT.csv stands where Kwik's table would go, so that file cannot be
    // created.
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("KWIKQFIT.csv"))));
    settings.brands = {kAbc, kKwik, kZeta};
    const auto error = runFailing<FileError>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().contains(QDir::toNativeSeparators(dir.path(QStringLiteral("KWIKQFIT.csv")))))
        << Std(error->message());
    // ABC's table, written before, is complete, and Zeta's was never started.
    EXPECT_EQ(dataRows(dir.path(QStringLiteral("ABCPARTS.csv"))), 7);
    EXPECT_FALSE(dir.exists(QStringLiteral("ZETA.csv")));
}

TEST_F(PartsTables, FailedWriteLeavesTheEarlierTableOfThatName)
{
    ASSERT_TRUE(dir.write(QStringLiteral("ABCPARTS.csv"), "older table"));
    settings.brands = {kAbc};
    std::optional<FileError> error;
    {
        const fixtures::FileSizeLimit limit(64); // less than the header and one row
        error = runFailing<FileError>();
    }
    ASSERT_TRUE(error);
    // The older table keeps its bytes, and the folder holds no other file afterwards.
    EXPECT_EQ(dir.read(QStringLiteral("ABCPARTS.csv")), QByteArray("older table"));
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files), QStringList{"ABCPARTS.csv"})
        << "no leftovers";
}

// A small file system of its own, full after a few tables.
class SmallDisk
{
public:
    // Mounts a 2 MiB tmpfs on path. The mount succeeded only if it finished within 10 s, exited
    // normally and returned 0. Its standard error is kept as the reason.
    explicit SmallDisk(const QString& path) : m_path(path)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=2m"), QStringLiteral("tmpfs"), path});
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
                    mount.exitCode() == 0;
        m_reason = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        // A mount program that could not be started leaves no error text, so the reason is set
        // here.
        if (mount.error() == QProcess::FailedToStart)
            m_reason = QStringLiteral("mount is not installed");
    }
    ~SmallDisk()
    {
        // Unmounts only what it mounted.
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_path});
    }
    bool mounted() const { return m_mounted; }
    const QString& reason() const { return m_reason; }

private:
    QString m_path;
    bool m_mounted = false;
    QString m_reason;
};

TEST_F(PartsTables, FullDiskGivesTheSystemsReasonNamesNoTableUnwrittenAndKeepsEarlierTables)
{
    // The large catalogue makes Ferrovan's table far bigger than the room left.
    connection.Close();
    cataloguetest::PointAt(connection, LargeCatalogue());
    connection.Open();
    const QString folder = dir.path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(folder));
    SmallDisk disk(folder);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here (needs root): " << Std(disk.reason());
    settings.folder = folder;
    // An earlier run's table of the large brand, and room for the small brand's table only.
    ASSERT_TRUE(dir.write(QStringLiteral("small/FERROVAN.csv"), "earlier run"));
    {
        QFile filler(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // 2 MiB less 160 KiB of filler leaves about 160 KiB: enough for ABC's seven rows, but not
        // for Ferrovan's 20000.
        filler.write(QByteArray(2 * 1024 * 1024 - 160 * 1024, 'x'));
    }
    settings.brands = {kAbc, kFerrovan};
    const auto error = runFailing<FileError>();
    ASSERT_TRUE(error);
    // The message holds the system's own text for ENOSPC, not a generic unknown error.
    EXPECT_TRUE(error->message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << Std(error->message());
    EXPECT_FALSE(error->message().contains(QStringLiteral("Unknown error"))) << Std(error->message());
    EXPECT_EQ(writtenNames(), QStringList{"ABCPARTS.csv"}) << "a table is named once it is written";
    EXPECT_EQ(dataRows(folder + QStringLiteral("/ABCPARTS.csv")), 7);
    // Ferrovan's earlier table keeps its content, though its new one failed.
    EXPECT_EQ(dir.read(QStringLiteral("small/FERROVAN.csv")), QByteArray("earlier run"));
}

TEST_F(PartsTables, LibreOfficeReadsEveryValueBack)
{
    // Skipped where soffice is not on the path.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    settings.brands = {kAbc};
    run();
    // Opened as a semicolon-separated UTF-8 table and saved tab-separated with its formulas
    // evaluated, then read like the others.
    fixtures::TempDir profile;
    fixtures::TempDir out;
    QProcess lo;
    // A fresh user profile folder keeps the conversion apart from any installed profile. The
    // converted file keeps the input's name in out.
    lo.start(soffice,
             {QStringLiteral("-env:UserInstallation=file://") + profile.path(QString()),
              QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1"),
              QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"),
              QStringLiteral("--outdir"), out.path(QString()), dir.path(QStringLiteral("ABCPARTS.csv"))});
    // Waits up to two minutes.
    ASSERT_TRUE(lo.waitForFinished(120000)) << "LibreOffice did not finish";
    const auto rows = readWithPython(out.path(QStringLiteral("ABCPARTS.csv")), QStringLiteral("\t"));
    ASSERT_TRUE(rows) << lo.readAllStandardError().toStdString();
    const QList<QStringList> expected = abcRows();
    // Header and row count first, then each data row.
    ASSERT_EQ(rows->size(), expected.size());
    EXPECT_EQ(rows->first(), expected.first());
    for (int r = 1; r < expected.size(); ++r) {
        QStringList want = expected[r];
        // The spreadsheet shows the formula's text: the part number as stored.
        const QString formula = want[2];
        // Strips the leading =" and the closing quote, then undoubles inner quotes: ="X""Y" gives
        // X"Y.
        want[2] = formula.mid(2, formula.size() - 3).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        // A formula holding a line break stays unevaluated there; its other cells still count.
        if (want[2].contains(QLatin1Char('\n'))) {
            // That cell is taken as read and checked only for starting with ="N.
            want[2] = rows->at(r).value(2);
            EXPECT_TRUE(rows->at(r).value(2).startsWith(QStringLiteral("=\"N"))) << Std(rows->at(r).value(2));
        }
        SCOPED_TRACE(r);
        EXPECT_EQ(rows->at(r), want);
    }
}
