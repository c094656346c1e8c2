#include "compare/GridExport.h"

#include "platform/Dialogs.h"
#include "platform/SaveBeside.h"
#include "platform/ShellOpen.h"
#include "workbook/FormattedWorkbook.h"

#include <QFile>
#include <QScopeGuard>

bool ExportComparisonGrid(const QList<QStringList>& grid, int headerRows, const QString& folder)
{
    bool opened = false;
    // The empty file holds the name until the workbook replaces it.
    const QString path =
        createUniqueFile(folder, QStringLiteral("Corvinel prices "), QStringLiteral(".xlsx"));
    if (!path.isEmpty()) {
        // Once opened, the spreadsheet program reads the file after we return; otherwise nobody
        // ever would, and it would only fill the temporary folder.
        const auto removeUnopened = qScopeGuard([&] {
            if (!opened)
                QFile::remove(path);
        });
        try {
            saveFormattedWorkbook(path, grid, headerRows);
            opened = ShellOpen(path);
        } catch (const std::exception&) {
            // Reported below, as when nothing opens the workbook.
        }
    }
    if (!opened)
        dialogs().show(QString::fromLatin1(kGridExportFailedMessage), Dialogs::Icon::Error,
                       QStringLiteral("Error"));
    return opened;
}
