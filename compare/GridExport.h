#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The comparison grid handed to the desktop's spreadsheet program: written as a new formatted
// workbook (header rows bold with medium borders, the rest with thin borders, columns fitted)
// under a name no file in 'folder' has, then opened through the shell; the user saves it where
// they like from there, so the file stays. When nothing opens the workbook, removes it, shows
// kGridExportFailedMessage titled "Error" with the error icon and returns false. When the workbook
// cannot be written (no folder, a full disk, no permission, a cell too long), removes what was
// begun and throws the error that says why (FileError, WorkbookError). Window thread.
inline constexpr char kGridExportFailedMessage[] = "Could not start the MS Excel. Action canceled.";

bool ExportComparisonGrid(const QList<QStringList>& grid, int headerRows, const QString& folder);
