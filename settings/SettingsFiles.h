#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Names and formats of the files kept in the program folder.

// The program folder, with a trailing separator: where every file of the program is read and
// written. It is the executable's folder when the program may write there (a copy unpacked into a
// folder of its own), otherwise the per-user folder $XDG_DATA_HOME/Corvinel (~/.local/share/Corvinel),
// created here when missing. An installed program (its desktop entry in ../share/applications) always
// takes the per-user folder, also when run by a user who could write beside it. Decided at the first
// call, which must come after the application object exists; tests pass their own folder wherever a
// function takes 'folder'.
QString ProgramFolder();
// The folder of the running executable, with a trailing separator; not necessarily writable.
QString ExecutableFolder();
// The decision behind ProgramFolder(), for any pair of folders (each with a trailing separator).
// Creates 'userFolder' (for its owner only) when it is chosen and missing; a failure to create it
// shows at the first save.
QString ChooseProgramFolder(const QString& executableFolder, const QString& userFolder);

// A read-only file that a deployment may ship beside the executable (Marrowgate.ini, Sites.json):
// the program folder's copy when there is one, else the path beside the executable (which need not
// exist either).
QString ShippedFile(const QString& name);
// The same for any pair of folders, for tests.
QString ShippedFilePath(const QString& name, const QString& programFolder, const QString& executableFolder);

QString SettingsFilePath(const QString& folder = ProgramFolder()); // Tesmarin.ini
QString BrandCachePath(const QString& folder = ProgramFolder());   // ListOfBrands.ini
// The maintenance settings file, read by the hidden maintenance functions.
inline constexpr char kMaintenanceSettingsName[] = "Marrowgate.ini";
// Marrowgate.ini: without a folder, the shipped file as ShippedFile() finds it.
QString MaintenanceSettingsPath();
QString MaintenanceSettingsPath(const QString& folder);
// "ListOfTradeGroup[" + language + "][" + version without "/" + "].ini"
QString TradeGroupCacheName(const QString& language, const QString& dataVersion);
QString TradeGroupCachePath(const QString& language, const QString& dataVersion,
                            const QString& folder = ProgramFolder());

// Line files. Saving writes UTF-8 with BOM and CR LF after every line, atomically; throws FileError.
void SaveLineFile(const QString& path, const QStringList& lines);
// The lines in file order (encoding by byte-order mark; no BOM: UTF-8 when valid, else
// Windows-1252); a missing file gives no lines.
QStringList ReadRawLines(const QString& path);
// ReadRawLines, then sorted in list order with repeated lines (same under that order) dropped.
QStringList LoadLineFile(const QString& path);

// Index lists: "[n]" tokens of ticked positions, ascending.
QString WriteIndexList(const QList<bool>& ticked);
// Position n is ticked when "[n]" occurs anywhere in the value.
QList<bool> ReadIndexList(const QString& value, int count);
// Ids in list order ("[7][9]" with three lines gives 7, 9, 0).
QList<int> ReadIdList(const QString& value, int count);
QString WriteIdList(const QList<int>& ids);

// Cache lines "[n]name".
struct CacheLine
{
    int number = 0;
    QString name;
};
CacheLine ParseCacheLine(const QString& line);
QString FormatCacheLine(int number, const QString& name);

// LanguageExportText: names joined with CR LF, UTF-8, Base64 in lines of 76, CR LF as "###".
QString EncodeLanguageText(const QStringList& names);
// Back to names: sorted in list order, a repeated name kept once.
QStringList DecodeLanguageText(const QString& value);
// Back to names in stored order, repeats kept: the n-th name pairs with LanguageExport_LNGID[n].
QStringList DecodeLanguageTextLines(const QString& value);
