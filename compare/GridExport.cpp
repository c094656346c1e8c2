#include "compare/GridExport.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/SaveBeside.h"
#include "platform/ShellOpen.h"
#include "workbook/FormattedWorkbook.h"

#include <QFile>
#include <QScopeGuard>

bool ExportComparisonGrid(const QList<QStringList>& grid, int headerRows, const QString& folder)
{
    // The empty file holds the name until the workbook replaces it.
    QString reason;
    const QString path =
        CreateUniqueFile(folder, QStringLiteral("Corvinel prices "), QStringLiteral(".xlsx"), &reason);
    if (path.isEmpty())
        throw FileError(reason);
    bool opened = false;
    // Once opened, the spreadsheet program reads the file after we return; otherwise nobody ever
    // would, and it would only fill the temporary folder.
    const auto removeUnopened = qScopeGuard([&] {
        if (!opened)
            QFile::remove(path);
    });
    SaveFormattedWorkbook(path, grid, headerRows);
    opened = ShellOpen(path);
    if (!opened)
        UserDialogs().show(QString::fromLatin1(kGridExportFailedMessage), Dialogs::Icon::Error,
                           QStringLiteral("Error"));
    return opened;
}
