// The "COMPARE PRICES" panel: the part lookup, the comparison run and the grid, and the two
// secondary windows of the comparison. Its controls are built in MainControls.cpp.
#include "ComparePanel.h"

#include "ErrorReport.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueLists.h"
#include "compare/GridExport.h"
#include "compare/PartLookup.h"
#include "platform/ControlNames.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <exception>

ComparePanel::ComparePanel(QWidget* parent, BusyState& busy) : FoldPanel(parent), m_busy(busy)
{
    buildControls();
    NameControls({{SpeedButton20, "SpeedButton20"},
                  {Label26, "Label26"},
                  {SpeedButton22, "SpeedButton22"},
                  {SpeedButton24, "SpeedButton24"},
                  {SpeedButton21, "SpeedButton21"},
                  {StringGrid1, "StringGrid1"},
                  {CheckBox2, "CheckBox2"},
                  {Edit8, "Edit8"},
                  {ComboBox4, "ComboBox4"},
                  {SpeedButton23, "SpeedButton23"}});
    connectHandlers();
}

void ComparePanel::setCatalogue(CatalogueConnection* connection, const CatalogueLists* lists)
{
    m_connection = connection;
    m_lists = lists;
}

void ComparePanel::prepareGrid()
{
    StringGrid1->setColumnCount(5);
    StringGrid1->setRowCount(1);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("price"), QStringLiteral("SUPPLIER"),
                                            QStringLiteral("manufacturer"), QStringLiteral("reference"),
                                            QStringLiteral("name")});
    const int widths[] = {75, 160, 100, 150, 300};
    for (int c = 0; c < 5; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
}

bool ComparePanel::cleansBeforeSearch() const
{
    return CheckBox2->isChecked();
}

void ComparePanel::setCleansBeforeSearch(bool clean)
{
    CheckBox2->setChecked(clean);
}

void ComparePanel::connectHandlers()
{
    connect(SpeedButton22, &QToolButton::clicked, this, &ComparePanel::SpeedButton22Click);
    connect(SpeedButton23, &QToolButton::clicked, this, &ComparePanel::SpeedButton23Click);
    connect(SpeedButton24, &QToolButton::clicked, this, &ComparePanel::SpeedButton24Click);
    connect(SpeedButton21, &QToolButton::clicked, this, &ComparePanel::SpeedButton21Click);
    // The user's choice only; the lookup fills the list with its signals blocked.
    connect(ComboBox4, &QComboBox::activated, this, &ComparePanel::ComboBox4Change);
    Edit8->installEventFilter(this);
    connectHistoryMenus();
}

void ComparePanel::setCompareWindows(TForm3* supplierList, TForm4* waitWindow)
{
    m_form3 = supplierList;
    m_form4 = waitWindow;
    if (m_form3)
        m_form3->reportError = [](const std::exception& error) { ShowStandardError(error); };
}

bool ComparePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit8) {
        if (event->type() == QEvent::Enter) {
            Edit8MouseEnter();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Edit8KeyPress(QLatin1Char('\r'));
                return true;
            }
            // Keys that type something; the field then takes the key as usual.
            if (!key->text().isEmpty())
                Edit8KeyPress(key->text().front());
        }
    }
    return FoldPanel::eventFilter(watched, event);
}

void ComparePanel::Edit8MouseEnter()
{
    Edit8->setFocus();
    Edit8->selectAll();
}

void ComparePanel::Edit8KeyPress(QChar key)
{
    if (key == QLatin1Char('\r'))
        lookupTypedPart();
    else if (ComboBox4->count() > 1)
        resetBrandList();
}

void ComparePanel::lookupTypedPart()
{
    QStringList items;
    try {
        items = LookupPart(*m_connection, Edit8->text(), TradeGroupNamesOf(*m_lists));
    } catch (...) {
        // The list keeps what it had.
        ShowStandardError(std::current_exception());
        return;
    }
    {
        const QSignalBlocker blocker(ComboBox4);
        ComboBox4->clear();
        ComboBox4->addItems(items);
        ComboBox4->setCurrentIndex(-1);
    }
    if (ComboBox4->count() > 1) {
        ComboBox4->setFocus();
        ComboBox4->showPopup();
    }
}

void ComparePanel::resetBrandList()
{
    const QSignalBlocker blocker(ComboBox4);
    ComboBox4->clear();
    ComboBox4->addItems(EmptyBrandList());
    ComboBox4->setCurrentIndex(0);
}

void ComparePanel::ComboBox4Change()
{
    if (ComboBox4->currentIndex() > 0)
        return;
    // The close-up of this choice is still queued: its run button shows a message, and a modal
    // message closes any dropped-down list. So the list drops once that close-up is over, or
    // here when no close-up follows (a choice made with the list closed).
    m_dropBrandListAgain = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_dropBrandListAgain && m_busy.work() != BusyState::Work::Comparing) {
                m_dropBrandListAgain = false;
                ComboBox4->showPopup();
            }
        },
        Qt::QueuedConnection);
}

