#pragma once

#include "history/PriceHistoryStore.h"

#include <QString>

#include <optional>

// The local history file in a program folder (with its trailing separator): PriceHistory.sqlite.
QString HistoryFilePath(const QString& folder);
// True for the names of the local history and of SQLite's files beside it (-wal, -shm, -journal).
// Nothing but SQLite may open them: closing any other descriptor of them would drop SQLite's locks.
bool IsHistoryFileName(const QString& fileName);

// The shared server of the settings file's [PRICEHISTORY] section (Server, Port, Database, Login,
// Pass); nullopt without a section or with an empty Server. Port 3306 when missing or not a number.
std::optional<HistoryServer> ReadHistoryServer(const QString& settingsPath);

// The address of the mail an unattended run sends when it fired alerts: [ALERTS] Mail of the
// settings file, trimmed; empty when not set.
QString ReadAlertMail(const QString& settingsPath);
