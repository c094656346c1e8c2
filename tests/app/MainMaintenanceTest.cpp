// The hidden maintenance key of the export file list, from the main window: a TecDoc catalogue
// (SQLite through ODBC) built into scripts, loaded into the test server, and then used.
#include "MainTestSupport.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/TecDocConnection.h"
#include "compare/PartLookup.h"
#include "export/ExportFileList.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/catalogue/MaintenanceTestSupport.h"
#include "tests/catalogue/TecDocSource.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace apptest;

namespace {

using cataloguetest::kCompleteRun;
using cataloguetest::kScriptsInListOrder;

// Each event goes to the widget through sendEvent, so the widget's key handler has run by the time
// this returns, whatever has the focus and whether or not the window is active. The text argument
// is the character a keyboard would produce, and it is the one thing the tests vary.
void typeInto(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Ctrl+^ as a US keyboard types it: Ctrl+Shift+6, giving the control character 30.
void pressMaintenanceKey(MainWindow& form)
{
    // Key code, both modifiers and the character are all set so the press looks like a real
    // keyboard's. The event goes to the export file list CheckListBox3, whose key handling every
    // test here checks.
    typeInto(Control<QListWidget>(form, "CheckListBox3"), Qt::Key_AsciiCircum,
             Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(30)));
}

} // namespace

// Every test gets two folders. The program folder holds the settings file and the SQLite catalogue
// source. The work folder is typed into Edit1, and the built scripts are written there.
class MainMaintenance : public ::testing::Test
{
protected:
    // The source is filled before any window exists, so the first key press already finds the
    // catalogue.
    void SetUp() override
    {
        options = OptionsFor(program);
        // The source is a std::optional so that it can be built here, inside the program folder.
        // That folder exists by now because the program member is declared first.
        source.emplace(program.path(QStringLiteral("tecdoc.db")));
        cataloguetest::FillSmallCatalogue(*source);
        // The catalogue's tables hold three-byte UTF-8 only.
        source->exec(
            QStringLiteral("UPDATE TOF_DES_TEXTS SET TEX_TEXT = replace(TEX_TEXT, '\U0001F697', '*')"));
    }

    // This writes Marrowgate.ini into the program folder with an empty database name. Login and
    // password default to empty, which is enough for the tests that never reach the server.
    void writeMaintenanceSettings(const QString& login = QString(), const QString& pass = QString())
    {
        ASSERT_TRUE(
            program.write(QStringLiteral("Marrowgate.ini"),
                          source->maintenanceSettings(fixtures::MariaDb().host, QString(), login, pass)));
    }

    // The status connection is made before the window is returned, so every status text from later
    // key presses lands in statuses. The lambda captures the fixture, which outlives each window.
    std::unique_ptr<MainWindow> window()
    {
        auto form = OfflineWindow(options);
        Control<QLineEdit>(*form, "Edit1")->setText(work.folder());
        QObject::connect(form.get(), &MainWindow::statusTextChanged,
                         [this](const QString& t) { statuses << t; });
        return form;
    }

    // Only files are listed, and the names are sorted, so comparisons with the expected script
    // lists do not depend on the order in which the directory hands them out.
    QStringList scriptsWritten() const
    {
        QStringList names = QDir(work.folder()).entryList(QDir::Files);
        names.sort();
        return names;
    }

    fixtures::TempDir program;
    fixtures::TempDir work;
    MainOptions options;
    ScriptedDialogs dialogs;
    ShellRecorder shell;
    std::optional<cataloguetest::TecDocSource> source;
    QStringList statuses;
};

