#pragma once

#include "export/PriceExportRun.h"
#include "export/SupplierMatrixRun.h"
#include "tables/PartsTableRun.h"

#include <utility>

// The two runs the progress window frames for the main window: the parts table export and the
// price export, each reading the main window's fields as they are when it starts. The price export
// needs no catalogue, but its run starts with the same connection check.
struct ProgressRuns
{
    ProgressRuns(CatalogueConnection* connection, std::function<PartsTableSettings()> partsTableSettings,
                 PriceSheetOpener opener, std::chrono::milliseconds pageDeadline,
                 PriceExportRun::WindowInputs priceExportInputs,
                 SupplierMatrixRun::WindowInputs matrixInputs = {})
        : partsTable(connection, std::move(partsTableSettings)), priceExport(opener, pageDeadline),
          checkedPriceExport(connection, priceExport), matrix(std::move(opener), pageDeadline),
          checkedMatrix(connection, matrix)
    {
        priceExport.setWindowInputs(std::move(priceExportInputs));
        matrix.setWindowInputs(std::move(matrixInputs));
    }

    PartsTableRun partsTable;
    PriceExportRun priceExport;
    CatalogueCheckedRun checkedPriceExport;
    SupplierMatrixRun matrix; // the ticked files at several shops
    CatalogueCheckedRun checkedMatrix;
};
