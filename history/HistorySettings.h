#pragma once

#include "history/PriceHistoryStore.h"

#include <QString>

#include <optional>

// The local history file in a program folder (with its trailing separator): PriceHistory.sqlite.
QString HistoryFilePath(const QString& folder);

// The shared server of the settings file's [PRICEHISTORY] section (Server, Port, Database, Login,
// Pass); nullopt without a section or with an empty Server. Port 3306 when missing or not a number.
std::optional<HistoryServer> ReadHistoryServer(const QString& settingsPath);
