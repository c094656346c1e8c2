#pragma once

#include "MainWidgets.h"

#include <QString>

#include <functional>

class ExportFileList;
class QCheckBox;
class QLabel;
class QListWidget;
class QToolButton;

// The "EXPORT PRICES" list panel of the main window: the files of the working folder with their
// ticks, the buttons that refresh, tick and open them, and the button that starts the price
// export. The main window starts the export itself (it owns the progress window and its runs)
// and reads the ticked files and the zero-prices choice from here when the run starts.
class ExportPricesPanel final : public FoldPanel
{
    Q_OBJECT
public:
    explicit ExportPricesPanel(QWidget* parent);

    // The working folder as typed in the main window, read whenever a button needs it.
    std::function<QString()> folder;

    // The items of the file list; the control mirrors them.
    ExportFileList& files() const { return *m_files; }
    // The control, for the maintenance key and its progress lines.
    QListWidget* fileList() const { return m_fileList; }
    QToolButton* foldButton() const { return m_foldButton; }
    QToolButton* exportButton() const { return m_exportButton; }
    QToolButton* matrixButton() const { return m_matrixButton; }

    // "Edit only zero prices".
    bool editsOnlyZeroPrices() const;
    void setEditsOnlyZeroPrices(bool only);
    // The matrix's ".changed.xlsx" copy with the lowest offer; off until ticked.
    bool makesMatrixCopy() const;

    void refreshFileListClicked();
    void tickAllFilesClicked();
    void openSelectedFileClicked();

private:
    void buildControls(); // MainControls.cpp, beside the other panels' looks
    void connectHandlers();
    void showFiles();
    int selectedRow() const;

    ExportFileList* m_files = nullptr;

    QToolButton* m_foldButton = nullptr;         // folds the panel
    QLabel* m_title = nullptr;                   // panel title
    QToolButton* m_refreshFilesButton = nullptr; // refreshes the file list
    QToolButton* m_tickAllFilesButton = nullptr; // ticks or unticks every file
    QToolButton* m_openFileButton = nullptr;     // opens the selected file
    QLabel* m_hint1 = nullptr;                   // instruction line 1
    QLabel* m_hint2 = nullptr;                   // instruction line 2
    QLabel* m_hint3 = nullptr;                   // instruction line 3
    QListWidget* m_fileList = nullptr;           // file list of the working folder
    QCheckBox* m_zeroPricesOnlyBox = nullptr;    // fill only zero prices
    QToolButton* m_exportButton = nullptr;       // starts the workbook price export
    QToolButton* m_matrixButton = nullptr;       // prices the ticked files at the comparison's shops
    QCheckBox* m_matrixCopyBox = nullptr;        // the matrix also writes the changed copy
};
