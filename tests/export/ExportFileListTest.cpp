/*
 * Tests ExportFileList, the checkable list of file names the export works on. refresh reads a
 * folder's regular files into a case-insensitively sorted list, or shows the wrong-folder message
 * through the dialog fixture and empties the list. folderChanged refills the list silently. Check
 * marks and texts are kept per item and reported in list order, and openSelected hands an existing
 * file to the shell recorder. Each test gets a fresh temporary folder, dialog record, shell record
 * and list from the fixture.
 */
#include "tests/fixtures/QtPrinters.h"

#include "export/ExportFileList.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/ShellRecorder.h"
#include "tests/fixtures/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using fixtures::Std;

namespace exporttest {
namespace {

// Every failed refresh below expects exactly this one message.
const QString kWrongFolder = QStringLiteral("The path to the output folder is empty or wrong !");

// A listening Unix socket at 'path', closed (the entry stays) when the object goes.
class UnixSocket
{
public:
    // Binds a stream socket to the path so the folder holds a socket entry. The zeroed address and
    // the sizeof - 1 copy keep sun_path terminated even when a long path is cut.
    explicit UnixSocket(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::strncpy(address.sun_path, bytes.constData(), sizeof(address.sun_path) - 1);
        // bound is false if either socket() or bind() failed, and the test asserts on it before
        // listing.
        bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Closes the descriptor but does not unlink the path, so the socket entry is still in the
    // folder when refresh runs.
    ~UnixSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound = false;

private:
    // Holds -1 when socket() failed, and the destructor closes only a valid descriptor.
    int m_fd;
};

// Check marks in list order, so a test can compare the whole list's state at once.
QList<bool> checks(const ExportFileList& list)
{
    QList<bool> out;
    for (int i = 0; i < list.count(); ++i)
        out << list.isChecked(i);
    return out;
}

} // namespace

class FileList : public ::testing::Test
{
protected:
    // The remaining members start empty for each test, so dialogs.shown and shell.opened only hold
    // what the test itself caused.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    fixtures::TempDir dir;
    fixtures::ScriptedDialogs dialogs;
    fixtures::ShellRecorder shell;
    ExportFileList list;
};

TEST_F(FileList, ListsFilesAndHiddenFilesSortedWithoutRegardToCaseButNoFolders)
{
    // ".hidden" is listed even though its name begins with a dot. "link to b", a link to a file,
    // is listed, while "link to sub" is not.
    for (const char* name : {"prices.xlsx", "b.csv", "Apple.csv", "prices.changed.xlsx", ".hidden", "noext"})
        ASSERT_TRUE(dir.write(QString::fromLatin1(name), "x"));
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("Sub folder"))));
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral(".config"))));
    ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("b.csv")), dir.path(QStringLiteral("link to b"))));
    ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("Sub folder")), dir.path(QStringLiteral("link to sub"))));
    // Not listed: folders and links to them (no workbooks), a FIFO, a socket, a dangling link and the
    // dot names.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path(QStringLiteral("pipe"))).constData(), 0600), 0);
    const UnixSocket socket(dir.path(QStringLiteral("sock")));
    ASSERT_TRUE(socket.bound);
    ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("gone")), dir.path(QStringLiteral("dangling"))));
    ASSERT_TRUE(dir.write(QStringLiteral("..."), "x"));
    ASSERT_TRUE(dir.write(QStringLiteral("... "), "x"));

    // "stale" is added checked before the refresh. Its absence afterwards, with all seven marks
    // false, shows that refresh replaces the items and their ticks.
    list.add(QStringLiteral("stale"), true);
    EXPECT_TRUE(list.refresh(dir.folder()));
    // The case-insensitive order puts "Apple.csv" before "b.csv". "prices.changed.xlsx" precedes
    // "prices.xlsx" because 'c' sorts before 'x'.
    EXPECT_EQ(list.texts(), QStringList({".hidden", "Apple.csv", "b.csv", "link to b", "noext",
                                         "prices.changed.xlsx", "prices.xlsx"}));
    EXPECT_EQ(checks(list), QList<bool>(7, false));
    EXPECT_TRUE(list.isSorted());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The price history's files never show: ticked and priced, they would be opened behind SQLite.
