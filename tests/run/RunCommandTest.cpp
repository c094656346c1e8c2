// corvinel-run as a user runs it: a separate process on the test catalogue and a local shop, its
// outputs compared with what the window writes and shows for the same input.
#include "tests/app/MainTestSupport.h"

#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"
#include "history/HistorySettings.h"
#include "history/PriceHistoryStore.h"
#include "tests/app/FindControl.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/TcpProxy.h"
#include "tests/tables/TablesTestSupport.h"

#include <QAbstractItemView>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace apptest;
using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::TestHttpServer;
using tablestest::WaitFor;

namespace {

// Builds the shared catalogue: two languages, five brands, trade group 10 named in both languages,
// and parts whose codes matter to the tests. Brands 1 and 2 both hold 0986424815 in different
// written forms, which makes compare and history ask for --brand. Brand 3 has no parts, and brand
// 4 has one. The four Bulk brands get 25,000 parts each from the seq_ tables, with ARTID 100000 ×
// brand + n so every id is distinct: brand 12, n 7 gives 1200007.
cataloguetest::TestCatalogue makeCatalogue()
{
    cataloguetest::TestCatalogue c = cataloguetest::CreateCatalogue(QStringLiteral("runcli"));
    c.exec({"INSERT INTO LANGUAGES VALUES (4,'en'),(5,'de')",
            "INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'A.B.C. Parts'),(2,'Zeta'),(3,'Idle'),(4,'Zeta "
            "Motors')",
            "INSERT INTO DATATEXT VALUES (100,'Brake pad'),(101,'Filter, oil'),(102,'Bremsbelag')",
            "INSERT INTO TRADEGROUPS VALUES (10,4,100),(20,4,101),(10,5,102)",
            "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) VALUES "
            "(11,1,10,'0986 424 815','0986424815'),(12,1,20,'00123','00123'),(13,1,10,'A;1','A1'),"
            "(21,2,10,'Z1','Z1'),(22,2,20,'Z2','Z2'),(23,2,10,'0986-424-815','0986424815'),"
            "(41,4,20,'M1','M1')",
            // Four brands large enough that a stop lands in the middle of the run.
            "INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (11,'Bulk A'),(12,'Bulk B'),(13,'Bulk C'),(14,'Bulk "
            "D')",
            "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) "
            "SELECT 100000 * B.seq + N.seq, B.seq, 10, CONCAT('BK ', N.seq), CONCAT('BK', N.seq) "
            "FROM seq_11_to_14 AS B, seq_1_to_25000 AS N"});
    return c;
}

const cataloguetest::TestCatalogue& catalogue()
{
    // A function-local static, so the catalogue is built once, on first use, and shared by every
    // test in the process.
    static const cataloguetest::TestCatalogue c = makeCatalogue();
    return c;
}

// A parts table as the window writes it, to be priced.
QByteArray partsTable(int rows)
{
    // The table starts with the UTF-8 BOM and a quoted, semicolon-separated header. Row i has
    // brand ZETA, reference ="Pi" and price 0, except row 3, which has 7. The progress tests
    // expect partsTable(12) to end at 13/13 rows, its line count with the header.
    QByteArray text = "\xEF\xBB\xBF\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n";
    for (int i = 1; i <= rows; ++i)
        text += QByteArray::number(i) + ";\"ZETA\";=\"P" + QByteArray::number(i) + "\";\"Brake pad\";" +
                (i == 3 ? "7" : "0") + "\r\n";
    return text;
}

struct Result
{
    // -1 stands for a run that did not finish in time or did not exit normally.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Cell values of a workbook's first sheet, as openpyxl reads them.
QByteArray workbookCells(const QString& path)
{
    // Runs Python with openpyxl on the workbook and prints the rows as a list of lists.
    QProcess python;
    python.start(QStringLiteral(CORVINEL_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import openpyxl,sys\n"
                                 "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                 "print([[c.value for c in r] for r in ws.iter_rows()])"),
                  path});
    python.waitForFinished(60000);
    // Standard error is appended, so a workbook Python cannot read shows its error in the text
    // being compared.
    return python.readAllStandardOutput() + python.readAllStandardError();
}

// Rows of a CSV text, as Python's csv module reads them.
QList<QStringList> csvRows(const QByteArray& text)
{
    // Feeds the text to Python's csv reader on standard input and gets the rows back as JSON.
    QProcess python;
    python.start(QStringLiteral(CORVINEL_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys,json; print(json.dumps(list(csv.reader(sys.stdin))))")});
    python.write(text);
    python.closeWriteChannel();
    python.waitForFinished(60000);
    QList<QStringList> rows;
    // If Python prints nothing parseable, the loop sees no array and the result is an empty list.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// A copy and its run report, as the price command names them on standard output.
QByteArray copyAndReport(const QString& copy)
{
    // Drops the 5-character ".xlsx" ending to name the report. For example, "/d/t.changed.xlsx"
    // gives "/d/t.changed.xlsx\n/d/t.changed.report.csv".
    return (copy + QLatin1Char('\n') + copy.chopped(5) + QStringLiteral(".report.csv")).toUtf8();
}

QList<QStringList> gridRows(const QTableWidget* grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c)
            row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        rows << row;
    }
    return rows;
}

} // namespace

class RunCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Serves every search sent to the local shop. The code is everything after "q=", which
        // works because the search page puts the part number last. A price reply holds 10 plus the
        // code's length with ",25" as decimals, so P1 gives 12,25, read as 12.25.
        shop.route("/search", [this](const HttpRequestRecord& r) {
            const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
            // NoPrice answers P1 with a page that has no price, and the branch below refuses every
            // other code.
            if (refuse.load() == Refuse::NoPrice && code == "P1")
                return HttpReply::ok("<ul>sold out</ul>");
            if (refuse.load() == Refuse::All || refuse.load() == Refuse::NoPrice ||
                (refuse.load() == Refuse::SecondRow && code == "P2")) {
                // The shortest pause the run obeys, so the retries stay quick.
                HttpReply busy = HttpReply::withStatus(503, "Service Unavailable", "busy");
                busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
                return busy;
            }
            HttpReply reply =
                HttpReply::ok("<ul><b>" + QByteArray::number(10 + code.size()) + ",25</b></ul>");
            // delayMs lets the progress and signal tests slow each priced answer.
            reply.delayBeforeFirstByteMs = delayMs.load();
            return reply;
        });
        // Row 92 is the working shop. Row 93 points at a port from ClosedPort(), so every request
        // to it fails.
        const QJsonObject rows{
            {QStringLiteral("92"),
             QJsonObject{{QStringLiteral("host"), shop.baseUrl()},
                         {QStringLiteral("caption"), QStringLiteral("TEST SHOP")},
                         {QStringLiteral("searchpage"), QStringLiteral("/search?b={_brand_}&q={_codepart_}")},
                         {QStringLiteral("getstartline"), QStringLiteral("<ul>")},
                         {QStringLiteral("getnextstartline"), QString()},
                         {QStringLiteral("cleancodepartonly"), QString()},
                         {QStringLiteral("getprice"), QStringLiteral("<b>{_price_}</b>")}}},
            {QStringLiteral("93"),
             QJsonObject{{QStringLiteral("host"), QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort())},
                         {QStringLiteral("caption"), QStringLiteral("DEAD SHOP")}}}};
        // The child runs read these two rows from Sites.json in the program folder.
        ASSERT_TRUE(program.write(QStringLiteral("Sites.json"), QJsonDocument(rows).toJson()));
        // An empty settings file, so each test starts with no saved choices until the window
        // writes its own.
        ASSERT_TRUE(program.write(QStringLiteral("Tesmarin.ini"), QByteArray()));
        // The window in this process uses the same rows.
        std::optional<SiteSettings> sites = ReadSitesFile(program.path(QStringLiteral("Sites.json")));
        ASSERT_TRUE(sites.has_value());
        // SetSiteSettings returns the rows it replaces, and TearDown puts them back so later tests
        // see the earlier rows.
        previousSites = SetSiteSettings(*sites);
    }
    void TearDown() override { SetSiteSettings(previousSites); }

    QString settingsFile() const { return program.path(QStringLiteral("Tesmarin.ini")); }

    static QString catalogueAddress(quint16 port = 0)
    {
        const fixtures::MariaDbInfo& server = fixtures::MariaDb();
        QUrl url;
        url.setScheme(QStringLiteral("mysql"));
        url.setHost(server.host);
        url.setPort(port ? port : server.port);
        url.setUserName(catalogue().account.user);
        url.setPassword(catalogue().account.password);
        url.setPath(QLatin1Char('/') + catalogue().database);
        return url.toString(QUrl::FullyEncoded);
    }

    // Sets up a child run without starting it, for tests that signal it or redirect its output;
    // run() uses it too.
    void prepare(QProcess& process, const QStringList& arguments,
                 const QString& catalogueUrl = QString()) const
    {
        // The catalogue address reaches the child through the environment. An empty catalogueUrl
        // means the working test catalogue.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVINEL_CATALOGUE"),
                   catalogueUrl.isEmpty() ? catalogueAddress() : catalogueUrl);
        process.setProcessEnvironment(env);
        QStringList args = arguments;
        // --settings and its file are inserted right after the first argument, so arguments[0]
        // must be the command. For example, {prices, x.csv} becomes {prices, --settings, FILE,
        // x.csv}.
        args.insert(1, QStringLiteral("--settings"));
        args.insert(2, settingsFile());
        process.setProgram(QStringLiteral(CORVINEL_RUN_EXE));
        process.setArguments(args);
    }

    // The arguments exactly as given (no --settings added after the command).
    Result runAsTyped(const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVINEL_CATALOGUE"), catalogueAddress());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CORVINEL_RUN_EXE), arguments);
        if (!process.waitForFinished(120000))
            return {};
        // A run that crashed reports -1 instead of an exit code.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    Result run(const QStringList& arguments, const QString& catalogueUrl = QString()) const
    {
        QProcess process;
        prepare(process, arguments, catalogueUrl);
        process.start();
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // The main window and its secondary windows as the program makes them, on the test catalogue.
    void startWindow()
    {
        // Each window lives in a member until the fixture ends. The comparison windows are built
        // on the main window and handed to its compare panel, as the program does.
        mainWindow = std::make_unique<MainWindow>(OptionsFor(program));
        cataloguetest::PointAt(*mainWindow->catalogueConnection, catalogue());
        supplierWindow = std::make_unique<CompareSupplierListWindow>(mainWindow.get());
        supplierWindow->fillSuppliers(mainWindow->supplierCaptions(), program.folder());
        waitWindow = std::make_unique<CompareWaitWindow>(mainWindow.get());
        mainWindow->comparePanel().setCompareWindows(supplierWindow.get(), waitWindow.get());
        // ShowWithProgressWindow fills progressWindow, which the tests then poll through RunEnded.
        ASSERT_TRUE(ShowWithProgressWindow(*mainWindow, progressWindow));
        dialogs.clear(); // the initial configuration load
    }

    TestHttpServer shop;
    enum class Refuse { None, All, SecondRow, NoPrice }; // NoPrice: no offer for P1, the rest refused
    // Atomic because the shop handler reads it while the test body sets it.
    std::atomic<Refuse> refuse{Refuse::None};
    std::atomic<int> delayMs{0};
    SiteSettings previousSites;
    // Holds the settings, Sites.json, the caches and the price history that the child runs share
    // with the window in this process.
    fixtures::TempDir program; // Tesmarin.ini, Sites.json and the caches
    fixtures::TempDir out;
    ScriptedDialogs dialogs;
    ShellRecorder shell;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ProgressWindow> progressWindow;
    std::unique_ptr<CompareSupplierListWindow> supplierWindow;
    std::unique_ptr<CompareWaitWindow> waitWindow;
};

TEST_F(RunCommand, TablesAreTheWindowsTablesByteForByte)
{
    fixtures::TempDir windowOut;
    startWindow();
    // The window writes into windowOut, the reference for both command-line runs.
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(windowOut.folder());
    for (const QString& brand : {QStringLiteral("A.B.C. Parts"), QStringLiteral("Zeta")})
        Tick(Control<QListWidget>(*mainWindow, "CheckListBox1"), brand);
    Tick(Control<QListWidget>(*mainWindow, "CheckListBox2"), QStringLiteral("Brake pad"));
    mainWindow->foldPreparationTablesClicked();
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton7"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return RunEnded(*progressWindow); }, 20000));
    QTest::mouseClick(progressWindow->bottomButton, Qt::LeftButton);
    mainWindow->close(); // saves the ticks, as a user's last session did
    const QStringList names = {QStringLiteral("ABCPARTS.csv"), QStringLiteral("ZETA.csv")};
    // Brand names become file names in capitals, with the dots and the space dropped: A.B.C. Parts
    // gives ABCPARTS.csv.
    ASSERT_EQ(QDir(windowOut.folder()).entryList(QDir::Files), names);

    // The window's ticks, read from its settings; then the same choice named, letter case aside.
    fixtures::TempDir fromTicks, named;
    // With no --brands or --groups, the run takes the choice the window saved when it closed.
    const Result ticked = run({QStringLiteral("tables"), QStringLiteral("--folder"), fromTicks.folder()});
    // The same brands and group, named in other letter case and in reverse order.
    const Result byName = run({QStringLiteral("tables"), QStringLiteral("--brands"),
                               QStringLiteral("zeta,A.B.C. PARTS"), QStringLiteral("--groups"),
                               QStringLiteral("brake pad"), QStringLiteral("--folder"), named.folder()});
    for (const auto& [result, dir] : {std::pair{&ticked, &fromTicks}, std::pair{&byName, &named}}) {
        EXPECT_EQ(result->status, 0) << result->err.constData();
        EXPECT_EQ(QDir(dir->folder()).entryList(QDir::Files), names);
        for (const QString& name : names)
            EXPECT_EQ(dir->read(name), windowOut.read(name)) << qPrintable(name);
        // Standard output lists only the written paths, in the order of the names.
        EXPECT_EQ(QString::fromUtf8(result->out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                  QStringList({dir->path(names[0]), dir->path(names[1])}))
            << "the files written, one per line, and nothing else";
    }
    // No dialog appeared in the window after its initial load.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(RunCommand, SeparatorAndRowLimitOptionsWriteWhatTheWindowWritesWithThoseSettings)
{
    fixtures::TempDir windowOut, cliOut;
    startWindow();
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(windowOut.folder());
    Control<QComboBox>(*mainWindow, "ComboBox3")->setCurrentIndex(2); // TAB
    Control<QLineEdit>(*mainWindow, "Edit5")->setText(QStringLiteral("1"));
    Tick(Control<QListWidget>(*mainWindow, "CheckListBox1"), QStringLiteral("Zeta"));
    mainWindow->foldPreparationTablesClicked();
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton7"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return RunEnded(*progressWindow); }, 20000));
    // Zeta holds three parts (21, 22, 23), so a limit of one row per file gives three files, the
    // later ones ending in _2 and _3.
    const QStringList names = {QStringLiteral("ZETA.csv"), QStringLiteral("ZETA_2.csv"),
                               QStringLiteral("ZETA_3.csv")};
    ASSERT_EQ(QDir(windowOut.folder()).entryList(QDir::Files), names);

    const Result result =
        run({QStringLiteral("tables"), QStringLiteral("--brands"), QStringLiteral("Zeta"),
             QStringLiteral("--separator"), QStringLiteral("tab"), QStringLiteral("--max-rows"),
             QStringLiteral("1"), QStringLiteral("--folder"), cliOut.folder()});
    EXPECT_EQ(result.status, 0) << result.err.constData();
    ASSERT_EQ(QDir(cliOut.folder()).entryList(QDir::Files), names);
    for (const QString& name : names)
        EXPECT_EQ(cliOut.read(name), windowOut.read(name)) << qPrintable(name);
    // The tab separator stands between the quoted header fields.
    EXPECT_TRUE(cliOut.read(names[0]).contains("\"artid\"\t\"manufacturer\""));
}

TEST_F(RunCommand, PricesAreTheWindowsCopyOfTheSameFile)
{
    fixtures::TempDir windowDir, cliDir;
    // Both folders get the same table, so the window's copy and the command's copy can be compared
    // cell for cell.
    ASSERT_TRUE(windowDir.write(QStringLiteral("t.csv"), partsTable(6)));
    ASSERT_TRUE(cliDir.write(QStringLiteral("t.csv"), partsTable(6)));
    startWindow();
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(windowDir.folder());
    // Index 92 is the shop that --supplier "test shop" names below.
    Control<QComboBox>(*mainWindow, "ComboBox2")->setCurrentIndex(92);
    Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("1.2"));
    Control<QLineEdit>(*mainWindow, "Edit7")->setText(QStringLiteral("2"));
    mainWindow->exportPricesPanel().refreshFileListClicked();
    Tick(Control<QListWidget>(*mainWindow, "CheckListBox3"), QStringLiteral("t.csv"));
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return RunEnded(*progressWindow); }, 30000));
    ASSERT_TRUE(windowDir.exists(QStringLiteral("t.changed.xlsx")));

    // The supplier is named by caption in lower case, and the factor uses a decimal comma: "1,2"
    // matches the window's 1.2.
    const Result result =
        run({QStringLiteral("prices"), QStringLiteral("--supplier"), QStringLiteral("test shop"),
             QStringLiteral("--factor"), QStringLiteral("1,2"), QStringLiteral("--threads"),
             QStringLiteral("2"), cliDir.path(QStringLiteral("t.csv"))});
    EXPECT_EQ(result.status, 0) << result.err.constData();
    EXPECT_EQ(result.out.trimmed(), copyAndReport(cliDir.path(QStringLiteral("t.changed.xlsx"))));
    const QByteArray cells = workbookCells(cliDir.path(QStringLiteral("t.changed.xlsx")));
    EXPECT_EQ(cells, workbookCells(windowDir.path(QStringLiteral("t.changed.xlsx"))));
    const QString report = QStringLiteral("t.changed.report.csv");
    EXPECT_FALSE(cliDir.read(report).isEmpty());
    EXPECT_EQ(cliDir.read(report), windowDir.read(report)) << "the run report too";
    EXPECT_TRUE(cells.contains("14.7")) << cells.constData(); // (10 + len("P1")) ,25 x 1.2
    EXPECT_EQ(cliDir.read(QStringLiteral("t.csv")), partsTable(6)) << "the source is never written";
}

