#pragma once

#include "BusyState.h"
#include "MainWidgets.h"
#include "compare/ComparisonRun.h"
#include "compare/ListBrandsForComparePrices.h"
#include "compare/PartLookup.h"
#include "compare/WaitCompare.h"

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
// comparison supplier list and the wait window. StringGrid1's header row is its horizontal header,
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
    // filled (TForm3::FormCreate) from the main window's supplier captions.
    void setCompareWindows(TForm3* supplierList, TForm4* waitWindow);
    TForm3* compareSupplierList() const { return m_form3; }
    TForm4* waitWindow() const { return m_form4; }

    QToolButton* foldButton() const { return SpeedButton20; }
    // The grid's header row and column widths, as the window is created.
    void prepareGrid();
    // CheckBox2: clean the grid before each search.
    bool cleansBeforeSearch() const;
    void setCleansBeforeSearch(bool clean);

    void Edit8MouseEnter();
    void Edit8KeyPress(QChar key); // '\r' looks the number up, any other key resets the brand list
    void ComboBox4Change();
    void ComboBox4CloseUp();
    void SpeedButton22Click();
    void SpeedButton23Click();
    void SpeedButton24Click();
    // Hands the whole grid to the desktop's spreadsheet program as a new formatted workbook.
    void SpeedButton21Click();

    // Price history (MainHistory.cpp). The part it is for: the grid's current row first when
    // gridFirst, then the brand list's choice, then the grid's last result; empty when none.
    BrandItemParts historyPart(bool gridFirst) const;
    bool gridHasFocus() const;
    // The menu the grid and the part number field show on a right click, "Price history ..." last;
    // it calls openHistory, for the row clicked from the grid.
    QMenu* contextMenuFor(QWidget* control);
    std::function<void(bool gridFirst)> openHistory;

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
    QPointer<TForm3> m_form3;
    QPointer<TForm4> m_form4;
    bool m_dropBrandListAgain = false; // "select BRAND" chosen: drop the list once its close-up ran

    QToolButton* SpeedButton20 = nullptr; // folds the panel
    QLabel* Label26 = nullptr;            // panel title
    QToolButton* SpeedButton22 = nullptr; // shows the comparison supplier list
    QToolButton* SpeedButton24 = nullptr; // cleans the comparison grid
    QToolButton* SpeedButton21 = nullptr; // exports the comparison grid to a workbook
    QTableWidget* StringGrid1 = nullptr;  // comparison grid
    QCheckBox* CheckBox2 = nullptr;       // clean the grid before each search
    QLineEdit* Edit8 = nullptr;           // part number to look up
    QComboBox* ComboBox4 = nullptr;       // the brand list: parts found for the number
    QToolButton* SpeedButton23 = nullptr; // compares the chosen part's prices
};