// Names that merely resemble them stay.
TEST_F(FileList, LeavesThePriceHistorysFilesOut)
{
    // Only the exact name and its -wal, -shm and -journal companions are left out. A lower-case
    // spelling, a prefixed name and a ".csv" suffix all stay.
    for (const char* name : {"PriceHistory.sqlite", "PriceHistory.sqlite-wal", "PriceHistory.sqlite-shm",
                             "PriceHistory.sqlite-journal", "PriceHistory.sqlite.csv", "pricehistory.sqlite",
                             "Old PriceHistory.sqlite", "prices.csv"})
        ASSERT_TRUE(dir.write(QString::fromLatin1(name), "x"));
    EXPECT_TRUE(list.refresh(dir.folder()));
    EXPECT_EQ(list.texts(), QStringList({"Old PriceHistory.sqlite", "pricehistory.sqlite",
                                         "PriceHistory.sqlite.csv", "prices.csv"}));
}

// Our reports and matrices are no workbooks to price, but only under the exact name the program
// gives them beside the file they belong to; the copies themselves stay.
TEST_F(FileList, LeavesOurReportsAndLibreOfficeLocksOutButNotFilesThatMerelyLookAlike)
{
    struct Case
    {
        const char* name;
        bool listed;
    };
    // Worked pair: "p.changed.report.csv" is hidden because "p.changed.xlsx" lies beside it, while
    // "q.changed.report.csv" stays since no "q.changed.xlsx" exists. Lock names of the form
    // ".~lock.<name>#" are hidden even for a workbook that is gone, but a bare ".~lock." is
    // listed.
    const Case cases[] = {
        {"p.xlsx", true},
        {"p.changed.xlsx", true},
        {"p.interrupted.xlsx", true},
        {"p.changed.report.csv", false},
        {"p.interrupted.report.csv", false},
        {"p.changed.changes.csv", false},
        {"p.changed.xlsx.report.csv", false}, // the earlier name
        {"p.interrupted.xlsx.report.csv", false},
        {"p.shops.xlsx", false},
        {"p.shops.interrupted.xlsx", false},
        {".~lock.p.xlsx#", false},
        {".~lock.gone.xlsx#", false},
        // No copy or workbook of that name beside them: a user's files.
        {"q.changed.report.csv", true},
        {"q.changed.changes.csv", true},
        {"q.changed.xlsx.report.csv", true},
        {"q.shops.xlsx", true},
        {"p.report.csv", true},
        {"p.changes.csv", true},
        {"p.changed.report.csv.bak", true},
        {".~lock.", true},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(dir.write(QString::fromLatin1(c.name), "x"));
    ASSERT_TRUE(list.refresh(dir.folder()));
    for (const Case& c : cases)
        EXPECT_EQ(list.texts().contains(QString::fromLatin1(c.name)), c.listed) << c.name;
}

// A list of the old folder would have its ticked names priced in the new one.
TEST_F(FileList, AChangedWorkingFolderRefillsTheListWithoutAWord)
{
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("a"))));
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("b"))));
    ASSERT_TRUE(dir.write(QStringLiteral("a/old.xlsx"), "x"));
    ASSERT_TRUE(dir.write(QStringLiteral("b/new.xlsx"), "x"));
    // The list has never been refreshed, so a folder change leaves it empty.
    list.folderChanged(dir.path(QStringLiteral("b")));
    EXPECT_TRUE(list.isEmpty()) << "a list never refreshed stays as it is";
    ASSERT_TRUE(list.refresh(dir.path(QStringLiteral("a"))));
    list.setChecked(0, true);
    // The same folder with a trailing separator counts as unchanged, so the tick on item 0
    // survives.
    list.folderChanged(dir.path(QStringLiteral("a")) + QStringLiteral("/"));
    EXPECT_EQ(checks(list), QList<bool>{true}) << "the same folder keeps its ticks";

    // A different folder refills the list from it, and every mark starts unticked.
    list.folderChanged(dir.path(QStringLiteral("b")));
    EXPECT_EQ(list.texts(), QStringList{"new.xlsx"});
    EXPECT_EQ(checks(list), QList<bool>{false});
    // A folder that does not exist empties the list without a message, unlike refresh.
    list.folderChanged(dir.path(QStringLiteral("b/typing")));
    EXPECT_TRUE(list.isEmpty());
    list.folderChanged(dir.path(QStringLiteral("a")));
    EXPECT_EQ(list.texts(), QStringList{"old.xlsx"});
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "typing a path says nothing";

    // The maintenance functions' progress lines stay.
    list.clear();
    list.setSorted(false);
    list.add(QStringLiteral("1-CREATING_DATABASE_AND_TABLES.sql ... OK"));
    // After clear, with sorting off, the added progress line survives a folder change.
    list.folderChanged(dir.path(QStringLiteral("b")));
    EXPECT_EQ(list.texts(), QStringList{"1-CREATING_DATABASE_AND_TABLES.sql ... OK"});
}