// The supplier matrix from the command line is the window's: the same cells in the same workbook.
TEST_F(RunCommand, PricesAtSeveralShopsAreTheWindowsMatrix)
{
    fixtures::TempDir windowDir, cliDir;
    ASSERT_TRUE(windowDir.write(QStringLiteral("t.csv"), partsTable(4)));
    ASSERT_TRUE(cliDir.write(QStringLiteral("t.csv"), partsTable(4)));
    startWindow();
    // Rows 92 and 93 are the test shop and the dead shop.
    for (const int row : {92, 93})
        supplierWindow->supplierList->item(row)->setCheckState(Qt::Checked);
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(windowDir.folder());
    Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("1.2"));
    Control<QLineEdit>(*mainWindow, "Edit7")->setText(QStringLiteral("2"));
    mainWindow->exportPricesPanel().refreshFileListClicked();
    Tick(Control<QListWidget>(*mainWindow, "CheckListBox3"), QStringLiteral("t.csv"));
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton26"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return RunEnded(*progressWindow); }, 30000));
    ASSERT_TRUE(windowDir.exists(QStringLiteral("t.shops.xlsx")));

    const Result result =
        run({QStringLiteral("prices"), QStringLiteral("--shops"), QStringLiteral("test shop,93"),
             QStringLiteral("--factor"), QStringLiteral("1,2"), QStringLiteral("--threads"),
             QStringLiteral("2"), cliDir.path(QStringLiteral("t.csv"))});
    // The dead shop answers no row: some requests failed.
    EXPECT_EQ(result.status, 1) << result.err.constData();
    EXPECT_EQ(result.out.trimmed(),
              QDir::toNativeSeparators(cliDir.path(QStringLiteral("t.shops.xlsx"))).toUtf8());
    const QByteArray cells = workbookCells(cliDir.path(QStringLiteral("t.shops.xlsx")));
    EXPECT_EQ(cells, workbookCells(windowDir.path(QStringLiteral("t.shops.xlsx"))));
    // There is one column per shop, then the lowest price and the shop that had it. In the second
    // check, 14.7 is 12.25 × 1.2, and the dead shop's cell reads failed.
    EXPECT_TRUE(cells.contains("'TEST SHOP', 'DEAD SHOP', 'Lowest'")) << cells.constData();
    EXPECT_TRUE(cells.contains("14.7, 'failed', 14.7, 'TEST SHOP'")) << cells.constData();
    EXPECT_EQ(cliDir.read(QStringLiteral("t.csv")), partsTable(4)) << "the source is never written";

    const Result both =
        run({QStringLiteral("prices"), QStringLiteral("--shops"), QStringLiteral("92"),
             QStringLiteral("--supplier"), QStringLiteral("92"), cliDir.path(QStringLiteral("t.csv"))});
    // Giving both options is bad input, status 2.
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(both.err.contains("give either --supplier or --shops")) << both.err.constData();
}

