#pragma once

#include "workbook/WorkbookError.h"

#include <QString>

#include <functional>
#include <memory>

namespace workbook::detail {
class BookData;
}

// The one reader and writer of users' workbooks. Opens .xlsx and .xlsm natively, .csv/.tsv/.txt
// as text tables, and .xls/.xlsb/.ods through LibreOffice in headless mode when it is installed.
// Works on the first worksheet (the first sheet in the workbook's order that is a worksheet).
// Rows and columns count from 1; rows up to 1,048,576, columns up to 16,384.
//
// The source file is only ever read. Edits stay in memory until saveCopyAs writes a new .xlsx:
// every package part that was not edited is copied byte for byte, and in the edited sheet only the
// rows holding edited cells are rewritten; everything else in it is kept as it was.
//
// Bounds against hostile files: a part may inflate to at most kMaxPartBytes, at most 1,000 times
// its compressed size when it is larger than 1 MiB; DOCTYPEs and entities other than the XML ones
// are refused; malformed XML, encrypted workbooks and references outside the sheet's bounds end
// the open with a WorkbookError. Memory stays near a few bytes per cell and per string character.
//
// Not thread-safe: one thread uses one workbook. Any number of workbooks may be open at once.
class Workbook
{
public:
    static constexpr qint64 kMaxPartBytes = WorkbookLimits::kMaxPartBytes;
    static constexpr int kMaxRow = WorkbookLimits::kMaxRow;
    static constexpr int kMaxColumn = WorkbookLimits::kMaxColumn;

    // Throws WorkbookError when the file cannot be opened or is not a workbook we can read.
    // 'keepWaiting', when given, is called about every 30 ms while a conversion by LibreOffice
    // runs, so the caller's window can answer its user; false ends the conversion at once (its
    // process killed, its temporary files removed) and the open with WorkbookAbandoned.
    static std::unique_ptr<Workbook> open(const QString& path, const std::function<bool()>& keepWaiting = {});
    ~Workbook(); // releases everything, including a temporary conversion of the source
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Lower-right corner of the cells present in the first worksheet (written ones included),
    // whatever its dimension element says; 0 and 0 for an empty sheet.
    int lastRow() const;
    int lastColumn() const;

    // The cell's value as text: strings (rich text runs joined), numbers as the shortest text of at
    // most 15 significant digits ("12", "12.5", "1E+20"), "TRUE"/"FALSE", error values ("#N/A"),
    // formulas by their cached value, dates as their serial number. Empty for an empty cell and
    // for a position outside the sheet.
    QString cellText(int row, int column) const;

    // Write a text or a number, keeping the cell's style; a formula in the cell is replaced.
    // Throws WorkbookError for a position outside the sheet, a cell inside an array formula's
    // range (as a spreadsheet refuses to change part of an array), a text longer than 32,767
    // characters or a number that is not finite.
    void setCellText(int row, int column, const QString& text);
    void setCellNumber(int row, int column, double value);

    // Writes the workbook with its edits as an .xlsx (macros of an .xlsm dropped) to 'path': beside
    // it first, then renamed into place, so an earlier file of that name survives a failure.
    // Throws WorkbookError on failure and when 'path' is the source file itself.
    void saveCopyAs(const QString& path);

    // True when .xls/.xlsb/.ods files can be opened (LibreOffice's soffice is installed).
    static bool officeConversionAvailable();

private:
    explicit Workbook(std::unique_ptr<workbook::detail::BookData> data);
    std::unique_ptr<workbook::detail::BookData> m_data;
};