// In every case a refusal must leave three things unchanged: the list stays empty, no dialog
// appears, and the work folder holds only a-file, so nothing was built.
TEST_F(MainMaintenance, TheKeyDoesNothingUnlessFolderSettingsFileAndCharacterAreRight)
{
    writeMaintenanceSettings();
    ASSERT_TRUE(work.write(QStringLiteral("a-file"), "x"));
    // Each case changes one condition from a working setup: the characters typed, whether the
    // settings file is there, or what the folder field holds.
    const struct
    {
        const char* name;
        QString typed;
        bool settingsFile;
        QString folder;
    } cases[] = {
        {"another character", QStringLiteral("a"), true, work.folder()},
        {"the neighbouring control characters", QString(QChar(29)) + QChar(31), true, work.folder()},
        {"no Marrowgate.ini", QString(QChar(30)), false, work.folder()},
        {"a folder that does not exist", QString(QChar(30)), true, work.path(QStringLiteral("missing"))},
        {"an empty folder field", QString(QChar(30)), true, QString()},
        {"a file in the folder field", QString(QChar(30)), true, work.path(QStringLiteral("a-file"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings file is only renamed, never deleted. It is put back after the checks, so
        // the cases that follow still find it.
        if (!c.settingsFile)
            QFile::rename(program.path(QStringLiteral("Marrowgate.ini")),
                          program.path(QStringLiteral("other.ini")));
        auto form = window();
        Control<QLineEdit>(*form, "Edit1")->setText(c.folder);
        // Every character is sent with key code 0 and no modifiers. The character alone therefore
        // separates these cases from a real maintenance key.
        for (const QChar ch : c.typed)
            typeInto(Control<QListWidget>(*form, "CheckListBox3"), 0, Qt::NoModifier, QString(ch));
        EXPECT_EQ(Control<QListWidget>(*form, "CheckListBox3")->count(), 0);
        EXPECT_EQ(dialogs.shown, QStringList());
        EXPECT_EQ(scriptsWritten(), QStringList{QStringLiteral("a-file")});
        if (!c.settingsFile)
            QFile::rename(program.path(QStringLiteral("other.ini")),
                          program.path(QStringLiteral("Marrowgate.ini")));
    }
}

// Pressed on an empty list, the key builds the scripts into the work folder. The list then shows
// them unticked and in the run's order, which is why the list's sorting is switched off
// afterwards.
TEST_F(MainMaintenance, CtrlCaretOnTheEmptyListBuildsTheScripts)
{
    writeMaintenanceSettings();
    auto form = window();
    ASSERT_TRUE(form->exportPricesPanel().files().isSorted());
    pressMaintenanceKey(*form);
    EXPECT_EQ(dialogs.shown, QStringList{kBuildDoneMessage});
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox3")), kCompleteRun);
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox3")), QList<bool>(kCompleteRun.size(), false));
    EXPECT_FALSE(form->exportPricesPanel().files().isSorted());
    EXPECT_EQ(scriptsWritten(), kScriptsInListOrder);
    // Once the key handler has returned, the busy state must no longer be Maintaining, so the
    // window is free for other work.
    EXPECT_FALSE(form->busy() == BusyState::Work::Maintaining);

    // Where the platform gives Ctrl+^ without its control character, the key still counts.
    form->exportPricesPanel().files().clear();
    // Clearing here means the next check sees only the second run's message.
    dialogs.clear();
    // The same key with Ctrl alone and an empty text must be taken as the maintenance key too.
    typeInto(Control<QListWidget>(*form, "CheckListBox3"), Qt::Key_AsciiCircum, Qt::ControlModifier,
             QString());
    EXPECT_EQ(dialogs.shown, QStringList{kBuildDoneMessage});
}

TEST_F(MainMaintenance, TheKeyAgainOrACloseDuringARunWaitForItsEnd)
{
    writeMaintenanceSettings();
    auto form = window();
    // The window is shown so that its start-up runs. The start-up's own dialogs are cleared once
    // it is done.
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->startupDone(); }));
    dialogs.clear();
    // The start-up took the folder of the (missing) settings file.
    Control<QLineEdit>(*form, "Edit1")->setText(work.folder());
    // This records whether the window hid at the very moment close() was called. Staying false
    // means the close was held back until the run had ended.
    bool closedDuringRun = false;
    // Both arrive while the run lets the window handle its events after its first line.
    QTimer::singleShot(0, form.get(), [&] {
        pressMaintenanceKey(*form);
        form->close();
        closedDuringRun = !form->isVisible();
    });
    pressMaintenanceKey(*form);
    // A single build message shows that the second key press started no run of its own.
    EXPECT_EQ(dialogs.shown, QStringList{kBuildDoneMessage});
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox3")), kCompleteRun);
    EXPECT_FALSE(closedDuringRun);
    EXPECT_FALSE(form->isVisible());
    // By the time the deferred close has taken effect, the run has also closed its TecDoc
    // connection.
    EXPECT_FALSE(form->tecDocConnection->isOpen());
}

