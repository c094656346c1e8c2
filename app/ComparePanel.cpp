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
    NameControls({{m_foldButton, "SpeedButton20"},
                  {m_title, "Label26"},
                  {m_supplierListButton, "SpeedButton22"},
                  {m_cleanGridButton, "SpeedButton24"},
                  {m_exportGridButton, "SpeedButton21"},
                  {m_comparisonGrid, "StringGrid1"},
                  {m_cleanBeforeSearchBox, "CheckBox2"},
                  {m_partNumberField, "Edit8"},
                  {m_brandBox, "ComboBox4"},
                  {m_compareButton, "SpeedButton23"}});
    connectHandlers();
}

void ComparePanel::setCatalogue(CatalogueConnection* connection, const CatalogueLists* lists)
{
    m_connection = connection;
    m_lists = lists;
}

void ComparePanel::prepareGrid()
{
    m_comparisonGrid->setColumnCount(5);
    m_comparisonGrid->setRowCount(1);
    m_comparisonGrid->setHorizontalHeaderLabels({QStringLiteral("price"), QStringLiteral("SUPPLIER"),
                                                 QStringLiteral("manufacturer"), QStringLiteral("reference"),
                                                 QStringLiteral("name")});
    const int widths[] = {75, 160, 100, 150, 300};
    for (int c = 0; c < 5; ++c)
        m_comparisonGrid->setColumnWidth(c, widths[c]);
}

bool ComparePanel::cleansBeforeSearch() const
{
    return m_cleanBeforeSearchBox->isChecked();
}

void ComparePanel::setCleansBeforeSearch(bool clean)
{
    m_cleanBeforeSearchBox->setChecked(clean);
}

void ComparePanel::connectHandlers()
{
    connect(m_supplierListButton, &QToolButton::clicked, this, &ComparePanel::showSupplierListClicked);
    connect(m_compareButton, &QToolButton::clicked, this, &ComparePanel::comparePricesClicked);
    connect(m_cleanGridButton, &QToolButton::clicked, this, &ComparePanel::cleanGridClicked);
    connect(m_exportGridButton, &QToolButton::clicked, this, &ComparePanel::exportGridClicked);
    // The user's choice only; the lookup fills the list with its signals blocked.
    connect(m_brandBox, &QComboBox::activated, this, &ComparePanel::brandChanged);
    m_partNumberField->installEventFilter(this);
    connectHistoryMenus();
}

void ComparePanel::setCompareWindows(CompareSupplierListWindow* supplierList, CompareWaitWindow* waitWindow)
{
    m_supplierWindow = supplierList;
    m_waitWindow = waitWindow;
    if (m_supplierWindow)
        m_supplierWindow->reportError = [](const std::exception& error) { ShowStandardError(error); };
}

bool ComparePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_partNumberField) {
        if (event->type() == QEvent::Enter) {
            partNumberHovered();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                partNumberKeyPressed(QLatin1Char('\r'));
                return true;
            }
            // Keys that type something; the field then takes the key as usual.
            if (!key->text().isEmpty())
                partNumberKeyPressed(key->text().front());
        }
    }
    return FoldPanel::eventFilter(watched, event);
}

void ComparePanel::partNumberHovered()
{
    m_partNumberField->setFocus();
    m_partNumberField->selectAll();
}

void ComparePanel::partNumberKeyPressed(QChar key)
{
    if (key == QLatin1Char('\r'))
        lookupTypedPart();
    else if (m_brandBox->count() > 1)
        resetBrandList();
}

void ComparePanel::lookupTypedPart()
{
    QStringList items;
    try {
        items = LookupPart(*m_connection, m_partNumberField->text(), TradeGroupNamesOf(*m_lists));
    } catch (...) {
        // The list keeps what it had.
        ShowStandardError(std::current_exception());
        return;
    }
    {
        const QSignalBlocker blocker(m_brandBox);
        m_brandBox->clear();
        m_brandBox->addItems(items);
        m_brandBox->setCurrentIndex(-1);
    }
    if (m_brandBox->count() > 1) {
        m_brandBox->setFocus();
        m_brandBox->showPopup();
    }
}

void ComparePanel::resetBrandList()
{
    const QSignalBlocker blocker(m_brandBox);
    m_brandBox->clear();
    m_brandBox->addItems(EmptyBrandList());
    m_brandBox->setCurrentIndex(0);
}

void ComparePanel::brandChanged()
{
    if (m_brandBox->currentIndex() > 0)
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
                m_brandBox->showPopup();
            }
        },
        Qt::QueuedConnection);
}