TEST_F(RunCommand, CompareGivesTheRowsOfTheWindowsGrid)
{
    startWindow();
    // The fold control is clicked only when its button reads "+", so the section always ends up in
    // the same state.
    if (Control<QToolButton>(*mainWindow, "SpeedButton20")->text() == QStringLiteral("+"))
        mainWindow->foldComparePricesClicked();
    for (const int row : {92, 93})
        supplierWindow->supplierList->item(row)->setCheckState(Qt::Checked);
    Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("2"));
    Control<QLineEdit>(*mainWindow, "Edit8")->setText(QStringLiteral("0986424815"));
    // Return searches the number. The drop-down then lists the catalogue parts that hold it, and
    // item 2 is Zeta's written form.
    QTest::keyClick(Control<QLineEdit>(*mainWindow, "Edit8"), Qt::Key_Return);
    QAbstractItemView* view = Control<QComboBox>(*mainWindow, "ComboBox4")->view();
    ASSERT_TRUE(view->isVisible());
    ASSERT_EQ(Control<QComboBox>(*mainWindow, "ComboBox4")->itemText(2),
              QStringLiteral("[Zeta] >0986-424-815< - Brake pad"));
    view->setCurrentIndex(view->model()->index(2, 0));
    QTest::keyClick(view, Qt::Key_Return);
    // Waits until the comparison is over and the grid has two shop rows plus the closing empty
    // one.
    ASSERT_TRUE(WaitFor(
        [this] {
            return mainWindow->busy() != BusyState::Work::Comparing &&
                   Control<QTableWidget>(*mainWindow, "StringGrid1")->rowCount() == 3;
        },
        30000))
        << Control<QTableWidget>(*mainWindow, "StringGrid1")->rowCount();
    // The header is the table's own; the grid ends in one empty row.
    const QList<QStringList> grid = gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")).mid(0, 2);
    ASSERT_EQ(grid.size(), 2);
    EXPECT_EQ(grid[0][1], QStringLiteral("TEST SHOP"));

    // The brand is given in capitals and the dead shop by its caption in lower case. The factor 2
    // matches the window's Edit4.
    const QStringList args = {
        QStringLiteral("compare"),  QStringLiteral("0986424815"), QStringLiteral("--brand"),
        QStringLiteral("ZETA"),     QStringLiteral("--shops"),    QStringLiteral("92,dead shop"),
        QStringLiteral("--factor"), QStringLiteral("2"),          QStringLiteral("--format")};
    const Result csv = run(args + QStringList{QStringLiteral("csv")});
    EXPECT_EQ(csv.status, 1) << "one shop failed: " << csv.err.constData();
    const QList<QStringList> rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), 3) << csv.out.constData();
    EXPECT_EQ(rows[0], QStringList({"price", "shop", "brand", "number", "name", "outcome"}));
    // The grid's "0" of the shop that sent no page is no price: empty, and the outcome says why.
    ASSERT_EQ(grid[1][0], QStringLiteral("0"));
    QList<QStringList> expected = grid;
    expected[0] << QStringLiteral("priced");
    // The expected CSV is the grid with an outcome column added, and the failed shop's "0" turned
    // into an empty price.
    expected[1][0].clear();
    expected[1] << QStringLiteral("failed");
    EXPECT_EQ(rows.mid(1), expected);

    const Result json = run(args + QStringList{QStringLiteral("json")});
    EXPECT_EQ(json.status, 1);
    const QJsonArray array = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(array.size(), 2) << json.out.constData();
    // JSON rows follow the grid order: the priced shop first, the failed one second.
    for (int i = 0; i < 2; ++i) {
        const QJsonObject o = array[i].toObject();
        EXPECT_EQ(o[QStringLiteral("shop")].toString(), grid[i][1]);
        EXPECT_EQ(o[QStringLiteral("brand")].toString(), grid[i][2]);
        EXPECT_EQ(o[QStringLiteral("number")].toString(), grid[i][3]);
        EXPECT_EQ(o[QStringLiteral("outcome")].toString(), expected[i][5]);
    }
    EXPECT_DOUBLE_EQ(array[0].toObject()[QStringLiteral("price")].toDouble(), grid[0][0].toDouble());
    // The failed shop has a null price, its error text in place of the grid's name column, and no
    // name key.
    EXPECT_TRUE(array[1].toObject()[QStringLiteral("price")].isNull()) << json.out.constData();
    EXPECT_EQ(array[0].toObject()[QStringLiteral("name")].toString(), grid[0][4]);
    EXPECT_EQ(array[1].toObject()[QStringLiteral("error")].toString(), grid[1][4]);
    EXPECT_FALSE(array[1].toObject().contains(QStringLiteral("name")));

    // Without --shops, the shops ticked in the window's comparison list; the factor is the window's.
    supplierWindow->storeTicks();
    mainWindow->close();
    const Result ticked =
        run({QStringLiteral("compare"), QStringLiteral("0986424815"), QStringLiteral("--brand"),
             QStringLiteral("zeta"), QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(ticked.status, 1) << ticked.err.constData();
    EXPECT_EQ(csvRows(ticked.out).mid(1), expected);

    // Each unattended comparison is remembered as the window's are: two shops, three runs.
    const Result remembered =
        run({QStringLiteral("history"), QStringLiteral("0986424815"), QStringLiteral("--brand"),
             QStringLiteral("zeta"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(remembered.status, 0) << remembered.err.constData();
    const QJsonArray history = QJsonDocument::fromJson(remembered.out).array();
    int fromDeadShop = 0;
    for (const QJsonValue& v : history)
        fromDeadShop += v.toObject()[QStringLiteral("outcome")].toString() == QStringLiteral("failed");
    // At least rather than exactly, since the window's own comparison is recorded as well.
    EXPECT_GE(history.size(), 6) << remembered.out.constData();
    EXPECT_GE(fromDeadShop, 3) << remembered.out.constData();
}

TEST_F(RunCommand, BadInputEndsWithItsExitStatusAndSaysWhatToFix)
{
    // The two-row table is good input, while broken.xlsx holds bytes that are no workbook.
    ASSERT_TRUE(out.write(QStringLiteral("t.csv"), partsTable(2)));
    ASSERT_TRUE(out.write(QStringLiteral("broken.xlsx"), "PK\x03\x04 not a workbook"));
    const QString closedCatalogue = catalogueAddress(ClosedPort());
    // Each case gives the arguments, the exit status, and text that standard error must contain,
    // plus an optional catalogue URL and shop mode. Status 0 means success, 1 that part of the
    // work failed, 2 bad input, 3 that the catalogue could not be reached, and 4 that nothing
    // succeeded.
    struct Case
    {
        QStringList args;
        int status;
        QString message;
        // An empty URL makes run use the working catalogue.
        QString catalogueUrl = QString();
        Refuse refuse = Refuse::None;
    };
    const QString folder = out.folder();
    // Misspelt brands, groups and suppliers get near matches. Idle exists but holds no part, so
    // compare calls it unknown. With the closed catalogue, history still succeeds but warns on
    // standard error.
    const QList<Case> cases = {
        {{"tables", "--brands", "Zetta", "--folder", folder},
         2,
         "unknown brand \"Zetta\"; near matches: Zeta"},
        {{"tables", "--brands", "Zeta", "--groups", "Brake pads", "--folder", folder},
         2,
         "unknown trade group \"Brake pads\"; near matches: Brake pad"},
        {{"tables", "--brands", "Zeta", "--language", "fr", "--folder", folder},
         2,
         "unknown language \"fr\""},
        {{"tables", "--brands", "Zeta", "--folder", out.path("missing")}, 2, "does not exist"},
        {{"tables", "--brands", "Zeta", "--folder", out.path("t.csv")}, 2, "is a file, not a folder"},
        {{"tables", "--brands", "Zeta"}, 2, "no folder for the tables: give --folder DIR"},
        {{"tables", "--bogus"}, 2, "Unknown option 'bogus'"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"tables", "--brands", "Zeta", "--folder", folder},
         3,
         "cannot reach the catalogue server",
         closedCatalogue},
        {{"compare", "0986424815", "--shops", "92"}, 3, "cannot reach the catalogue server", closedCatalogue},
        {{"prices", "--supplier", "92", out.path("missing.csv")}, 2, "there is no file"},
        {{"prices", "--supplier", "92", out.path("broken.xlsx"), out.path("t.csv")},
         2,
         "passed over without a copy:\n  " + out.path("broken.xlsx")},
        {{"prices", "--supplier", "TEST SHOPS", out.path("t.csv")},
         2,
         "unknown supplier \"TEST SHOPS\"; near matches: TEST SHOP"},
        {{"prices", "--supplier", "92", "--threads", "0", out.path("t.csv")},
         2,
         "--threads takes a whole number"},
        {{"prices", "--supplier", "92", "--factor", "x", out.path("t.csv")}, 2, "--factor takes a number"},
        {{"prices", "--supplier", "92", "--factor", "-1", out.path("t.csv")},
         2,
         "--factor takes a number above 0, not \"-1\""},
        {{"prices", "--supplier", "92", "--factor", "0", out.path("t.csv")},
         2,
         "--factor takes a number above 0, not \"0\""},
        {{"compare", "Z1", "--shops", "92", "--factor", "0,0"}, 2, "--factor takes a number above 0"},
        {{"compare", "0986424815", "--shops", "92"},
         2,
         "several brands hold \"0986424815\"; choose one with --brand:\n  A.B.C. Parts\n  Zeta"},
        {{"compare", "0986424815", "--brand", "Idle", "--shops", "92"}, 2, "unknown brand \"Idle\""},
        {{"compare", "NOSUCH1", "--shops", "92"}, 2, "the catalogue holds no part number \"NOSUCH1\""},
        {{"compare", "Z1", "--shops", "93"}, 4, ""},
        {{"compare", "Z1", "--shops", "92"}, 4, "", QString(), Refuse::All},
        {{"prices", "--supplier", "92", out.path("t.csv")},
         4,
         "no request to the shop succeeded (0 priced, 0 no offer, 2 refused, 0 failed)",
         QString(),
         Refuse::All},
        {{"prices", "--supplier", "92", out.path("t.csv")},
         1,
         "some rows got no answer from the shop (1 priced, 0 no offer, 1 refused, 0 failed)",
         QString(),
         Refuse::SecondRow},
        {{"prices", "--supplier", "92", out.path("t.csv")},
         4,
         "no row was priced (0 priced, 1 no offer, 1 refused, 0 failed)",
         QString(),
         Refuse::NoPrice},
        {{"history", "Z1", "--bogus"}, 2, "Unknown option 'bogus'"},
        {{"history", "Z1", "--since", "yesterday"},
         2,
         "--since takes a date such as 2026-12-01, not \"yesterday\""},
        {{"history", "Z1", "--format", "xml"}, 2, "--format takes table, csv or json, not \"xml\""},
        {{"history"}, 2, "history needs the part NUMBER"},
        {{"history", "0986424815"}, 2, "several brands hold \"0986424815\"; choose one with --brand"},
        // The history alone answers without the catalogue server.
        {{"history", "Z1"}, 0, "cannot reach the catalogue server", closedCatalogue},
    };
    // refuse is set before each run because the shop handler reads it on every request. An empty
    // message is contained in any output.
    for (const Case& c : cases) {
        refuse = c.refuse;
        const Result r = run(c.args, c.catalogueUrl);
        EXPECT_EQ(r.status, c.status) << qPrintable(c.args.join(' ')) << "\n" << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.message)) << qPrintable(c.args.join(' ')) << "\n"
                                                                  << r.err.constData();
    }
    // This comes from the case that lists broken.xlsx beside t.csv: the bad file is named and
    // skipped, and the good one is still priced.
    EXPECT_TRUE(out.exists(QStringLiteral("t.changed.xlsx"))) << "the good file is priced all the same";
    EXPECT_FALSE(out.exists(QStringLiteral("broken.changed.xlsx")));
}

TEST_F(RunCommand, ProgressIsABarOnATerminalAndPlainLinesInALog)
{
    // 120 ms per answer on one thread makes the twelve rows take about 1.4 s, long enough for
    // several reports at 0.3 s intervals.
    delayMs = 120;
    ASSERT_TRUE(out.write(QStringLiteral("t.csv"), partsTable(12)));
    const QStringList args = {QStringLiteral("prices"), QStringLiteral("--supplier"),
                              QStringLiteral("92"),     QStringLiteral("--threads"),
                              QStringLiteral("1"),      QStringLiteral("--progress-every"),
                              QStringLiteral("0.3"),    out.path(QStringLiteral("t.csv"))};
    const Result log = run(args);
    EXPECT_EQ(log.status, 0) << log.err.constData();
    EXPECT_EQ(log.out.trimmed(), copyAndReport(out.path(QStringLiteral("t.changed.xlsx"))))
        << "results alone on stdout";
    const QList<QByteArray> lines = log.err.split('\n');
    EXPECT_GE(
        std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("t.csv "); }),
        3)
        << log.err.constData();
    // The final report shows the whole count with the rate.
    EXPECT_TRUE(log.err.contains("t.csv 13/13 rows")) << log.err.constData();
    EXPECT_TRUE(log.err.contains(" rows/s")) << log.err.constData();
    // Standard error is not a terminal here, so there are no carriage returns or escape codes,
    // only whole lines.
    EXPECT_FALSE(log.err.contains('\r'));
    EXPECT_FALSE(log.err.contains('\x1b'));

    const Result quiet = run(args + QStringList{QStringLiteral("--quiet")});
    EXPECT_EQ(quiet.status, 0);
    // --quiet leaves standard error empty while the run still succeeds.
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.constData();

    // Standard error on a pseudo-terminal.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess process;
    prepare(process, args);
    // Only the child's standard error goes to the pseudo-terminal, so the program sees a terminal
    // there while standard output stays a pipe.
    process.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
    process.start();
    QByteArray terminal;
    // Non-blocking reads every 50 ms drain the master side while the child runs, so a full pty
    // buffer cannot stall the child's writes.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (!process.waitForFinished(50)) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            terminal.append(buffer, n);
    }
    // Closing our copy of the slave lets the drain loop below stop once the buffered bytes are
    // read.
    close(slave);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        terminal.append(buffer, n);
    close(master);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput().trimmed(),
              copyAndReport(out.path(QStringLiteral("t.changed.xlsx"))));
    // Each bar is drawn after a carriage return, over the previous one.
    EXPECT_TRUE(terminal.contains("\rt.csv [#")) << terminal.constData();
    EXPECT_TRUE(terminal.contains("\x1b[K")) << "each redraw clears the rest of the line";
    EXPECT_TRUE(terminal.contains(" rows/s, ")) << terminal.constData();
    EXPECT_TRUE(terminal.contains(" left")) << terminal.constData();
    // A full bar has 24 marks.
    EXPECT_TRUE(terminal.contains("[########################] 13/13 rows")) << terminal.constData();
}