// The maintenance key handling must not swallow ordinary keys. With alpha.sql and beta.sql listed
// and row 0 current, typing "b" moves the list to row 1.
TEST_F(MainMaintenance, TheListGetsEveryKeyAsWell)
{
    writeMaintenanceSettings();
    auto form = window();
    ASSERT_TRUE(work.write(QStringLiteral("alpha.sql"), ""));
    ASSERT_TRUE(work.write(QStringLiteral("beta.sql"), ""));
    form->exportPricesPanel().refreshFileListClicked();
    Control<QListWidget>(*form, "CheckListBox3")->setCurrentRow(0);
    // The list's own search by typed letters still runs.
    typeInto(Control<QListWidget>(*form, "CheckListBox3"), Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(Control<QListWidget>(*form, "CheckListBox3")->currentRow(), 1);
}

// The list holds a file, but nothing is ticked, so the key only connects to the server and
// disconnects again. The last check shows that the maintenance login is not left on the catalogue
// connection.
TEST_F(MainMaintenance, AFilledListWithNothingTickedOnlyConnectsAndDisconnects)
{
    const fixtures::MariaDbAccount account = fixtures::CreateAccount();
    writeMaintenanceSettings(account.user, account.password);
    ASSERT_TRUE(work.write(QStringLiteral("parts.sql"), "SELECT 1;"));
    auto form = window();
    // Only the port is set on the connection. The settings file gives the host, login and
    // password.
    form->catalogueConnection->setPort(fixtures::MariaDb().port);
    form->exportPricesPanel().refreshFileListClicked();
    statuses.clear();
    pressMaintenanceKey(*form);
    EXPECT_EQ(dialogs.shown, QStringList());
    // Then back to the catalogue server, which this window has not got: the status says so.
    EXPECT_EQ(statuses, (QStringList{"Internet connection is OK !", "No internet connection !",
                                     "No internet connection !"}));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox3")), QStringList{"parts.sql"});
    EXPECT_FALSE(form->catalogueConnection->isOpen());
    EXPECT_NE(form->catalogueConnection->userName(), account.user);
}

// The first window lives only inside this block. It is destroyed before the second window opens on
// the same folders and the same settings.
TEST_F(MainMaintenance, ABuiltAndLoadedCatalogueServesTheListsAndThePartLookup)
{
    // The only test that loads the creation script as built, into its own database.
    const fixtures::MariaDbAccount account = fixtures::CreateAccount();
    writeMaintenanceSettings(account.user, account.password);
    {
        auto form = window();
        form->catalogueConnection->setPort(fixtures::MariaDb().port);
        // The list is still empty, so this first press builds the scripts.
        pressMaintenanceKey(*form);
        ASSERT_EQ(dialogs.shown, QStringList{kBuildDoneMessage});
        dialogs.clear();

        // A refresh lists the built scripts in sorted order. Every one of them is then ticked, so
        // the next press loads them all.
        form->exportPricesPanel().refreshFileListClicked();
        ASSERT_TRUE(form->exportPricesPanel().files().isSorted());
        ASSERT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox3")), kScriptsInListOrder);
        for (int i = 0; i < Control<QListWidget>(*form, "CheckListBox3")->count(); ++i)
            Control<QListWidget>(*form, "CheckListBox3")->item(i)->setCheckState(Qt::Checked);
        statuses.clear();
        pressMaintenanceKey(*form);

        EXPECT_EQ(dialogs.shown, QStringList());
        QStringList loaded;
        for (const QString& name : kScriptsInListOrder)
            loaded << QStringLiteral("[100%] ") + name;
        // After a full load, each item reads "[100%] " followed by its name. The ticks are
        // cleared, and the current row ends on the last script.
        EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox3")), loaded);
        EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox3")),
                  QList<bool>(kScriptsInListOrder.size(), false));
        EXPECT_EQ(Control<QListWidget>(*form, "CheckListBox3")->currentRow(), kScriptsInListOrder.size() - 1);
        EXPECT_EQ(statuses.first(), QStringLiteral("Internet connection is OK !"));
        EXPECT_EQ(statuses.last(), QStringLiteral("No internet connection !"));
        EXPECT_TRUE(form->saveBeforeClose());
    }

    // The program started on that catalogue.
    auto form = window();
    // The second window's catalogue connection is pointed at the database the loaded creation
    // script made, using the same account.
    form->catalogueConnection->setHost(fixtures::MariaDb().host);
    form->catalogueConnection->setPort(fixtures::MariaDb().port);
    form->catalogueConnection->setDatabaseName(QString::fromLatin1(CatalogueScriptDatabase));
    form->catalogueConnection->setUserName(account.user);
    form->catalogueConnection->setPassword(account.password);
    form->startUpOnFirstShow();
    EXPECT_EQ(dialogs.shown, QStringList{"Will be loading of initial configurations ..."});
    // These expected texts hold quotes, backslashes, an apostrophe, non-Latin letters and a CR LF
    // pair, so the checks cover how the built scripts carried them into the server.
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("2014/04 it's \"Q2\""));
    EXPECT_EQ(ComboItems(Control<QComboBox>(*form, "ComboBox1")), (QStringList{"de", "en", "pl", "ru"}));
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox1")->currentText(), QStringLiteral("en"));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox1")),
              (QStringList{"", "BOSCH", "O'Reilly \\ Söhne", "Ελληνικά \"quote\"", "日本 \\'x"}));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox2")),
              (QStringList{"Brake pad", "Brake pads\r\nset of 4", "Oil filter"}));

    // The part number is typed with a dash and a space, while the catalogue's entry is written "0
    // 986-424.815". The lookup must still find it when Return is pressed.
    Control<QLineEdit>(*form, "Edit8")->setText(QStringLiteral("0986-424 815"));
    QTest::keyClick(Control<QLineEdit>(*form, "Edit8"), Qt::Key_Return);
    EXPECT_EQ(ComboItems(Control<QComboBox>(*form, "ComboBox4")),
              (QStringList{SelectBrandText, QStringLiteral("[BOSCH] >0 986-424.815< - Oil filter")}));
    Control<QComboBox>(*form, "ComboBox4")->hidePopup();
    EXPECT_TRUE(form->saveBeforeClose());
}

