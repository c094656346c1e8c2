/*
 * Uploads the ticked SQL scripts of a maintenance list through the catalogue connection,
 * temporarily pointed at the upload server. UploadCatalogueScripts saves the connection's values,
 * reads the upload server from the settings file, connects and calls loadTicked, which runs
 * RestoreScript for each ticked item on the connection's thread. Percent progress is posted back
 * to the window thread and written into that item's text by WithPercentTag. Any exception closes
 * the connection and shows one message; afterwards the saved values are always put back and the
 * connection re-connected.
 */
#include "catalogue/CatalogueUpload.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/DumpLoader.h"
#include "catalogue/MaintenanceList.h"
#include "harvest/TextHelpers.h"
#include "platform/Dialogs.h"
#include "settings/SettingsStore.h"

namespace {
struct ServerValues
{
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;
};

const QString kUploadSection = QStringLiteral("ConToMySqlForUploadFiles");

void pointAtUploadServer(CatalogueConnection& connection, const QString& settingsPath)
{
    const SettingsStore settings(settingsPath);
    connection.Close();
    connection.setHost(settings.ReadString(kUploadSection, QStringLiteral("Server"), QString()));
    connection.setDatabaseName(settings.ReadString(kUploadSection, QStringLiteral("Database"), QString()));
    connection.setUserName(settings.ReadString(kUploadSection, QStringLiteral("Login"), QString()));
    connection.setPassword(settings.ReadString(kUploadSection, QStringLiteral("Pass"), QString()));
}

void loadTicked(CatalogueConnection& connection, const QString& folder, MaintenanceList& list)
{
    // The window repaints now and then while a script loads, not after every statement.
    const CatalogueConnection::KeepWaitingScope waiting(connection, [&list] {
        list.processEvents();
        return true;
    });
    const int count = list.count();
    // The count is re-read each pass as well, because the list's events are handled during the
    // loop and it may hold fewer items than at the start.
    for (int i = 0; i < count && i < list.count(); ++i) {
        if (!list.isTicked(i))
            continue;
        list.selectItem(i);
        // The script runs on the connection's thread; its progress comes back to this one and goes
        // to the item being loaded, whichever item the user selects meanwhile.
        connection.runOnConnection([path = folder + list.itemFileName(i), i,
                                    target = &list](QSqlDatabase& db, const CatalogueThread::Post& post) {
            // The callback runs on the connection's thread, so it only posts; the text is changed
            // later on the window thread.
            RestoreScript(db, path, [&post, i, target](int percent) {
                post([i, target, percent] {
                    const QString text = target->itemText(i);
                    const QString tagged = WithPercentTag(text, percent);
                    if (tagged != text)
                        target->setItemText(i, tagged);
                });
            });
        });
        // Reached only when the script ran without throwing; a failing item stays ticked.
        list.untick(i);
        list.processEvents();
    }
}
} // namespace

QString WithPercentTag(const QString& itemText, int percent)
{
    const QString tag = QLatin1Char('[') + QString::number(percent) + QLatin1String("%]");
    // A text without "]", such as "Brands.sql" at 37, becomes "[37%] Brands.sql"; "[12%]
    // Brands.sql" then has its "[12%]" replaced to give "[37%] Brands.sql".
    if (!itemText.contains(QLatin1Char(']')))
        return tag + QLatin1Char(' ') + itemText;
    const QString old =
        QLatin1Char('[') + TextBetween(itemText, QStringLiteral("["), QStringLiteral("]")) + QLatin1Char(']');
    return ReplaceAllIgnoreCase(itemText, old, tag);
}

bool UploadCatalogueScripts(CatalogueConnection& connection, const QString& settingsPath,
                            const QString& folder, MaintenanceList& list)
{
    // Saved before pointAtUploadServer overwrites them; the port is saved too, though only host,
    // database, user and password are changed.
    const ServerValues catalogue{connection.host(), connection.port(), connection.databaseName(),
                                 connection.userName(), connection.password()};
    bool loaded = true;
    try {
        pointAtUploadServer(connection, settingsPath);
        connection.Open();
        loadTicked(connection, folder, list);
    } catch (const std::exception& error) {
        connection.Close();
        UserDialogs().show(MaintenanceFailureText(kMySqlFailurePrefix, error));
        loaded = false;
    }
    // Left on the upload server, the catalogue functions would query a server without the catalogue.
    connection.Close();
    connection.setHost(catalogue.host);
    connection.setPort(catalogue.port);
    connection.setDatabaseName(catalogue.database);
    connection.setUserName(catalogue.user);
    connection.setPassword(catalogue.password);
    connection.Reconnect();
    return loaded;
}
