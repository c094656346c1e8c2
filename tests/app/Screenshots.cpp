// Renders the windows after start-up into PNG files for review:
//   corvinel_screenshots <output folder>
// The main window connects with the catalogue values it was built with (the demo catalogue).
#include "ScreenshotSupport.h"
#include "app/CorvinelApplication.h"
#include "app/Main.h"
#include "compare/ListBrandsForComparePrices.h"
#include "compare/WaitCompare.h"
#include "tables/PreparationTables.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using apptest::Control;
using apptest::Save;

namespace {
bool render(const QStringList& arguments)
{
    const QString out = arguments.at(0);
    apptest::RenderedWindows windows;
    TForm1& form1 = windows.form1;
    TForm2& form2 = windows.form2;
    TForm3& form3 = windows.form3;
    TForm4& form4 = windows.form4;
    apptest::ShowAfterStartup(form1);

    bool ok = Save(&form1, out + QStringLiteral("/main.png"));
    const struct
    {
        QToolButton* button;
        const char* name;
    } panels[] = {{Control<QToolButton>(form1, "SpeedButton11"), "trade-groups"},
                  {Control<QToolButton>(form1, "SpeedButton10"), "preparation-tables"},
                  {Control<QToolButton>(form1, "SpeedButton2"), "export-prices"},
                  {Control<QToolButton>(form1, "SpeedButton20"), "compare-prices"},
                  {Control<QToolButton>(form1, "SpeedButton1"), "brands"}};
    for (const auto& panel : panels) {
        panel.button->click();
        QCoreApplication::processEvents();
        ok = Save(&form1, out + QStringLiteral("/panel-%1.png").arg(QLatin1String(panel.name))) && ok;
    }
    Control<QToolButton>(form1, "SpeedButton4")->click();
    Control<QToolButton>(form1, "SpeedButton6")->click();
    QCoreApplication::processEvents();
    ok = Save(&form1, out + QStringLiteral("/settings-open.png")) && ok;
    for (QWidget* w :
         {static_cast<QWidget*>(&form2), static_cast<QWidget*>(&form3), static_cast<QWidget*>(&form4)})
        w->show();
    QCoreApplication::processEvents();
    ok = Save(&form2, out + QStringLiteral("/progress-window.png")) && ok;
    ok = Save(&form3, out + QStringLiteral("/compare-supplier-list.png")) && ok;
    ok = Save(&form4, out + QStringLiteral("/wait-window.png")) && ok;
    for (QWidget* w :
         {static_cast<QWidget*>(&form2), static_cast<QWidget*>(&form3), static_cast<QWidget*>(&form4)})
        w->hide();

    // A parts table export of the first brands and trade groups, then the refreshed file list.
    Control<QToolButton>(form1, "SpeedButton4")->click();
    Control<QToolButton>(form1, "SpeedButton6")->click();
    QTemporaryDir tables;
    Control<QLineEdit>(form1, "Edit1")->setText(tables.path());
    for (int i = 0; i < 3 && i < Control<QListWidget>(form1, "CheckListBox1")->count(); ++i)
        Control<QListWidget>(form1, "CheckListBox1")->item(i)->setCheckState(Qt::Checked);
    for (int i = 0; i < 4 && i < Control<QListWidget>(form1, "CheckListBox2")->count(); ++i)
        Control<QListWidget>(form1, "CheckListBox2")->item(i)->setCheckState(Qt::Checked);
    form1.SpeedButton10Click();
    Control<QToolButton>(form1, "SpeedButton7")->click();
    ok = apptest::WaitForRunEnd(form2) && ok;
    ok = Save(&form2, out + QStringLiteral("/progress-window-after-run.png")) && ok;
    apptest::ShowRefreshedFileList(form1, form2);
    ok = Save(&form1, out + QStringLiteral("/panel-export-prices-tables.png")) && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    return apptest::RunRendering(argc, argv, 1, "<output folder>", render);
}