// The item's text shows the load's percentage; the key pressed again still loads the file the
// item stands for: a script that failed, once mended, and a loaded one ticked again.
TEST_F(MainMaintenance, AFailedOrLoadedScriptLoadsAgainWithoutARefresh)
{
    // This test uses its own database and an account limited to it, so the repeated loads touch
    // nothing else.
    const QString database = fixtures::CreateDatabase(QStringLiteral("retry"));
    const fixtures::MariaDbAccount account = fixtures::CreateAccount(database);
    ASSERT_TRUE(program.write(
        QStringLiteral("Marrowgate.ini"),
        source->maintenanceSettings(fixtures::MariaDb().host, database, account.user, account.password)));
    // The first version creates t and then inserts into a table that does not exist, so the load
    // fails partway through, after t has been made.
    ASSERT_TRUE(
        work.write(QStringLiteral("fill.sql"), "CREATE TABLE t (a INT);\nINSERT INTO missing VALUES (1);\n"));
    auto form = window();
    form->catalogueConnection->setPort(fixtures::MariaDb().port);
    form->exportPricesPanel().refreshFileListClicked();
    ASSERT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox3")), QStringList{"fill.sql"});
    Control<QListWidget>(*form, "CheckListBox3")->item(0)->setCheckState(Qt::Checked);

    pressMaintenanceKey(*form);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("missing"))) << fixtures::Std(dialogs.shown[0]);
    // The failed item still shows a bracketed percentage before its name. It keeps its tick, so
    // the next key press tries it again.
    const QString failedText = Texts(Control<QListWidget>(*form, "CheckListBox3")).value(0);
    EXPECT_TRUE(failedText.startsWith(QLatin1Char('[')) && failedText.endsWith(QStringLiteral("%] fill.sql")))
        << fixtures::Std(failedText);
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox3")), QList<bool>{true});

    dialogs.clear();
    // The mended script uses IF NOT EXISTS because the failed run has already created t. No
    // refresh follows: the same item loads the file's new content.
    ASSERT_TRUE(work.write(QStringLiteral("fill.sql"),
                           "CREATE TABLE IF NOT EXISTS t (a INT);\nINSERT INTO t VALUES (1);\n"));
    pressMaintenanceKey(*form);
    EXPECT_EQ(dialogs.shown, QStringList());
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox3")), QStringList{"[100%] fill.sql"});
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox3")), QList<bool>{false});

    Control<QListWidget>(*form, "CheckListBox3")->item(0)->setCheckState(Qt::Checked);
    pressMaintenanceKey(*form);
    EXPECT_EQ(dialogs.shown, QStringList());
    // Two rows are expected, one from each successful load. The failed first run never got to
    // insert.
    EXPECT_EQ(
        fixtures::QuerySql(database, QStringLiteral("SELECT COUNT(*) FROM t")).value(0).value(0).toInt(), 2);
}