void ComparePanel::ComboBox4CloseUp()
{
    SpeedButton23->click();
    if (m_dropBrandListAgain) {
        m_dropBrandListAgain = false;
        if (ComboBox4->currentIndex() <= 0)
            ComboBox4->showPopup();
    }
}

void ComparePanel::SpeedButton23Click()
{
    // A run never starts inside another one.
    if (m_busy.work() == BusyState::Work::Comparing)
        return;
    CompareOutcome outcome = CompareOutcome::InputRejected;
    std::exception_ptr failure;
    {
        // Whatever ends the run, the button works again afterwards.
        const BusyState::Scope comparing(m_busy, BusyState::Work::Comparing);
        try {
            outcome = CompareButtonClick(ComboBox4->currentText(), CheckBox2->isChecked(), m_connection,
                                         *this, settings());
        } catch (...) {
            // Reported here rather than in the event loop: a throw through Qt's signal code is unsafe.
            failure = std::current_exception();
        }
    }
    if (failure) {
        ShowStandardError(failure);
        return;
    }
    if (outcome == CompareOutcome::InputRejected)
        return;
    if (CheckBox2->isChecked()) {
        Edit8->setFocus();
    } else {
        StringGrid1->setCurrentCell(StringGrid1->rowCount() - 1, std::max(0, StringGrid1->currentColumn()));
        StringGrid1->setFocus();
    }
}

void ComparePanel::SpeedButton21Click()
{
    // The header row, the result rows and the final empty row, as the user sees them (edits too).
    QList<QStringList> grid;
    QStringList header;
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
        const QTableWidgetItem* item = StringGrid1->horizontalHeaderItem(c);
        header << (item ? item->text() : QString());
    }
    grid << header;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < StringGrid1->columnCount(); ++c) {
            const QTableWidgetItem* item = StringGrid1->item(r, c);
            row << (item ? item->text() : QString());
        }
        grid << row;
    }
    try {
        ExportComparisonGrid(grid, 1, QDir::tempPath());
    } catch (...) {
        // A workbook that could not be written says why; no program for it has its own message.
        ShowStandardError(std::current_exception());
    }
}

void ComparePanel::SpeedButton24Click()
{
    AskCleanComparisonGrid(*this);
}

void ComparePanel::SpeedButton22Click()
{
    if (!m_form3)
        return;
    m_form3->show();
    m_form3->raise();
    m_form3->activateWindow();
}

// --- ComparisonWindow: StringGrid1's header row is its horizontal header ---

int ComparePanel::gridRowCount() const
{
    return StringGrid1->rowCount() + 1;
}

void ComparePanel::setGridRowCount(int rows)
{
    StringGrid1->setRowCount(std::max(0, rows - 1));
}

void ComparePanel::setGridCell(int row, int column, const QString& text)
{
    if (row == 0) {
        if (QTableWidgetItem* header = StringGrid1->horizontalHeaderItem(column))
            header->setText(text);
        return;
    }
    QTableWidgetItem* item = StringGrid1->item(row - 1, column);
    if (!item) {
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        StringGrid1->setItem(row - 1, column, item);
    }
    item->setText(text);
    if (text.isEmpty()) {
        // A cleaned cell keeps no mark of the row it held.
        item->setData(Qt::ForegroundRole, QVariant());
        item->setToolTip(QString());
    }
}

void ComparePanel::markGridRow(int row, const QString& reason)
{
    if (row < 1 || row > StringGrid1->rowCount())
        return;
    const QColor grey = StringGrid1->palette().color(QPalette::Disabled, QPalette::Text);
    for (int c = 0; c < CompareColumnCount; ++c) {
        QTableWidgetItem* item = StringGrid1->item(row - 1, c);
        if (!item) {
            if (reason.isEmpty())
                continue;
            item = new QTableWidgetItem;
            StringGrid1->setItem(row - 1, c, item);
        }
        item->setData(Qt::ForegroundRole, reason.isEmpty() ? QVariant() : QVariant(QBrush(grey)));
        if (c == PriceColumn)
            item->setToolTip(reason);
    }
}

int ComparePanel::compareSupplierCount() const
{
    return m_form3 ? m_form3->CheckListBox1->count() : 0;
}

bool ComparePanel::isCompareSupplierTicked(int index) const
{
    return m_form3 && m_form3->isTicked(index);
}

void ComparePanel::tickCompareSupplier(int index)
{
    if (m_form3)
        m_form3->setTicked(index, true);
}

QString ComparePanel::compareSupplierCaption(int index) const
{
    const QListWidgetItem* item = m_form3 ? m_form3->CheckListBox1->item(index) : nullptr;
    return item ? item->text() : QString();
}

void ComparePanel::showWaitWindow()
{
    if (m_form4) {
        m_form4->show();
        m_form4->raise();
    }
    // Also without a wait window the main window takes no input during the run.
    window()->setEnabled(false);
}

void ComparePanel::closeWaitWindow()
{
    if (m_form4)
        m_form4->hide();
    window()->setEnabled(true);
}

void ComparePanel::whileWaiting()
{
    // Input reaches only the disabled main window and the wait window, which take none, so it is
    // dropped now instead of being held back and replayed as clicks once the run is over.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
