#include "export/WorkbookPriceSheet.h"

#include "workbook/Workbook.h"

namespace {

class WorkbookPriceSheet : public PriceSheet
{
public:
    explicit WorkbookPriceSheet(std::unique_ptr<Workbook> book) : m_book(std::move(book)) {}

    int lastRow() const override { return m_book->lastRow(); }
    int lastColumn() const override { return m_book->lastColumn(); }
    QString cellText(int row, int column) const override { return m_book->cellText(row, column); }
    void setCellText(int row, int column, const QString& text) override
    {
        m_book->setCellText(row, column, text);
    }
    void setCellNumber(int row, int column, double value) override
    {
        // A price times the factor carries binary noise (99.79199999999999): the copy holds the
        // number as the general format shows it, at most 15 significant digits (99.792).
        m_book->setCellNumber(row, column, QString::number(value, 'g', 15).toDouble());
    }
    void saveCopyAs(const QString& path) override { m_book->saveCopyAs(path); }

private:
    std::unique_ptr<Workbook> m_book;
};

} // namespace

std::unique_ptr<PriceSheet> OpenPriceWorkbook(const QString& path, const std::function<bool()>& keepWaiting)
{
    return std::make_unique<WorkbookPriceSheet>(Workbook::open(path, keepWaiting));
}
