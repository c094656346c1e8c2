#pragma once

#include "BusyState.h"
#include "MainWidgets.h"
#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "compare/ComparisonRun.h"
#include "compare/PartLookup.h"

#include <QPointer>

#include <functional>

class CatalogueConnection;
class CatalogueLists;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QToolButton;

// The "COMPARE PRICES" list panel of the main window: the part lookup, the comparison run with its
// grid, and the comparison's two secondary windows. It is the run's view of the grid, the
// comparison supplier list and the wait window. m_comparisonGrid's header row is its horizontal header,
// so grid row r (counted with the header) is table row r - 1.
class ComparePanel final : public FoldPanel, public ComparisonWindow
{
    Q_OBJECT
public:
    // A run marks the main window's 'busy' state for its length.
    ComparePanel(QWidget* parent, BusyState& busy);

    // What the lookup and the run read from the main window, given once the window has it.
    void setCatalogue(CatalogueConnection* connection, const CatalogueLists* lists);
    std::function<ComparisonSettings()> settings;

    // The secondary windows, created after the main window; the supplier list must have been
    // filled (CompareSupplierListWindow::fillSuppliers) from the main window's supplier captions.
    void setCompareWindows(CompareSupplierListWindow* supplierList, CompareWaitWindow* waitWindow);
    CompareSupplierListWindow* compareSupplierList() const { return m_supplierWindow; }
    CompareWaitWindow* waitWindow() const { return m_waitWindow; }

    QToolButton* foldButton() const { return m_foldButton; }
    // The grid's header row and column widths, as the window is created.
    void prepareGrid();
    // m_cleanBeforeSearchBox: clean the grid before each search.
    bool cleansBeforeSearch() const;
    void setCleansBeforeSearch(bool clean);

    void partNumberHovered();
    void partNumberKeyPressed(QChar key); // '\r' looks the number up, any other key resets the brand list
    void brandChanged();
    void brandListClosed();
    void showSupplierListClicked();
    void comparePricesClicked();
    void cleanGridClicked();
    // Hands the whole grid to the desktop's spreadsheet program as a new formatted workbook.
    void exportGridClicked();

    // Price history (MainHistory.cpp). The part it is for: the grid's current row first when
    // gridFirst, then the brand list's choice, then the grid's last result; empty when none.
    BrandItemParts historyPart(bool gridFirst) const;
    bool gridHasFocus() const;
    // The menu the grid and the part number field show on a right click, "Alerts ..." and
    // "Price history ..." last; they call openAlerts and openHistory, for the row clicked from the grid.
    QMenu* contextMenuFor(QWidget* control);
    std::function<void(bool gridFirst)> openHistory;
    std::function<void()> openAlerts;
    // Called after each comparison run, however it ended (the alerts are evaluated then).
    std::function<void()> runEnded;

    // ComparisonWindow.
    int gridRowCount() const override;
    void setGridRowCount(int rows) override;
    void setGridCell(int row, int column, const QString& text) override;
    // Greys the row's text and gives its price cell the reason as tooltip.
    void markGridRow(int row, const QString& reason) override;
    int compareSupplierCount() const override;
    bool isCompareSupplierTicked(int index) const override;
    void tickCompareSupplier(int index) override;
    QString compareSupplierCaption(int index) const override;
    void showWaitWindow() override;
    void closeWaitWindow() override;
    void whileWaiting() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void lookupTypedPart();
    void connectHistoryMenus();
    void resetBrandList();

    BusyState& m_busy;
    CatalogueConnection* m_connection = nullptr;
    const CatalogueLists* m_lists = nullptr;
    QPointer<CompareSupplierListWindow> m_supplierWindow;
    QPointer<CompareWaitWindow> m_waitWindow;
    bool m_dropBrandListAgain = false; // "select BRAND" chosen: drop the list once its close-up ran

    QToolButton* m_foldButton = nullptr;         // folds the panel
    QLabel* m_title = nullptr;                   // panel title
    QToolButton* m_supplierListButton = nullptr; // shows the comparison supplier list
    QToolButton* m_cleanGridButton = nullptr;    // cleans the comparison grid
    QToolButton* m_exportGridButton = nullptr;   // exports the comparison grid to a workbook
    QTableWidget* m_comparisonGrid = nullptr;    // comparison grid
    QCheckBox* m_cleanBeforeSearchBox = nullptr; // clean the grid before each search
    QLineEdit* m_partNumberField = nullptr;      // part number to look up
    QComboBox* m_brandBox = nullptr;             // the brand list: parts found for the number
    QToolButton* m_compareButton = nullptr;      // compares the chosen part's prices
};
