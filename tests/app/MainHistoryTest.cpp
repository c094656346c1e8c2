// The history window reached from the main window: Ctrl+H and the context menus of the grid and
// the part number field, for the part of the comparison.
#include "FindControl.h"
#include "MainTestSupport.h"

#include "app/ComparePanel.h"
#include "app/MainHistory.h"

#include "history/HistorySettings.h"
#include "history/PriceHistory.h"
#include "history/PriceHistoryWindow.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/tables/TablesTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;
using apptest::Control;

namespace {

Observation Priced(const QString& brand, const QString& part, int row, double price)
{
    Observation o;
    o.observedMs = HistoryNowMs() - 3600 * 1000;
    o.shopRow = row;
    o.shop = QStringLiteral("SHOP %1").arg(row);
    o.brand = brand;
    o.part = part;
    o.price = price;
    o.outcome = FetchOutcome::Priced;
    return o;
}

TEST(MainHistory, OpensForTheGridsPartOrTheBrandListsChoice)
{
    fixtures::TempDir dir;
    ScriptedDialogs dialogs;
    auto form = OfflineWindow(OptionsFor(dir));
    form->history().store()->record(
        {Priced("FERROVAN", "0 992 383 908", 92, 10.0), Priced("ARVELTA", "0 992 383 908", 93, 20.0)}, true);

    // Nothing compared, nothing chosen: the comparison's own message.
    Control<QAction>(*form, "ActionPriceHistory")->trigger();
    EXPECT_EQ(dialogs.shown, QStringList{NoPartMessage});
    EXPECT_EQ(form->history().window(), nullptr);

    QComboBox* brandList = Control<QComboBox>(*form, "ComboBox4");
    brandList->clear();
    brandList->addItems({"select BRAND", "[ARVELTA] >0 992 383 908< - Oil Filter"});
    brandList->setCurrentIndex(1);
    Control<QAction>(*form, "ActionPriceHistory")->trigger();
    ASSERT_NE(form->history().window(), nullptr);
    EXPECT_TRUE(form->history().window()->isVisible());
    EXPECT_EQ(form->history().window()->Title->text(), "[ARVELTA] 0 992 383 908");
    ASSERT_EQ(form->history().window()->shownObservations().size(), 1);
    EXPECT_EQ(form->history().window()->shownObservations()[0].price, 20.0);

    // From the grid, its current row's part.
    ComparePanel& panel = form->comparePanel();
    panel.setGridRowCount(3);
    panel.setGridCell(1, BrandColumn, "FERROVAN");
    panel.setGridCell(1, CodeColumn, "0 992 383 908");
    QTableWidget* grid = Control<QTableWidget>(*form, "StringGrid1");
    grid->setCurrentCell(0, PriceColumn);
    std::unique_ptr<QMenu> menu(panel.contextMenuFor(grid));
    menu->actions().back()->trigger();
    EXPECT_EQ(form->history().window()->Title->text(), "[FERROVAN] 0 992 383 908");
    EXPECT_EQ(dialogs.shown.size(), 1);
}

// A history file that is none: the main window says so once, in its status line and a warning,
// the file stays as it was, and the window works on without a history.
TEST(MainHistory, AFileThatIsNoHistoryIsToldInTheWindowOnce)
{
    fixtures::TempDir dir;
    const QByteArray bytes = "not a database, just a note the user keeps here\n";
    ASSERT_TRUE(dir.write(QStringLiteral("PriceHistory.sqlite"), bytes));
    ScriptedDialogs dialogs;
    auto form = OfflineWindow(OptionsFor(dir));
    form->history().store()->record({Priced("ARVELTA", "0 992 383 908", 93, 20.0)}, true);
    ASSERT_TRUE(tablestest::WaitFor([&] { return !dialogs.shown.isEmpty(); }));
    QTest::qWait(50);
    ASSERT_EQ(dialogs.shown.size(), 1) << fixtures::Std(dialogs.shown.join('|'));
    EXPECT_TRUE(dialogs.shown[0].contains("not a database")) << fixtures::Std(dialogs.shown[0]);
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Warning);
    EXPECT_EQ(form->statusText(), dialogs.shown[0]);
    EXPECT_EQ(dir.read(QStringLiteral("PriceHistory.sqlite")), bytes);
}

TEST(MainHistory, TheGridAndThePartNumberFieldOfferItInTheirContextMenus)
{
    fixtures::TempDir dir;
    auto form = OfflineWindow(OptionsFor(dir));
    EXPECT_EQ(Control<QAction>(*form, "ActionPriceHistory")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    for (QWidget* c : {static_cast<QWidget*>(Control<QTableWidget>(*form, "StringGrid1")),
                       static_cast<QWidget*>(Control<QLineEdit>(*form, "Edit8"))}) {
        SCOPED_TRACE(c->objectName().toStdString());
        std::unique_ptr<QMenu> menu(form->comparePanel().contextMenuFor(c));
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().back()->text(), "Price history ...");
        EXPECT_EQ(c->contextMenuPolicy(), Qt::CustomContextMenu);
    }
}

