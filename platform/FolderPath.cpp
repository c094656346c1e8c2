/*
 * Joins folder and file names, adding a separator only where one is missing.
 */
#include "platform/FolderPath.h"

#include <QDir>

QString WithTrailingSeparator(const QString& folder)
{
    // Example: "data" becomes "data" plus the native separator, while "data/" is returned as it
    // is.
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder;
    return folder + QDir::separator();
}

QString PathInFolder(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : WithTrailingSeparator(folder) + name;
}