// Four requests at once, each answered after 0.4 s: the progress says the rows answered, so the
// file's full count shows once, at its end, not while the last requests wait.
TEST_F(RunCommand, ProgressCountsTheRowsAnsweredAndEndsWithOneLine)
{
    // 400 ms per answer with four threads brings the twelve rows back in about three waves of
    // four, while reports are due every 0.1 s.
    delayMs = 400;
    ASSERT_TRUE(out.write(QStringLiteral("t.csv"), partsTable(12)));
    const Result log =
        run({QStringLiteral("prices"), QStringLiteral("--supplier"), QStringLiteral("92"),
             QStringLiteral("--threads"), QStringLiteral("4"), QStringLiteral("--progress-every"),
             QStringLiteral("0.1"), out.path(QStringLiteral("t.csv"))});
    EXPECT_EQ(log.status, 0) << log.err.constData();
    QList<QByteArray> lines = log.err.split('\n');
    // Keeps only the progress lines for the file.
    lines.removeIf([](const QByteArray& l) { return !l.startsWith("t.csv "); });
    ASSERT_GE(lines.size(), 4) << log.err.constData();
    // The full count appears on exactly one line, the last.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QByteArray& l) { return l.contains(" 13/13 rows"); }),
              1)
        << log.err.constData();
    EXPECT_TRUE(lines.last().startsWith("t.csv 13/13 rows")) << log.err.constData();
}

