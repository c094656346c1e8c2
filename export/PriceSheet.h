#pragma once

#include <QString>

#include <functional>
#include <memory>

// The first worksheet of a price workbook as the price export uses it: the operations of the
// workbook access layer the run needs, so the run is tested on sheets held in memory. Rows and
// columns count from 1. What fails throws (AppError and friends). Window thread only.
class PriceSheet
{
public:
    virtual ~PriceSheet() = default;

    // The lower-right corner of the used cells; 0 for an empty sheet.
    virtual int lastRow() const = 0;
    virtual int lastColumn() const = 0;
    // The cell's value as text, empty for an empty cell.
    virtual QString cellText(int row, int column) const = 0;
    virtual void setCellText(int row, int column, const QString& text) = 0;
    virtual void setCellNumber(int row, int column, double value) = 0;
    // Writes the sheet's workbook with its edits as an .xlsx to 'path'; the source is not written.
    virtual void saveCopyAs(const QString& path) = 0;
};

// Opens the workbook at 'path'; throws when it cannot be opened. A slow open (a conversion) calls
// 'keepWaiting' now and then and is given up, with an error, when it returns false.
using PriceSheetOpener =
    std::function<std::unique_ptr<PriceSheet>(const QString& path, const std::function<bool()>& keepWaiting)>;
