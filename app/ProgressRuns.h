#pragma once

#include "export/PriceExportRun.h"
#include "tables/PartsTableRun.h"

#include <functional>
#include <memory>
#include <utility>

// A run, then a step of the main window's once it ended, however it ended.
class ThenRun final : public WindowRun
{
public:
    ThenRun(WindowRun& inner, std::function<void()> then) : m_inner(inner), m_then(std::move(then)) {}
    bool start() override { return m_inner.start(); }
    void run(RunWindow& window) override { m_inner.run(window); }
    void finish() override
    {
        try {
            m_inner.finish();
        } catch (...) {
            m_then();
            throw;
        }
        m_then();
    }

private:
    WindowRun& m_inner;
    std::function<void()> m_then;
};

// The two runs the progress window frames for the main window: the parts table export and the
// price export, each reading the main window's fields as they are when it starts. The price export
// needs no catalogue, but its run starts with the same connection check.
struct ProgressRuns
{
    ProgressRuns(CatalogueConnection* connection, std::function<PartsTableSettings()> partsTableSettings,
                 PriceSheetOpener opener, std::chrono::milliseconds pageDeadline,
                 PriceExportRun::WindowInputs priceExportInputs)
        : partsTable(connection, std::move(partsTableSettings)), priceExport(std::move(opener), pageDeadline),
          checkedPriceExport(connection, priceExport)
    {
        priceExport.setWindowInputs(std::move(priceExportInputs));
    }

    PartsTableRun partsTable;
    PriceExportRun priceExport;
    CatalogueCheckedRun checkedPriceExport;
    // The price export as the window starts it: the alerts are evaluated after it.
    std::unique_ptr<ThenRun> alertedPriceExport;
};