// The common options may come before the command, as they may after it.
TEST_F(RunCommand, CommonOptionsGoBeforeTheCommandToo)
{
    ASSERT_TRUE(out.write(QStringLiteral("t.csv"), partsTable(2)));
    const QString copy = out.path(QStringLiteral("t.changed.xlsx"));
    const QStringList prices = {QStringLiteral("prices"), QStringLiteral("--supplier"), QStringLiteral("92"),
                                out.path(QStringLiteral("t.csv"))};
    // runAsTyped keeps --settings before prices, which is the form under test.
    const Result before = runAsTyped(QStringList{QStringLiteral("--settings"), settingsFile()} + prices);
    EXPECT_EQ(before.status, 0) << before.err.constData();
    EXPECT_EQ(before.out.trimmed(), copyAndReport(copy));
    EXPECT_FALSE(before.err.isEmpty()) << "progress and notes when not quiet";

    const Result quiet =
        runAsTyped(QStringList{QStringLiteral("-q"), QStringLiteral("--settings=") + settingsFile(),
                               QStringLiteral("--progress-every"), QStringLiteral("1")} +
                   prices);
    EXPECT_EQ(quiet.status, 0) << quiet.err.constData();
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.constData();

    // More threads than a run makes is said, with what it runs.
    const Result many =
        run(QStringList{QStringLiteral("prices"), QStringLiteral("--threads"), QStringLiteral("500")} +
            prices.mid(1));
    EXPECT_EQ(many.status, 0) << many.err.constData();
    EXPECT_TRUE(
        many.err.contains("500 threads asked for; a run makes at most 96 requests at once, so it runs 96"))
        << many.err.constData();

    const Result help = runAsTyped({QStringLiteral("--settings"), settingsFile(), QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--settings FILE", "--quiet", "--progress-every S", "before the command"})
        EXPECT_TRUE(help.out.contains(option)) << option << "\n" << help.out.constData();

    // --settings with no value is bad input, status 2.
    const Result missing = runAsTyped({QStringLiteral("--settings")});
    EXPECT_EQ(missing.status, 2) << missing.err.constData();
}

// A change report that could not be written is a failure said at the end, not a success.
TEST_F(RunCommand, AChangeReportThatCannotBeWrittenEndsWithStatus1)
{
    ASSERT_TRUE(out.write(QStringLiteral("t.csv"), partsTable(2)));
    // A folder with the change report's name makes writing that report fail.
    ASSERT_TRUE(QDir(out.folder()).mkdir(QStringLiteral("t.changed.changes.csv")));
    const Result r = run({QStringLiteral("prices"), QStringLiteral("--supplier"), QStringLiteral("92"),
                          out.path(QStringLiteral("t.csv"))});
    EXPECT_EQ(r.status, 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains("A change report could not be written:")) << r.err.constData();
    // The priced copy is written all the same.
    EXPECT_TRUE(out.exists(QStringLiteral("t.changed.xlsx")));
}

// While the shop makes the run wait, the progress line says so rather than only a falling rate.
TEST_F(RunCommand, ProgressTellsTheShopsPause)
{
    // P2 is refused with Retry-After 1, so the run pauses one second and the progress line counts
    // the pause down. It ends with status 1 because P2 is never answered.
    refuse = Refuse::SecondRow;
    ASSERT_TRUE(out.write(QStringLiteral("t.csv"), partsTable(2)));
    const Result log =
        run({QStringLiteral("prices"), QStringLiteral("--supplier"), QStringLiteral("92"),
             QStringLiteral("--threads"), QStringLiteral("1"), QStringLiteral("--progress-every"),
             QStringLiteral("0.3"), out.path(QStringLiteral("t.csv"))});
    EXPECT_EQ(log.status, 1) << log.err.constData();
    EXPECT_TRUE(log.err.contains("; TEST SHOP refused; asking again in 0:01")) << log.err.constData();
}

TEST_F(RunCommand, SigtermKeepsTheInterruptedCopyWithThePricesSoFar)
{
    // 250 ms per answer on one thread keeps the forty rows busy for about ten seconds, so the
    // signal lands mid-run.
    delayMs = 250;
    ASSERT_TRUE(out.write(QStringLiteral("t.csv"), partsTable(40)));
    QProcess process;
    prepare(process, {QStringLiteral("prices"), QStringLiteral("--supplier"), QStringLiteral("92"),
                      QStringLiteral("--threads"), QStringLiteral("1"), out.path(QStringLiteral("t.csv"))});
    process.start();
    // With one thread, a fourth request means the first three were answered, so P1's price is in.
    ASSERT_TRUE(shop.waitForRequests(4, 20000));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit)
        << "the first signal stops the run, it does not kill";
    // 128 + SIGTERM is 143: the run catches the signal and exits normally with that code.
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << process.readAllStandardError().constData();
    EXPECT_EQ(process.readAllStandardOutput().trimmed(),
              copyAndReport(out.path(QStringLiteral("t.interrupted.xlsx"))));
    // An interrupted run names its copy t.interrupted.xlsx, never t.changed.xlsx.
    EXPECT_FALSE(out.exists(QStringLiteral("t.changed.xlsx")));
    const QByteArray cells = workbookCells(out.path(QStringLiteral("t.interrupted.xlsx")));
    EXPECT_TRUE(cells.contains("12.25")) << "the first row's price is kept: " << cells.constData();
    // The last row keeps the source's price 0, the final cell of its list.
    EXPECT_TRUE(cells.contains("'P40', 'Brake pad', 0]"))
        << "the last row was not asked: " << cells.constData();
    // Fewer than 30 of the 40 rows were asked, so the run stopped early.
    EXPECT_LT(shop.requests().size(), 30);
    EXPECT_EQ(out.read(QStringLiteral("t.csv")), partsTable(40));
}

TEST_F(RunCommand, JobFileGivesTheArgumentsAndExpandsFilePatterns)
{
    for (const char* name : {"a.csv", "b.csv"})
        ASSERT_TRUE(out.write(QString::fromLatin1(name), partsTable(2)));
    ASSERT_TRUE(out.write(QStringLiteral("notes.txt"), "not a table"));
    const QString job = program.path(QStringLiteral("shop.job"));
    // The job file holds one argument per line. The # line and the empty line are ignored, and a
    // CR before the LF is dropped. *.csv is expanded by the program to a.csv and b.csv, leaving
    // notes.txt out.
    const QByteArray text = "# nightly prices\nprices\n\n--settings\n" + settingsFile().toUtf8() +
                            "\n--supplier\nTEST SHOP\r\n--factor\n2\n" +
                            out.path(QStringLiteral("*.csv")).toUtf8() + "\n";
    ASSERT_TRUE(program.write(QStringLiteral("shop.job"), text));
    // A missing job file, or an argument after the job file, ends with status 2.
    for (const auto& [arguments, status] :
         {std::pair{QStringList{QStringLiteral("--job"), job}, 0},
          std::pair{QStringList{QStringLiteral("--job"), program.path(QStringLiteral("missing.job"))}, 2},
          std::pair{QStringList{QStringLiteral("--job"), job, QStringLiteral("extra")}, 2}}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVINEL_CATALOGUE"), catalogueAddress());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CORVINEL_RUN_EXE), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), status) << process.readAllStandardError().constData();
        if (status == 0) {
            // a.csv and then b.csv, each as copy and report.
            EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput())
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                      QString::fromUtf8(copyAndReport(out.path(QStringLiteral("a.changed.xlsx"))) + '\n' +
                                        copyAndReport(out.path(QStringLiteral("b.changed.xlsx"))))
                          .split(QLatin1Char('\n')));
        }
    }
    // b's first row is 12.25 × 2.
    EXPECT_TRUE(workbookCells(out.path(QStringLiteral("b.changed.xlsx"))).contains("24.5"))
        << "(10 + 2),25 x 2";
}

