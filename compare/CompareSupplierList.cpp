/*
 * Reads and writes the comparison ticks as one index list under a fixed key of the settings file
 * in the given folder; each call opens that file anew.
 */
#include "compare/CompareSupplierList.h"

#include "settings/SettingsStore.h"

namespace {
const QString kSection = QString::fromUtf16(CompareTicksSection);
const QString kKey = QString::fromUtf16(CompareTicksKey);
} // namespace

QList<bool> ReadCompareTicks(int count, const QString& folder)
{
    const SettingsStore settings(SettingsFilePath(folder));
    return ReadIndexList(settings.ReadString(kSection, kKey, QString()), count);
}

void StoreCompareTicks(const QList<bool>& ticks, const QString& folder)
{
    SettingsStore settings(SettingsFilePath(folder));
    settings.WriteString(kSection, kKey, WriteIndexList(ticks));
    settings.UpdateFile();
}
