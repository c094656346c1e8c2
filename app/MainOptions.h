#pragma once

#include "export/PriceSheet.h"
#include "harvest/InternetSession.h"
#include "harvest/PageRequest.h"
#include "maint/ProgramUpdate.h"

#include <QString>

#include <chrono>

// Where the main window finds its files and servers; tests pass their own folder and addresses.
struct MainOptions
{
    QString folder;         // the program folder (ProgramFolder()), with its trailing separator
    QString updateHost;     // host of the version history
    QString programVersion; // major.minor.release
    std::chrono::milliseconds releaseDeadline{10000};
    bool releaseCheck = true;
    // Plain-http page deadline of each comparison job, and the limits of the comparison's session.
    std::chrono::milliseconds pageDeadline = kPageDeadline;
    TransferLimits transferLimits;
    UpdateSettings update; // the program update, from the deployment's update host
    // How the price export opens a workbook; the workbook access layer when empty.
    PriceSheetOpener priceSheetOpener;
    static MainOptions defaults();
};