TEST_F(RunCommand, NightlyJobRunThreeTimesPricesOnlyTheTables)
{
    ASSERT_TRUE(out.write(QStringLiteral("a.csv"), partsTable(2)));
    // A user's table named like a report, with no copy of ours beside it, is a table to price.
    ASSERT_TRUE(out.write(QStringLiteral("u.changed.report.csv"), partsTable(2)));
    // Reports under the earlier name, beside the copy they belong to, are ours.
    ASSERT_TRUE(out.write(QStringLiteral("old.changed.xlsx"), "copy"));
    ASSERT_TRUE(out.write(QStringLiteral("old.changed.xlsx.report.csv"), "row;manufacturer;reference"));
    ASSERT_TRUE(program.write(QStringLiteral("nightly.job"),
                              "prices\n--settings\n" + settingsFile().toUtf8() + "\n--supplier\n92\n" +
                                  out.path(QStringLiteral("*.csv")).toUtf8() + "\n"));
    // This is the listing after every night. It must stay the same, so the copies and reports of
    // one night are not priced again on the next, even though *.csv matches them.
    const QStringList expected{QStringLiteral("a.changed.changes.csv"),
                               QStringLiteral("a.changed.report.csv"),
                               QStringLiteral("a.changed.xlsx"),
                               QStringLiteral("a.csv"),
                               QStringLiteral("old.changed.xlsx"),
                               QStringLiteral("old.changed.xlsx.report.csv"),
                               QStringLiteral("u.changed.report.changed.changes.csv"),
                               QStringLiteral("u.changed.report.changed.report.csv"),
                               QStringLiteral("u.changed.report.changed.xlsx"),
                               QStringLiteral("u.changed.report.csv")};
    for (int night = 1; night <= 3; ++night) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVINEL_CATALOGUE"), catalogueAddress());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CORVINEL_RUN_EXE),
                      {QStringLiteral("--job"), program.path(QStringLiteral("nightly.job"))});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << night << process.readAllStandardError().constData();
        EXPECT_EQ(process.readAllStandardOutput().trimmed(),
                  copyAndReport(out.path(QStringLiteral("a.changed.xlsx"))) + '\n' +
                      copyAndReport(out.path(QStringLiteral("u.changed.report.changed.xlsx"))))
            << night;
        // QDir::Name sorts the listing the way expected is sorted.
        EXPECT_EQ(QDir(out.folder()).entryList(QDir::Files, QDir::Name), expected) << night;
    }
}

