// Controls are found by their component names, as tests and screen readers need.
#include "AccessibleNames.h"
#include "MainTestSupport.h"

#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "platform/ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// One expected control: its object name and a Qt class it must be or inherit.
struct Named
{
    const char* name;
    const char* className; // the Qt class the control is, or derives from
};

// Checks the window's own object name first. Then each name must match exactly one descendant
// object of any kind, so QActions count as well, and that object must inherit the given class. A
// duplicate or a missing name fails the count, and a missing one never reaches the class check.
void expectFindable(const QWidget& window, const char* windowName, std::initializer_list<Named> controls)
{
    EXPECT_EQ(window.objectName(), QLatin1String(windowName));
    for (const Named& c : controls) {
        SCOPED_TRACE(c.name);
        const QList<QObject*> found = window.findChildren<QObject*>(QLatin1String(c.name));
        EXPECT_EQ(found.size(), 1);
        if (!found.isEmpty()) {
            EXPECT_TRUE(found.first()->inherits(c.className));
        }
    }
}

// Every tool button has its component name; a picture button has a name a screen reader can say.
void expectNamedButtons(const QWidget& window)
{
    // Names seen so far, so that a second tool button with an already used name fails.
    QSet<QString> names;
    for (const QToolButton* b : window.findChildren<QToolButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
        EXPECT_TRUE(b->objectName().startsWith(QLatin1String("SpeedButton")));
        EXPECT_FALSE(names.contains(b->objectName()));
        names.insert(b->objectName());
        // A button counts as picture-only when it has an icon and either no text or the icon-only
        // style. Only such buttons must carry an accessible name.
        const bool pictureOnly =
            !b->icon().isNull() && (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly);
        if (pictureOnly) {
            EXPECT_FALSE(b->accessibleName().isEmpty());
        }
    }
}

} // namespace

TEST(ControlNames, MainWindowControlsAreFoundByTheirNames)
{
    fixtures::TempDir dir;
    // The main window is built on a temporary folder without start-up. The list covers its named
    // components and also the Action1 action, which findChildren finds as a QObject.
    const auto form = OfflineWindow(OptionsFor(dir));
    expectFindable(*form, "TForm1",
                   {{"SpeedButton4", "QToolButton"},
                    {"Label6", "QLabel"},
                    {"Edit1", "QLineEdit"},
                    {"ComboBox1", "QComboBox"},
                    {"Edit2", "QLineEdit"},
                    {"SpeedButton6", "QToolButton"},
                    {"Label12", "QLabel"},
                    {"ComboBox2", "QComboBox"},
                    {"SpeedButton5", "QToolButton"},
                    {"Label28", "QLabel"},
                    {"ComboBox5", "QComboBox"},
                    {"Edit4", "QLineEdit"},
                    {"SpeedButton25", "QToolButton"},
                    {"Edit7", "QLineEdit"},
                    {"SpeedButton19", "QToolButton"},
                    {"Label14", "QLabel"},
                    {"StaticText1", "QLabel"},
                    {"SpeedButton9", "QToolButton"},
                    {"SpeedButton12", "QToolButton"},
                    {"SpeedButton8", "QToolButton"},
                    {"Label27", "QLabel"},
                    {"SpeedButton17", "QToolButton"},
                    {"SpeedButton1", "QToolButton"},
                    {"Label1", "QLabel"},
                    {"CheckListBox1", "QListWidget"},
                    {"SpeedButton11", "QToolButton"},
                    {"Label13", "QLabel"},
                    {"CheckListBox2", "QListWidget"},
                    {"SpeedButton10", "QToolButton"},
                    {"Label11", "QLabel"},
                    {"Label20", "QLabel"},
                    {"Edit5", "QLineEdit"},
                    {"ComboBox3", "QComboBox"},
                    {"Label15", "QLabel"},
                    {"Label16", "QLabel"},
                    {"Label17", "QLabel"},
                    {"SpeedButton7", "QToolButton"},
                    {"SpeedButton2", "QToolButton"},
                    {"Label2", "QLabel"},
                    {"SpeedButton14", "QToolButton"},
                    {"SpeedButton18", "QToolButton"},
                    {"SpeedButton15", "QToolButton"},
                    {"Label23", "QLabel"},
                    {"Label22", "QLabel"},
                    {"Label21", "QLabel"},
                    {"CheckListBox3", "QListWidget"},
                    {"CheckBox1", "QCheckBox"},
                    {"SpeedButton16", "QToolButton"},
                    {"SpeedButton26", "QToolButton"},
                    {"CheckBox3", "QCheckBox"},
                    {"SpeedButton20", "QToolButton"},
                    {"Label26", "QLabel"},
                    {"SpeedButton22", "QToolButton"},
                    {"SpeedButton24", "QToolButton"},
                    {"SpeedButton21", "QToolButton"},
                    {"StringGrid1", "QTableWidget"},
                    {"CheckBox2", "QCheckBox"},
                    {"Edit8", "QLineEdit"},
                    {"ComboBox4", "QComboBox"},
                    {"SpeedButton23", "QToolButton"},
                    {"Action1", "QAction"}});
    // Every tool button of the main window, shown or folded away, must use a "SpeedButton" name
    // that no other button uses.
    expectNamedButtons(*form);

    // The refresh button has no hint; its name says what it does. Hints stay the names of the others.
    const auto* refresh = form->findChild<QToolButton*>(QStringLiteral("SpeedButton14"));
    // The ASSERT ends the test before a missing button could be dereferenced.
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->accessibleName(), QStringLiteral("Refresh file list"));
    EXPECT_TRUE(refresh->toolTip().isEmpty());
    // For SpeedButton24 the accessible name must equal its tooltip.
    EXPECT_EQ(Control<QToolButton>(*form, "SpeedButton24")->accessibleName(),
              Control<QToolButton>(*form, "SpeedButton24")->toolTip());
}