// POSIX locks this process holds on the history file and its shared-memory file (/proc/locks).
// SQLite keeps some for as long as its connection is open.
int LocksHeldOnHistory(const QString& file)
{
    QList<QByteArray> inodes;
    for (const QString& path : {file, file + "-shm"}) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            inodes << ":" + QByteArray::number(quint64(st.st_ino));
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pid = QByteArray::number(::getpid());
    int held = 0;
    // "1: POSIX  ADVISORY  READ 1234 fd:01:5678 128 128"; waiting locks carry "->" and are not held.
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 5 && f[1] != "->" && f[4] == pid &&
            std::any_of(inodes.begin(), inodes.end(), [&](const QByteArray& i) { return f[5].endsWith(i); }))
            ++held;
    }
    return held;
}

// Runs the export dialog of the history window as a user who goes to the program folder and looks
// at its files in detail; returns the folder the dialog first showed.
QString BrowseProgramFolderInExportDialog(PriceHistoryWindow& window, const QString& programFolder)
{
    QString startFolder;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        startFolder = dialog->directory().absolutePath() + "/";
        auto* model = dialog->findChild<QFileSystemModel*>();
        bool loaded = false;
        QObject::connect(model, &QFileSystemModel::directoryLoaded,
                         [&](const QString& path) { loaded = loaded || QDir(path) == QDir(programFolder); });
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(programFolder);
        tablestest::WaitFor([&] { return loaded; });
        // The icons and types of the files listed are settled after the listing itself.
        QTest::qWait(500);
        dialog->reject();
    });
    poll.start();
    window.ExportButton->click();
    return startFolder;
}

int RowsOfHistory(const QString& file, const QString& sql)
{
    const QJsonArray rows = historytest::SqliteRows(file, sql);
    return rows.isEmpty() ? -1 : rows[0].toArray()[0].toInt();
}

} // namespace

// The program without a working folder: its history export dialog, its file list and a second
// program recording at the same time. Nothing in the window may open the history's files behind
// SQLite, or SQLite's locks go with it, the other program deletes the journal still in use, and
// the history loses rows and its index.
TEST(MainHistoryFile, ListingTheProgramFolderLeavesTheHistoryWholeWhileAnotherProgramRecords)
{
    fixtures::TempDir dir;
    ScriptedDialogs dialogs;
    auto form = OfflineWindow(OptionsFor(dir));
    const QString file = HistoryFilePath(dir.folder());
    PriceHistory* store = form->history().store();
    store->record({Priced("ARVELTA", "0 992 383 908", 92, 10.0)}, true);
    store->flush();
    const int held = LocksHeldOnHistory(file);
    ASSERT_GT(held, 0);

    QComboBox* brandList = Control<QComboBox>(*form, "ComboBox4");
    brandList->clear();
    brandList->addItems({"select BRAND", "[ARVELTA] >0 992 383 908< - Horn"});
    brandList->setCurrentIndex(1);
    Control<QAction>(*form, "ActionPriceHistory")->trigger();
    ASSERT_NE(form->history().window(), nullptr);
    const QString start = BrowseProgramFolderInExportDialog(*form->history().window(), dir.folder());
    EXPECT_NE(QDir(start), QDir(dir.folder())) << "the export starts beside the history";
    EXPECT_EQ(LocksHeldOnHistory(file), held) << "the export dialog";

    // The file list over the program folder, as a user who typed it as the working folder.
    Control<QLineEdit>(*form, "Edit1")->setText(dir.folder());
    Control<QToolButton>(*form, "SpeedButton14")->click();
    const QListWidget* files = Control<QListWidget>(*form, "CheckListBox1");
    EXPECT_TRUE(files->findItems("PriceHistory", Qt::MatchStartsWith).isEmpty());
    EXPECT_EQ(LocksHeldOnHistory(file), held) << "the file list";

    QProcess other;
    other.start(QStringLiteral(CORVINEL_RECORD_CHILD), {file, "OTHER", "5", "8"});
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardOutput().toStdString();
    store->record({Priced("ARVELTA", "0 992 383 908", 93, 11.0)}, true);
    store->flush();
    form.reset();

    EXPECT_EQ(historytest::SqliteRows(file, "PRAGMA integrity_check"), QJsonArray{QJsonArray{"ok"}});
    EXPECT_EQ(RowsOfHistory(file, "SELECT count(*) FROM observations"), 1 + 5 * 8 + 1);
}
