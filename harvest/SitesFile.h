#pragma once

#include "harvest/SiteTable.h"
#include "settings/SettingsFiles.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The deployment's sites file: a JSON object whose keys are row numbers "0".."95", each naming a
// row's "host" (scheme and host) and optionally its "caption" and template fields, taken literally,
// and the shop's limits "maxConnections" (1..96 requests at once) and "minIntervalMs" (0..600000
// between two requests), whole JSON numbers.
// The program only reads it.
//
//   { "91": { "host": "http://127.0.0.1:8123", "caption": "DEMO SHOP 1 (LOCAL)" } }

inline constexpr char kSitesFileName[] = "Sites.json";
// Files larger than this are refused unread.
inline constexpr qint64 kSitesFileMaxBytes = 1024 * 1024;

// Where the sites file is looked for: without a folder, the shipped file as ShippedFile() finds it
// (the program folder's copy, else the one beside the executable); else in 'folder'.
QString SitesFilePath();
QString SitesFilePath(const QString& folder);

// The rows of a sites file; nullopt when there is no file. Throws FileError, naming the file and
// the first problem, when the file cannot be read or breaks a rule: not JSON, a key that is not a
// row number 0..95 or a known field, a key given twice, a value that is not text (a limit that is
// not a whole number in its bounds), a host that is
// not an http or https scheme and host, a caption for rows 0..24, a search address not starting
// with "/", a value holding a template tag, or captions that would move "EBAY." off rows 32..40.
std::optional<SiteSettings> ReadSitesFile(const QString& path);
// The same checks on the bytes of a file; 'path' only names it in the message.
SiteSettings ParseSitesFile(const QByteArray& bytes, const QString& path);

// Start-up: installs the rows of the file at 'path'. A file that cannot be used is reported in one
// warning message box, and the built-in table stays; returns false then.
bool LoadSitesFile(const QString& path = SitesFilePath());
