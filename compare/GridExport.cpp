#include "compare/GridExport.h"

#include "export/workbook/FormattedWorkbook.h"
#include "platform/Dialogs.h"
#include "platform/ShellOpen.h"

#include <QDir>
#include <QTemporaryFile>

bool ExportComparisonGrid(const QList<QStringList>& grid, int headerRows, const QString& folder)
{
    bool opened = false;
    try {
        // The empty file holds the name until the workbook replaces it.
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral("Corvinel prices XXXXXX.xlsx")));
        file.setAutoRemove(false);
        if (file.open()) {
            const QString path = file.fileName();
            file.close();
            try {
                saveFormattedWorkbook(path, grid, headerRows);
                opened = ShellOpen(path);
            } catch (...) {
                QFile::remove(path);
                throw;
            }
        }
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened)
        dialogs().show(QString::fromLatin1(kGridExportFailedMessage), Dialogs::Icon::Error,
                       QStringLiteral("Error"));
    return opened;
}
