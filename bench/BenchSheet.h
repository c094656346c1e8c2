#pragma once

#include "export/PriceExportRun.h"
#include "export/PriceSheet.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace bench {

// Rows of the price export benchmarks' table.
constexpr int kSheetRows = 2000;

// A table in memory: a header and kSheetRows parts of one brand; saving writes nothing. Counts
// the prices written, so a benchmark can tell that every row was priced.
class BenchSheet : public PriceSheet
{
public:
    int lastRow() const override { return kSheetRows + 1; }
    int lastColumn() const override { return 3; }
    QString cellText(int row, int column) const override
    {
        if (auto it = m_written.find({row, column}); it != m_written.end())
            return *it;
        if (row == 1)
            return QStringList{"manufacturer", "reference", "price"}.at(column - 1);
        return column == 1   ? QStringLiteral("BOSCH")
               : column == 2 ? QStringLiteral("P%1").arg(row)
                             : QString();
    }
    void setCellText(int row, int column, const QString& text) override { m_written[{row, column}] = text; }
    void setCellNumber(int row, int column, double value) override
    {
        m_written[{row, column}] = QString::number(value);
        ++priced;
    }
    void saveCopyAs(const QString&) override {}
    static inline int priced = 0;

private:
    QMap<QPair<int, int>, QString> m_written;
};

// The price export inputs of both price export benchmarks: the one file "bench.xlsx" in folder,
// priced by server's "/search" route.
inline PriceExportRun::Inputs BenchInputs(const fixtures::TestHttpServer& server, const QString& folder)
{
    PriceExportRun::Inputs inputs;
    inputs.folderText = folder;
    inputs.checkedFiles = {QStringLiteral("bench.xlsx")};
    inputs.factorText = QStringLiteral("1");
    inputs.site = ParseSiteTemplate(QStringLiteral("<#searchpage>") +
                                    server.url(QStringLiteral("/search?q={_codepart_}")) +
                                    QStringLiteral("</#searchpage><#getstartline><ul></#getstartline>"
                                                   "<#getprice><b>{_price_}</b></#getprice>"));
    return inputs;
}

} // namespace bench