void ComparePanel::brandListClosed()
{
    m_compareButton->click();
    if (m_dropBrandListAgain) {
        m_dropBrandListAgain = false;
        if (m_brandBox->currentIndex() <= 0)
            m_brandBox->showPopup();
    }
}

void ComparePanel::comparePricesClicked()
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
            outcome = CompareChosenItem(m_brandBox->currentText(), m_cleanBeforeSearchBox->isChecked(),
                                        m_connection, *this, settings());
        } catch (...) {
            // Reported here rather than in the event loop: a throw through Qt's signal code is unsafe.
            failure = std::current_exception();
        }
    }
    // A failed run may have recorded some rows too.
    if (runEnded)
        runEnded();
    if (failure) {
        ShowStandardError(failure);
        return;
    }
    if (outcome == CompareOutcome::InputRejected)
        return;
    if (m_cleanBeforeSearchBox->isChecked()) {
        m_partNumberField->setFocus();
    } else {
        m_comparisonGrid->setCurrentCell(m_comparisonGrid->rowCount() - 1,
                                         std::max(0, m_comparisonGrid->currentColumn()));
        m_comparisonGrid->setFocus();
    }
}

void ComparePanel::exportGridClicked()
{
    // The header row, the result rows and the final empty row, as the user sees them (edits too).
    QList<QStringList> grid;
    QStringList header;
    for (int c = 0; c < m_comparisonGrid->columnCount(); ++c) {
        const QTableWidgetItem* item = m_comparisonGrid->horizontalHeaderItem(c);
        header << (item ? item->text() : QString());
    }
    grid << header;
    for (int r = 0; r < m_comparisonGrid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_comparisonGrid->columnCount(); ++c) {
            const QTableWidgetItem* item = m_comparisonGrid->item(r, c);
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

void ComparePanel::cleanGridClicked()
{
    AskCleanComparisonGrid(*this);
}

void ComparePanel::showSupplierListClicked()
{
    if (!m_supplierWindow)
        return;
    m_supplierWindow->show();
    m_supplierWindow->raise();
    m_supplierWindow->activateWindow();
}

// --- ComparisonWindow: m_comparisonGrid's header row is its horizontal header ---

int ComparePanel::gridRowCount() const
{
    return m_comparisonGrid->rowCount() + 1;
}

void ComparePanel::setGridRowCount(int rows)
{
    m_comparisonGrid->setRowCount(std::max(0, rows - 1));
}

void ComparePanel::setGridCell(int row, int column, const QString& text)
{
    if (row == 0) {
        if (QTableWidgetItem* header = m_comparisonGrid->horizontalHeaderItem(column))
            header->setText(text);
        return;
    }
    QTableWidgetItem* item = m_comparisonGrid->item(row - 1, column);
    if (!item) {
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        m_comparisonGrid->setItem(row - 1, column, item);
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
    if (row < 1 || row > m_comparisonGrid->rowCount())
        return;
    const QColor grey = m_comparisonGrid->palette().color(QPalette::Disabled, QPalette::Text);
    for (int c = 0; c < CompareColumnCount; ++c) {
        QTableWidgetItem* item = m_comparisonGrid->item(row - 1, c);
        if (!item) {
            if (reason.isEmpty())
                continue;
            item = new QTableWidgetItem;
            m_comparisonGrid->setItem(row - 1, c, item);
        }
        item->setData(Qt::ForegroundRole, reason.isEmpty() ? QVariant() : QVariant(QBrush(grey)));
        if (c == PriceColumn)
            item->setToolTip(reason);
    }
}

int ComparePanel::compareSupplierCount() const
{
    return m_supplierWindow ? m_supplierWindow->supplierList->count() : 0;
}

bool ComparePanel::isCompareSupplierTicked(int index) const
{
    return m_supplierWindow && m_supplierWindow->isTicked(index);
}

void ComparePanel::tickCompareSupplier(int index)
{
    if (m_supplierWindow)
        m_supplierWindow->setTicked(index, true);
}

QString ComparePanel::compareSupplierCaption(int index) const
{
    const QListWidgetItem* item = m_supplierWindow ? m_supplierWindow->supplierList->item(index) : nullptr;
    return item ? item->text() : QString();
}

void ComparePanel::showWaitWindow()
{
    if (m_waitWindow) {
        m_waitWindow->show();
        m_waitWindow->raise();
    }
    // Also without a wait window the main window takes no input during the run.
    window()->setEnabled(false);
}

void ComparePanel::closeWaitWindow()
{
    if (m_waitWindow)
        m_waitWindow->hide();
    window()->setEnabled(true);
}

void ComparePanel::whileWaiting()
{
    // Input reaches only the disabled main window and the wait window, which take none, so it is
    // dropped now instead of being held back and replayed as clicks once the run is over.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