TEST_F(FileList, WrongFolderShowsItsMessageAndLeavesTheListEmpty)
{
    ASSERT_TRUE(dir.write(QStringLiteral("file.csv"), "x"));
    // Each case starts with a stale "old" item and a cleared dialog record. So refresh must return
    // false, show the message exactly once, and leave nothing behind. The last case fails because
    // the folder path with two trailing blanks does not exist as typed.
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {{"empty", ""},
                 {"blanks only", "   "},
                 {"missing folder", dir.path(QStringLiteral("missing"))},
                 {"a file", dir.path(QStringLiteral("file.csv"))},
                 {"trailing blanks, no such folder as typed", dir.path(QString()) + QStringLiteral("  ")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        list.add(QStringLiteral("old"));
        EXPECT_FALSE(list.refresh(c.text));
        EXPECT_EQ(dialogs.shown, QStringList{kWrongFolder});
        EXPECT_TRUE(list.isEmpty());
    }
}

TEST_F(FileList, ExistenceIsCheckedAsTypedAndTheTrimmedFolderIsListed)
{
    // Two folders: "work  " (as typed, with blanks) and "work" (trimmed).
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("work  "))));
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("work"))));
    ASSERT_TRUE(dir.write(QStringLiteral("work  /typed.csv"), "x"));
    ASSERT_TRUE(dir.write(QStringLiteral("work/trimmed.csv"), "x"));
    // Existence is tested on "work  " as typed, which exists. The listing reads the trimmed
    // "work", so only "trimmed.csv" appears.
    EXPECT_TRUE(list.refresh(dir.path(QStringLiteral("work  "))));
    EXPECT_EQ(list.texts(), QStringList{"trimmed.csv"});
}

TEST_F(FileList, ToggleAllTakesTheSelectedItemOrTheFirstAsReference)
{
    // The reference item is the selection when it is in range, otherwise the first item, and every
    // item takes the opposite of its mark. For example, {false,true,false} with item 1 selected
    // becomes all false. Selection 5 in a two-item list falls back to the first item, which is
    // checked, so both end unchecked.
    const struct
    {
        const char* name;
        QList<bool> before;
        int selected;
        QList<bool> after;
    } cases[] = {{"none selected, first unchecked", {false, true, false}, -1, {true, true, true}},
                 {"none selected, first checked", {true, false, false}, -1, {false, false, false}},
                 {"selected checked", {false, true, false}, 1, {false, false, false}},
                 {"selected unchecked", {true, true, false}, 2, {true, true, true}},
                 {"selection out of range", {true, false}, 5, {false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear();
        for (int i = 0; i < c.before.size(); ++i)
            list.add(QStringLiteral("file%1").arg(i), c.before[i]);
        list.toggleAll(c.selected);
        EXPECT_EQ(checks(list), c.after);
    }
    list.clear();
    // On an empty list there is no reference item, and the call changes nothing.
    list.toggleAll(-1);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(FileList, OpenSelectedOpensOnlyAnExistingFile)
{
    ASSERT_TRUE(dir.write(QStringLiteral("prices.xlsx"), "x"));
    ASSERT_TRUE(dir.write(QStringLiteral("gone.xlsx"), "x"));
    ASSERT_TRUE(list.refresh(dir.folder()));
    ASSERT_EQ(list.texts(), QStringList({"gone.xlsx", "prices.xlsx"}));
    ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("gone.xlsx"))));
    // A folder made since the refresh, under an item's name.
    list.add(QStringLiteral("folder"));

    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("folder"))));
    // The sorted items are gone.xlsx (removed), folder (now a directory) and prices.xlsx.
    // Selections -1, 0, 1 and 3 all open nothing.
    for (const int selected : {-1, 0, 1, 3})
        list.openSelected(dir.folder(), selected);
    EXPECT_TRUE(shell.opened.isEmpty());
    // The trimmed folder text, with the separator added.
    list.openSelected(dir.path(QString()) + QStringLiteral("  "), 2);
    EXPECT_EQ(shell.opened, QStringList{dir.path(QStringLiteral("prices.xlsx"))});
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(FileList, SortingSwitchDecidesWhereNewLinesGo)
{
    QSignalSpy resets(&list, &ExportFileList::reset);
    QSignalSpy inserts(&list, &ExportFileList::inserted);
    // add returns the insertion index. After b, C and a the list is a, b, C. "B" compares equal to
    // "b" and goes after it, at index 2.
    EXPECT_EQ(list.add(QStringLiteral("b")), 0);
    EXPECT_EQ(list.add(QStringLiteral("C")), 1);
    EXPECT_EQ(list.add(QStringLiteral("a")), 0);
    EXPECT_EQ(list.add(QStringLiteral("B")), 2) << "after the equal text";

    // The maintenance functions' progress lines stay in the order they come.
    list.setSorted(false);
    list.clear();
    for (const char* line : {"Wait, load PARTS ...", "Wait, load BRANDS ...", "Done"})
        list.add(QString::fromLatin1(line));
    EXPECT_EQ(list.texts(), QStringList({"Wait, load PARTS ...", "Wait, load BRANDS ...", "Done"}));

    resets.clear();
    list.setSorted(true);
    EXPECT_EQ(list.texts(), QStringList({"Done", "Wait, load BRANDS ...", "Wait, load PARTS ..."}));
    // Re-sorting emits one reset and no inserts. The seven inserts are the four earlier adds plus
    // the three progress lines.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 7);

    // A refresh switches sorting on again.
    list.setSorted(false);
    ASSERT_TRUE(dir.write(QStringLiteral("z.csv"), "x"));
    ASSERT_TRUE(dir.write(QStringLiteral("A.csv"), "x"));
    // refresh turns sorting back on, so the two files arrive in case-insensitive order.
    ASSERT_TRUE(list.refresh(dir.folder()));
    EXPECT_TRUE(list.isSorted());
    EXPECT_EQ(list.texts(), QStringList({"A.csv", "z.csv"}));
}