TEST(ControlNames, OtherWindowsControlsAreFoundByTheirNames)
{
    // Each secondary window is made here without an owner. It must still carry its component name
    // and find its own controls.
    ProgressWindow progress;
    expectFindable(progress, "TForm2",
                   {{"Panel1", "QFrame"},
                    {"Label1", "QLabel"},
                    {"Label6", "QLabel"},
                    {"Label7", "QLabel"},
                    {"Label3", "QLabel"},
                    {"Label4", "QLabel"},
                    {"Label2", "QLabel"},
                    {"SpeedButton1", "QToolButton"}});
    expectNamedButtons(progress);

    // The supplier list must have its list, its panel and both tool buttons, each under a unique
    // name.
    CompareSupplierListWindow suppliers;
    expectFindable(suppliers, "TForm3",
                   {{"CheckListBox1", "QListWidget"},
                    {"Panel1", "QFrame"},
                    {"SpeedButton18", "QToolButton"},
                    {"SpeedButton1", "QToolButton"}});
    expectNamedButtons(suppliers);

    CompareWaitWindow wait;
    // The wait window's only named control, Panel1, is a label.
    expectFindable(wait, "TForm4", {{"Panel1", "QLabel"}});
}

// Every window the program opens, as it makes them at start-up: a screen reader finds a name for
// each control a user can act on, shown or folded away.
TEST(ControlNames, EveryInteractiveControlOfEveryWindowHasAnAccessibleName)
{
    fixtures::TempDir dir;
    const auto mainWindow = OfflineWindow(OptionsFor(dir));
    // These are made with the main window as owner and handed to it as at start-up, so every
    // window the program opens exists before the walk.
    ProgressWindow progressWindow(mainWindow.get());
    CompareSupplierListWindow supplierWindow(mainWindow.get());
    supplierWindow.fillSuppliers(mainWindow->supplierCaptions(), mainWindow->options().folder);
    CompareWaitWindow waitWindow(mainWindow.get());
    mainWindow->comparePanel().setCompareWindows(&supplierWindow, &waitWindow);
    mainWindow->setProgressWindow(&progressWindow);

    QStringList walked;
    // topLevelWidgets also lists top-level windows that are hidden, so windows not yet shown are
    // walked too.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Menus and a combo's open list are named by what opens them.
        if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        // The trace carries the window's name, so a failure shows which window left a control
        // unnamed.
        SCOPED_TRACE(window->objectName().toStdString());
        walked << window->objectName();
        // Joining the unnamed controls into one string makes a failure list all of them at once.
        // An empty string means every control has a name.
        EXPECT_EQ(UnnamedControls(window).join(QStringLiteral(", ")).toStdString(), "");
    }
    // A field is named by the caption it stands under.
    const struct
    {
        const char* control;
        const char* name;
    } captions[] = {{"Edit1", "FOLDER FOR TEMP FILES"},
                    {"ComboBox1", "LANGUAGE EXPORT"},
                    {"Edit2", "VERSION DATA"},
                    {"Edit4", "VALUE FOR MULTIPLYING THE PRICE"},
                    {"Edit7", "NUMBER OF THREADS FOR EXPORT"},
                    {"Edit5", "maximum number of rows"},
                    {"CheckListBox1", "BRANDS"},
                    {"CheckListBox2", "TRADE GROUPS"},
                    {"CheckListBox3", "2. SELECT NECESSARY FILES"},
                    {"StringGrid1", "COMPARE PRICES"}};
    // Each field's accessible name, read through its accessibility interface, must equal the
    // caption text above it, letter case included.
    for (const auto& c : captions) {
        auto* control = mainWindow->findChild<QWidget*>(QLatin1String(c.control));
        // The ASSERT stops before querying the accessibility interface of a control that is not
        // there.
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).toStdString(),
                  c.name)
            << c.control;
    }

    // At least these; a window added later is walked as well.
    for (const char* name : {"TForm1", "TForm2", "TForm3", "TForm4"})
        EXPECT_TRUE(walked.contains(QLatin1String(name))) << name;
}
