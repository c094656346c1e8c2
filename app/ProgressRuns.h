#pragma once

#include "export/PriceExportRun.h"
#include "tables/PartsTableRun.h"

#include <utility>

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
};