TEST_F(FileList, CheckMarksAreKeptPerItemAndReportedInListOrder)
{
    for (const char* name : {"c.xlsx", "a.xlsx", "b.xlsx"})
        list.add(QString::fromLatin1(name));
    QSignalSpy changes(&list, &ExportFileList::checkChanged);
    // Sorted insertion has made the items a, b, c. Index 2 ticks c and index 0 ticks a, and
    // checkedTexts reports them in list order.
    list.setChecked(2, true);
    list.setChecked(0, true);
    list.setChecked(0, true); // unchanged: no signal
    list.setChecked(7, true); // outside: ignored
    EXPECT_EQ(list.checkedTexts(), QStringList({"a.xlsx", "c.xlsx"}));
    // Two signals: the repeated tick and the out-of-range index each emit nothing.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FileList, ANewTextKeepsTheItemsPlace)
{
    for (const char* name : {"b.sql", "c.sql", "a.sql"})
        list.add(QString::fromLatin1(name));
    QSignalSpy changes(&list, &ExportFileList::textChanged);
    list.setText(1, QStringLiteral("[37%] b.sql"));
    list.setText(1, QStringLiteral("[37%] b.sql")); // unchanged: no signal
    list.setText(3, QStringLiteral("x"));           // outside: ignored
    // The renamed item stays at index 1 and the list still reports itself sorted; setText does not
    // move items.
    EXPECT_EQ(list.texts(), QStringList({"a.sql", "[37%] b.sql", "c.sql"}));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(list.isSorted());
}

// The upload writes its progress into the text; the file behind the item stays the one listed, for
// the next upload, the price export and the open button alike.
TEST_F(FileList, ANewTextKeepsTheItemsFileName)
{
    ASSERT_TRUE(dir.write(QStringLiteral("b.sql"), "x"));
    ASSERT_TRUE(list.refresh(dir.folder()));
    list.add(QStringLiteral("a.sql"));
    list.setText(1, QStringLiteral("[100%] b.sql"));
    list.setChecked(1, true);
    // fileName keeps the name read by refresh, whatever text is shown. For an item made by add,
    // the file name is the added text.
    EXPECT_EQ(list.fileName(1), QStringLiteral("b.sql"));
    EXPECT_EQ(list.fileName(0), QStringLiteral("a.sql"));
    EXPECT_EQ(list.checkedFileNames(), QStringList{"b.sql"});
    EXPECT_EQ(list.checkedTexts(), QStringList{"[100%] b.sql"});
    // openSelected opens the item's file name, not its progress text.
    list.openSelected(dir.folder(), 1);
    EXPECT_EQ(shell.opened, QStringList{dir.path(QStringLiteral("b.sql"))});
}

} // namespace exporttest