TEST_F(RunCommand, SigtermKeepsTheTablesWrittenSoFar)
{
    const QStringList brands = {QStringLiteral("--brands"), QStringLiteral("Bulk A,Bulk B,Bulk C,Bulk D")};
    fixtures::TempDir whole, stopped;
    // An uninterrupted run gives the reference tables.
    const Result full =
        run(QStringList{QStringLiteral("tables"), QStringLiteral("--folder"), whole.folder()} + brands);
    ASSERT_EQ(full.status, 0) << full.err.constData();
    const QStringList names = {QStringLiteral("BULKA.csv"), QStringLiteral("BULKB.csv"),
                               QStringLiteral("BULKC.csv"), QStringLiteral("BULKD.csv")};
    ASSERT_EQ(QDir(whole.folder()).entryList(QDir::Files), names);

    // Held still once the first table is there, so the signal arrives while a later one is written.
    QProcess process;
    prepare(process,
            QStringList{QStringLiteral("tables"), QStringLiteral("--folder"), stopped.folder()} + brands);
    process.start();
    ASSERT_TRUE(
        WaitFor([&] { return stopped.exists(names[0]) || process.state() == QProcess::NotRunning; }, 30000));
    // SIGSTOP freezes the child, so the listing taken next is exactly what existed. SIGTERM is
    // then pending, and SIGCONT lets the child handle it.
    kill(pid_t(process.processId()), SIGSTOP);
    const QStringList before = QDir(stopped.folder()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    kill(pid_t(process.processId()), SIGTERM);
    kill(pid_t(process.processId()), SIGCONT);
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_LT(before.size(), names.size()) << "the run ended before the signal; make the brands larger";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << process.readAllStandardError().constData();
    const QStringList after = QDir(stopped.folder()).entryList(QDir::Files);
    ASSERT_FALSE(after.isEmpty());
    ASSERT_LT(after.size(), names.size()) << "the brands after the stop are not exported";
    // The tables present are the first ones, in order: two files must be BULKA.csv and BULKB.csv.
    EXPECT_EQ(after, names.mid(0, after.size()));
    for (const QString& name : before)
        EXPECT_EQ(stopped.read(name), whole.read(name)) << "finished before the stop: " << qPrintable(name);
    // The table in progress keeps its header and the lines written so far.
    const QByteArray last = stopped.read(after.last());
    EXPECT_TRUE(whole.read(after.last()).startsWith(last));
    // The cut falls at the end of a line, not inside a row.
    EXPECT_TRUE(last.endsWith("\r\n"));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput())
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                  .size(),
              after.size())
        << "every table written is named";
}

TEST_F(RunCommand, TablesWithTheConnectionLostInABrandEndWith3NamingTheBrand)
{
    const QStringList arguments = {QStringLiteral("tables"), QStringLiteral("--brands"),
                                   QStringLiteral("Bulk A,Bulk B"), QStringLiteral("--folder"), out.folder()};
    // A whole run through the proxy tells how many bytes the catalogue sends; the second run loses
    // its connection well inside the last brand's rows.
    qint64 wholeRun = 0;
    {
        // The proxy counts the bytes the catalogue server sends, and the first run fills wholeRun
        // with that count.
        fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port);
        const Result whole = run(arguments, catalogueAddress(proxy.port()));
        ASSERT_EQ(whole.status, 0) << whole.err.constData();
        wholeRun = proxy.serverBytes();
    }
    const QString earlier = out.path(QStringLiteral("BULKB.csv"));
    // BULKB.csv is replaced by an earlier table, to see that the cut run leaves it unchanged.
    ASSERT_TRUE(QFile::remove(earlier));
    ASSERT_TRUE(out.write(QStringLiteral("BULKB.csv"), "earlier run"));
    fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port);
    // Cutting 300 KiB before the end drops the connection during the rows of Bulk B, the second
    // and last brand.
    proxy.switchAfterServerBytes(wholeRun - 300 * 1024, fixtures::TcpProxy::Mode::Drop);
    const Result cut = run(arguments, catalogueAddress(proxy.port()));
    EXPECT_EQ(cut.status, 3) << cut.err.constData();
    const QString err = QString::fromUtf8(cut.err);
    EXPECT_TRUE(err.contains(QStringLiteral("\"Bulk B\""))) << cut.err.constData();
    EXPECT_TRUE(err.contains(QDir::toNativeSeparators(earlier))) << "the earlier table is named as left";
    // A run ending on status 3 gives no summary of tables written.
    EXPECT_FALSE(err.contains(QStringLiteral("tables written"))) << cut.err.constData();
    // Only the finished table is named on standard output.
    EXPECT_EQ(QString::fromUtf8(cut.out).trimmed(), out.path(QStringLiteral("BULKA.csv")));
    EXPECT_EQ(out.read(QStringLiteral("BULKB.csv")), QByteArray("earlier run"));
}

