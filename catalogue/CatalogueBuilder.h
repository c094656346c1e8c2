#pragma once

#include <QLatin1String>
#include <QString>

class MaintenanceList;
class TecDocConnection;

// The catalogue builder: a TecDoc catalogue read through ODBC becomes the six SQL scripts that
// create and fill the catalogue database. Runs on the window thread; the window handles its events
// only after each progress line, between the stages.

// The scripts, in the order they are written.
inline constexpr QLatin1String kCreationScriptName{"1-CREATING_DATABASE_AND_TABLES.sql"};
inline constexpr QLatin1String kLanguageScriptName{"language.sql"};
inline constexpr QLatin1String kSupplierScriptName{"suppliers.sql"};
inline constexpr QLatin1String kTradeGroupScriptName{"tradegroups.sql"};
inline constexpr QLatin1String kDataTextScriptName{"datatext.sql"};
inline constexpr QLatin1String kPartScriptName{"parts.sql"};

inline constexpr QLatin1String kBuildDoneMessage{"Data were successfully created !!!"};
inline constexpr QLatin1String kTecDocFailurePrefix{"Setting for TecDoc : Error connecting to TecDoc ["};

// Tuples per INSERT statement at most in the trade group, text and part scripts.
inline constexpr int kTuplesPerStatement = 1000;

// The text escaped for a single-quoted MySQL string: backslash, apostrophe, double quote, NUL,
// LF, CR and code 26 each become a backslash sequence (the backslash first, so the ones added
// later are not doubled).
QString EscapeSqlString(const QString& text);

// The whole build: reads [ConToTD] of the maintenance settings file at 'settingsPath', connects
// 'tecdoc' with those four values, writes the six scripts into 'folder' (ending in a separator),
// adds a progress line to 'list' after each stage and ends with the success message or the one
// failure message (kTecDocFailurePrefix + error type + " : " + error text + "]"), then closes the
// connection. The file list stops sorting first. Scripts are UTF-8 with a byte-order mark and
// CR LF; each data script is created anew and, when its stage fails, keeps what was written until
// then. Never throws; true when all six scripts were written.
bool BuildCatalogueScripts(TecDocConnection& tecdoc, const QString& settingsPath, const QString& folder,
                           MaintenanceList& list);
