/*
 * Locates the local history file in the program folder. Reads the shared server and the alert mail
 * address from the settings file through SettingsStore. Each reader opens its own store, so the
 * calls need no order.
 */
#include "history/HistorySettings.h"

#include "settings/SettingsStore.h"

namespace {
const QString kSection = QStringLiteral("PRICEHISTORY");
const QString kFileName = QStringLiteral("PriceHistory.sqlite");
} // namespace

QString HistoryFilePath(const QString& folder)
{
    return folder + kFileName;
}

bool IsHistoryFileName(const QString& fileName)
{
    if (!fileName.startsWith(kFileName))
        return false;
    // Only the exact name or the name plus one SQLite suffix matches: "PriceHistory.sqlite-wal"
    // passes, "PriceHistory.sqlite.bak" is rejected.
    const QStringView rest = QStringView(fileName).mid(kFileName.size());
    return rest.isEmpty() || rest == u"-wal" || rest == u"-shm" || rest == u"-journal";
}

std::optional<HistoryServer> ReadHistoryServer(const QString& settingsPath)
{
    const SettingsStore store(settingsPath);
    if (!store.SectionExists(kSection))
        return std::nullopt;
    HistoryServer server;
    server.server = store.ReadString(kSection, QStringLiteral("Server"), QString()).trimmed();
    // A Server value that is blank after trimming counts as no server, as if the section were
    // missing.
    if (server.server.isEmpty())
        return std::nullopt;
    server.port = store.ReadInteger(kSection, QStringLiteral("Port"), 3306);
    // A port outside 1..65535, such as 0 or 70000, falls back to 3306.
    if (server.port <= 0 || server.port > 65535)
        server.port = 3306;
    server.database = store.ReadString(kSection, QStringLiteral("Database"), QString());
    server.login = store.ReadString(kSection, QStringLiteral("Login"), QString());
    server.password = store.ReadString(kSection, QStringLiteral("Pass"), QString());
    return server;
}

QString ReadAlertMail(const QString& settingsPath)
{
    const SettingsStore store(settingsPath);
    return store.ReadString(QStringLiteral("ALERTS"), QStringLiteral("Mail"), QString()).trimmed();
}