TEST_F(RunCommand, HistoryListsThePartsObservationsOldestFirst)
{
    // The history file lives in the program folder the child runs share.
    const QString file = HistoryFilePath(program.folder());
    // No history yet: an empty answer, and the query leaves no file behind.
    const Result none = run(
        {QStringLiteral("history"), QStringLiteral("Z1"), QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(none.status, 0) << none.err.constData();
    // Only the header row.
    EXPECT_EQ(csvRows(none.out).size(), 1) << none.out.constData();
    EXPECT_FALSE(QFileInfo::exists(file));

    // Turns ISO text into milliseconds since the epoch, the unit Observation stores.
    const auto at = [](const char* text) {
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch();
    };
    // Builds an Observation field by field. price is nullopt for a refusal.
    const auto observation = [](qint64 ms, int row, const QString& caption, const QString& brand,
                                const QString& part, std::optional<double> price, double factor,
                                FetchOutcome outcome) {
        Observation o;
        o.observedMs = ms;
        o.shopRow = row;
        o.shop = caption;
        o.brand = brand;
        o.part = part;
        o.price = price;
        o.factor = factor;
        o.outcome = outcome;
        return o;
    };
    const QString abc = QStringLiteral("A.B.C. Parts");
    const QString number = QStringLiteral("0986 424 815");
    const QString north = QStringLiteral("SHOP \"NORTH\", 2");
    {
        // Recorded out of time order, with the same number at another brand and in another form.
        const std::unique_ptr<PriceHistoryStore> store = PriceHistoryStore::openFile(file);
        store->record(
            {observation(at("2026-12-03T08:00:00Z"), 92, QStringLiteral("TEST SHOP"), abc, number, 12.5, 1.2,
                         FetchOutcome::Priced),
             observation(at("2026-11-30T23:59:59.999Z"), 92, QStringLiteral("TEST SHOP"), abc, number, 10.25,
                         1, FetchOutcome::Priced),
             observation(at("2026-12-02T00:00:00Z"), 93, north, abc, number, std::nullopt, 1.2,
                         FetchOutcome::Refused),
             observation(at("2026-12-02T10:00:00Z"), 92, QStringLiteral("TEST SHOP"), QStringLiteral("Zeta"),
                         QStringLiteral("0986-424-815"), 99, 1, FetchOutcome::Priced),
             observation(at("2026-12-02T11:00:00Z"), 92, QStringLiteral("TEST SHOP"), abc,
                         QStringLiteral("0986424815"), 98, 1, FetchOutcome::Priced)});
    }

    const Result csv =
        run({QStringLiteral("history"), QStringLiteral("0986424815"), QStringLiteral("--brand"),
             QStringLiteral("a.b.c. parts"), QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(csv.status, 0) << csv.err.constData();
    // Only the three observations in the catalogue's written form of A.B.C. Parts' number, oldest
    // first. The Zeta row is another brand, and the row written without spaces is left out while
    // the catalogue can be reached. A factor of 1 prints as "1", and a refusal has an empty price.
    const QList<QStringList> expected = {
        {"observed_at", "shop", "brand", "part", "price", "factor", "outcome"},
        {"2026-11-30T23:59:59.999Z", "TEST SHOP", abc, number, "10.25", "1", "priced"},
        {"2026-12-02T00:00:00.000Z", north, abc, number, "", "1.2", "refused"},
        {"2026-12-03T08:00:00.000Z", "TEST SHOP", abc, number, "12.5", "1.2", "priced"},
    };
    EXPECT_EQ(csvRows(csv.out), expected) << csv.out.constData();

    // --since starts at that day's first moment, UTC.
    const Result json =
        run({QStringLiteral("history"), QStringLiteral("0986424815"), QStringLiteral("--brand"), abc,
             QStringLiteral("--since"), QStringLiteral("2026-12-02"), QStringLiteral("--format"),
             QStringLiteral("json")});
    EXPECT_EQ(json.status, 0) << json.err.constData();
    QJsonParseError error{};
    const QJsonArray rows = QJsonDocument::fromJson(json.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.constData();
    // The observation one millisecond before that day is left out, and the one at its first moment
    // is kept.
    ASSERT_EQ(rows.size(), 2) << json.out.constData();
    const QJsonObject refused = rows[0].toObject();
    EXPECT_EQ(refused[QStringLiteral("observed_at")].toString(), QStringLiteral("2026-12-02T00:00:00.000Z"));
    EXPECT_EQ(refused[QStringLiteral("shop")].toString(), north);
    EXPECT_TRUE(refused[QStringLiteral("price")].isNull()) << "no price, not a price of 0";
    EXPECT_EQ(refused[QStringLiteral("factor")].toDouble(), 1.2);
    EXPECT_EQ(refused[QStringLiteral("outcome")].toString(), QStringLiteral("refused"));
    const QJsonObject priced = rows[1].toObject();
    EXPECT_EQ(priced[QStringLiteral("brand")].toString(), abc);
    EXPECT_EQ(priced[QStringLiteral("part")].toString(), number);
    EXPECT_EQ(priced[QStringLiteral("price")].toDouble(), 12.5);
    EXPECT_EQ(priced[QStringLiteral("outcome")].toString(), QStringLiteral("priced"));

    // A part the history has not seen: an empty result, still a success.
    const Result empty = run({QStringLiteral("history"), QStringLiteral("Z1"), QStringLiteral("--format"),
                              QStringLiteral("json")});
    EXPECT_EQ(empty.status, 0) << empty.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(empty.out).array().size(), 0) << empty.out.constData();
    // An empty array rather than empty output.
    EXPECT_TRUE(QJsonDocument::fromJson(empty.out).isArray()) << empty.out.constData();

    // The table form, for a person reading it.
    const Result table =
        run({QStringLiteral("history"), QStringLiteral("0986424815"), QStringLiteral("--brand"), abc});
    EXPECT_EQ(table.status, 0) << table.err.constData();
    const QStringList lines = QString::fromUtf8(table.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header plus the three observations.
    ASSERT_EQ(lines.size(), 4) << table.out.constData();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("observed_at"))) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[3].contains(QStringLiteral("12.5"))) << qPrintable(lines[3]);

    // Without the catalogue server the history itself names the number: every written form of it,
    // of the brand asked for; two brands and none asked for is bad input.
    const QString closedCatalogue = catalogueAddress(ClosedPort());
    const Result offline =
        run({QStringLiteral("history"), QStringLiteral("0986-424815"), QStringLiteral("--brand"),
             QStringLiteral("a.b.c. parts"), QStringLiteral("--format"), QStringLiteral("csv")},
            closedCatalogue);
    EXPECT_EQ(offline.status, 0) << offline.err.constData();
    // Offline, every written form of the number at that brand counts, so the row without spaces
    // joins at its place in time.
    QList<QStringList> withOtherForm = expected;
    withOtherForm.insert(3,
                         {"2026-12-02T11:00:00.000Z", "TEST SHOP", abc, "0986424815", "98", "1", "priced"});
    EXPECT_EQ(csvRows(offline.out), withOtherForm) << offline.out.constData();
    // Offline and without --brand, the brands the history holds for that number are listed.
    const Result twoBrands = run({QStringLiteral("history"), QStringLiteral("0986424815")}, closedCatalogue);
    EXPECT_EQ(twoBrands.status, 2);
    EXPECT_TRUE(twoBrands.err.contains("several brands hold \"0986424815\"; choose one with --brand:\n  "
                                       "A.B.C. Parts\n  Zeta"))
        << twoBrands.err.constData();
    const Result otherBrand = run({QStringLiteral("history"), QStringLiteral("0986424815"),
                                   QStringLiteral("--brand"), QStringLiteral("Zetta")},
                                  closedCatalogue);
    EXPECT_EQ(otherBrand.status, 2);
    // Offline, the near match comes from the brands in the history.
    EXPECT_TRUE(otherBrand.err.contains("unknown brand \"Zetta\"; near matches: Zeta"))
        << otherBrand.err.constData();

    // A file that is no history is named and left as it is.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    ASSERT_TRUE(program.write(QStringLiteral("PriceHistory.sqlite"), "not a history"));
    const Result broken = run({QStringLiteral("history"), QStringLiteral("Z1")});
    EXPECT_EQ(broken.status, 2) << broken.err.constData();
    EXPECT_TRUE(QString::fromUtf8(broken.err).contains(file)) << broken.err.constData();
    // The file that is no history is left as it was.
    EXPECT_EQ(program.read(QStringLiteral("PriceHistory.sqlite")), QByteArray("not a history"));
}
