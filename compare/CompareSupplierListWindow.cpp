/*
 * A frameless, always-on-top tool window that shows the suppliers with a tick box each, plus a
 * panel with a toggle-all button and a close button. fillSuppliers fills the list, records the
 * settings folder and loads the stored ticks; until it has run, nothing is saved. The toggle
 * button recomputes every tick through ToggleAllTicks from the current ticks and the selected row.
 * Any close, by the button or otherwise, passes through closeEvent, which writes the ticks back to
 * that folder and reports a failure through reportError.
 */
#include "CompareSupplierListWindow.h"

#include "compare/CompareSupplierList.h"
#include "platform/ControlNames.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/ListTicks.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

CompareSupplierListWindow::CompareSupplierListWindow(QWidget* mainWindow)
    : OwnedWindow(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(375, 474);
    setAutoFillBackground(true);
    QPalette blue = palette();
    blue.setColor(QPalette::Window, QColor(0x00, 0x00, 0xFF));
    setPalette(blue);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    supplierList = new QListWidget(this);
    QFont listFont = supplierList->font();
    listFont.setFamily(QStringLiteral("Tahoma"));
    listFont.setBold(true);
    listFont.setPixelSize(16);
    supplierList->setFont(listFont);
    supplierList->setUniformItemSizes(true);
    supplierList->setSelectionMode(QAbstractItemView::SingleSelection);
    supplierList->setStyleSheet(QStringLiteral("QListWidget::item { height: 19px; }"));
    // Named after what the main window's button that opens it says.
    supplierList->setAccessibleName(QStringLiteral("LIST OF SUPPLIERS NEEDED FOR COMPARE THE PRICES"));
    v->addWidget(supplierList, 1);

    buttonPanel = new QFrame(this);
    buttonPanel->setFixedHeight(60);
    auto* h = new QHBoxLayout(buttonPanel);
    h->setContentsMargins(6, 5, 6, 5);
    toggleAllButton = new QToolButton(buttonPanel);
    toggleAllButton->setFixedSize(50, 50);
    toggleAllButton->setIconSize(QSize(36, 36));
    toggleAllButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all"),
                                              style()->standardIcon(QStyle::SP_DialogApplyButton)));
    toggleAllButton->setToolTip(QStringLiteral("SELECT / UNCHECK LIST FILES FOR EXPORT PRICES"));
    toggleAllButton->setAccessibleName(toggleAllButton->toolTip());
    closeButton = new QToolButton(buttonPanel);
    closeButton->setText(QStringLiteral("CLOSE ..."));
    QFont bold = closeButton->font();
    bold.setBold(true);
    closeButton->setFont(bold);
    closeButton->setMaximumWidth(300);
    closeButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    h->addWidget(toggleAllButton);
    h->addWidget(closeButton, 1);
    v->addWidget(buttonPanel);
    NameControls({{this, "TForm3"},
                  {supplierList, "CheckListBox1"},
                  {buttonPanel, "Panel1"},
                  {toggleAllButton, "SpeedButton18"},
                  {closeButton, "SpeedButton1"}});

    // The default reaction to a failed save; as a member it can be replaced, and storeTicks skips
    // reporting when it is empty.
    reportError = [](const std::exception& error) {
        UserDialogs().show(ErrorMessage(error), Dialogs::Icon::Error);
    };
    connect(toggleAllButton, &QToolButton::clicked, this, &CompareSupplierListWindow::toggleAllClicked);
    connect(closeButton, &QToolButton::clicked, this, &CompareSupplierListWindow::closeClicked);
}

void CompareSupplierListWindow::fillSuppliers(const QStringList& suppliers, const QString& folder)
{
    m_folder = folder;
    // Blocks the list's signals while it is cleared and refilled, so setting each stored tick
    // emits no item-change signals.
    const QSignalBlocker blocker(supplierList);
    supplierList->clear();
    // value(i) gives false past the end of the stored list, so suppliers beyond it start unticked.
    const QList<bool> stored = ReadCompareTicks(static_cast<int>(suppliers.size()), folder);
    for (qsizetype i = 0; i < suppliers.size(); ++i) {
        auto* item = new QListWidgetItem(suppliers[i], supplierList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(stored.value(i) ? Qt::Checked : Qt::Unchecked);
    }
    // Marks that the list now holds real ticks, which storeTicks requires before it writes
    // anything.
    m_created = true;
}

QList<bool> CompareSupplierListWindow::ticks() const
{
    QList<bool> out;
    // Ticks come in row order, so index i stands for supplier i as fillSuppliers added them.
    for (int i = 0; i < supplierList->count(); ++i)
        out << (supplierList->item(i)->checkState() == Qt::Checked);
    return out;
}

bool CompareSupplierListWindow::isTicked(int index) const
{
    // item() gives null for an index outside the list, so isTicked answers false there and
    // setTicked does nothing.
    const QListWidgetItem* item = supplierList->item(index);
    return item && item->checkState() == Qt::Checked;
}

void CompareSupplierListWindow::setTicked(int index, bool ticked)
{
    if (QListWidgetItem* item = supplierList->item(index))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void CompareSupplierListWindow::toggleAllClicked()
{
    // The reference is the selected item: a row can be current without being selected.
    const QList<QListWidgetItem*> selected = supplierList->selectedItems();
    // The reference is -1 when no row is selected; the current row alone is not used.
    const int reference = selected.isEmpty() ? -1 : supplierList->row(selected.first());
    const QList<bool> toggled = ToggleAllTicks(ticks(), reference);
    for (int i = 0; i < toggled.size(); ++i)
        setTicked(i, toggled[i]);
}

void CompareSupplierListWindow::closeClicked()
{
    close();
}

void CompareSupplierListWindow::storeTicks()
{
    // A list never filled holds no ticks of the user's; saving it would wipe the stored ones.
    if (!m_created)
        return;
    try {
        StoreCompareTicks(ticks(), m_folder);
    } catch (const std::exception& error) {
        // Saving runs from closeEvent, so a failure is reported here instead of being thrown out
        // of the event handler.
        if (reportError)
            reportError(error);
    }
}

void CompareSupplierListWindow::closeEvent(QCloseEvent* event)
{
    storeTicks();
    // The window closes even when the save failed.
    event->accept();
}
