// Renders the windows after start-up into PNG files for review:
//   corvinel_screenshots <output folder>
// The main window connects with the catalogue values it was built with (the demo catalogue).
#include "ScreenshotSupport.h"
#include "app/CorvinelApplication.h"
#include "app/MainWindow.h"
#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "platform/ProgressWindow.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using apptest::Control;
using apptest::Save;

namespace {
// Walks the window through start-up, each list panel, the settings, the three secondary windows
// and a parts table export, saving a PNG at each step; a failed save or an unfinished run only
// clears 'ok', so every later picture is still attempted.
bool render(const QStringList& arguments)
{
    // The output folder, which RunRendering has already made.
    const QString out = arguments.at(0);
    apptest::RenderedWindows windows;
    MainWindow& mainWindow = windows.mainWindow;
    ProgressWindow& progressWindow = windows.progressWindow;
    CompareSupplierListWindow& supplierWindow = windows.supplierWindow;
    CompareWaitWindow& waitWindow = windows.waitWindow;
    apptest::ShowAfterStartup(mainWindow);

    bool ok = Save(&mainWindow, out + QStringLiteral("/main.png"));
    const struct
    {
        QToolButton* button;
        const char* name;
    } panels[] = {{Control<QToolButton>(mainWindow, "SpeedButton11"), "trade-groups"},
                  {Control<QToolButton>(mainWindow, "SpeedButton10"), "preparation-tables"},
                  {Control<QToolButton>(mainWindow, "SpeedButton2"), "export-prices"},
                  {Control<QToolButton>(mainWindow, "SpeedButton20"), "compare-prices"},
                  {Control<QToolButton>(mainWindow, "SpeedButton1"), "brands"}};
    for (const auto& panel : panels) {
        panel.button->click();
        QCoreApplication::processEvents();
        // Save comes before '&& ok' so that an earlier failure cannot short-circuit this save
        // away.
        ok = Save(&mainWindow, out + QStringLiteral("/panel-%1.png").arg(QLatin1String(panel.name))) && ok;
    }
    Control<QToolButton>(mainWindow, "SpeedButton4")->click();
    Control<QToolButton>(mainWindow, "SpeedButton6")->click();
    QCoreApplication::processEvents();
    ok = Save(&mainWindow, out + QStringLiteral("/settings-open.png")) && ok;
    // Shown together and then flushed once by processEvents, so each window is painted before it
    // is grabbed.
    for (QWidget* w : {static_cast<QWidget*>(&progressWindow), static_cast<QWidget*>(&supplierWindow),
                       static_cast<QWidget*>(&waitWindow)})
        w->show();
    QCoreApplication::processEvents();
    ok = Save(&progressWindow, out + QStringLiteral("/progress-window.png")) && ok;
    ok = Save(&supplierWindow, out + QStringLiteral("/compare-supplier-list.png")) && ok;
    ok = Save(&waitWindow, out + QStringLiteral("/wait-window.png")) && ok;
    for (QWidget* w : {static_cast<QWidget*>(&progressWindow), static_cast<QWidget*>(&supplierWindow),
                       static_cast<QWidget*>(&waitWindow)})
        w->hide();

    // A parts table export of the first brands and trade groups, then the refreshed file list.
    Control<QToolButton>(mainWindow, "SpeedButton4")->click();
    Control<QToolButton>(mainWindow, "SpeedButton6")->click();
    // The export target; the folder and the tables in it are removed when render returns.
    QTemporaryDir tables;
    Control<QLineEdit>(mainWindow, "Edit1")->setText(tables.path());
    // Ticks at most the first three brands and four trade groups, fewer when a list is shorter:
    // with two brands listed, only items 0 and 1 are ticked.
    for (int i = 0; i < 3 && i < Control<QListWidget>(mainWindow, "CheckListBox1")->count(); ++i)
        Control<QListWidget>(mainWindow, "CheckListBox1")->item(i)->setCheckState(Qt::Checked);
    for (int i = 0; i < 4 && i < Control<QListWidget>(mainWindow, "CheckListBox2")->count(); ++i)
        Control<QListWidget>(mainWindow, "CheckListBox2")->item(i)->setCheckState(Qt::Checked);
    mainWindow.foldPreparationTablesClicked();
    Control<QToolButton>(mainWindow, "SpeedButton7")->click();
    // Waits at most a minute; the after-run picture is saved even when the run had not ended.
    ok = apptest::WaitForRunEnd(progressWindow) && ok;
    ok = Save(&progressWindow, out + QStringLiteral("/progress-window-after-run.png")) && ok;
    // Closes the progress window and opens the "EXPORT PRICES" panel with its file list refreshed,
    // so the tables just written appear in the last picture.
    apptest::ShowRefreshedFileList(mainWindow, progressWindow);
    ok = Save(&mainWindow, out + QStringLiteral("/panel-export-prices-tables.png")) && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    // One argument, the output folder, is required: with none, the usage line is printed and the
    // exit status is 2.
    return apptest::RunRendering(argc, argv, 1, "<output folder>", render);
}
