#pragma once

#include <QLatin1String>
#include <QString>

class CatalogueConnection;
class MaintenanceList;

// The catalogue upload: the ticked SQL scripts of the file list run on the catalogue connection,
// re-pointed at the server of the maintenance settings file. Window thread only; the scripts run on
// the connection's thread while the window handles its events.

inline constexpr QLatin1String kMySqlFailurePrefix{"Setting for Mysql : Error connecting to Mysql ["};

// The item text with the load's percentage: a bracketed part of the text becomes "[37%]", every
// occurrence of it; a text without "]" gets "[37%] " in front.
QString WithPercentTag(const QString& itemText, int percent);

// The whole upload: reads [ConToMySqlForUploadFiles] of the maintenance settings file at
// 'settingsPath', closes 'connection' and gives it that server, database, user and password (the
// port stays), connects, then restores every ticked item of 'list' in list order from 'folder'
// (ending in a separator) + the item's file name: each is selected while it loads, shows its progress
// in its text, and is unticked once loaded. On any failure the connection is closed and the one
// failure message (kMySqlFailurePrefix + error type + " : " + error text + "]") is shown; the
// scripts loaded before stay loaded and unticked, the failing one and those after stay ticked. At
// the end, whatever happened, the connection gets back the server, port, database, user and password
// it had and is re-connected as the reconnect button does (the status line tells the result). Never
// throws; true when every ticked script was loaded.
bool UploadCatalogueScripts(CatalogueConnection& connection, const QString& settingsPath,
                            const QString& folder, MaintenanceList& list);
