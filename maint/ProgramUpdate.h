#pragma once

#include "harvest/InternetSession.h"
#include "maint/UpdateScript.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <chrono>
#include <functional>

// The program update: once the user agrees, the current executable is downloaded from the update
// server into the program's folder, checked, and handed to a swap script that runs after this
// program has ended and starts the new version. Everything runs on the window thread.

// The confirmation: four lines separated by a single CR; it names this platform's old file.
QString UpdateQuestion();
inline const QString kUpdateDownloadError =
    QStringLiteral("Error downloading the file. If necessary, try again !");
inline const QString kUpdateTimeLimitMessage =
    QStringLiteral("Large time interval download file, perhaps :\r- no internet\r"
                   "- incorrect internet connection settings");
// An installation the program cannot replace by itself, such as one of the system's package manager.
inline const QString kPackageManagerUpdateMessage =
    QStringLiteral("This installation of Corvinel is updated through the package manager of the system.\r"
                   "The version history shows what the new version brings.");

inline constexpr qsizetype kUpdateBlockBytes = 1024;
inline constexpr std::chrono::milliseconds kUpdateDeadline{300000};

// "Load " + bytes / 1024 + " KB ": a general number of up to 15 significant digits with the
// locale's decimal separator and no grouping («Load 1.5 KB » at 1536 bytes).
QString DownloadProgressText(qint64 totalBytes, const QLocale& locale = QLocale());

// http address of the program on the update server.
QString ProgramDownloadAddress(const QString& updateHost, const QString& downloadPath);

// True when the first bytes of a file are an executable of this platform: on Windows an "MZ" image,
// elsewhere an ELF file of this machine (class, byte order and machine of the running program).
bool IsThisPlatformExecutable(const QByteArray& head);
// The ELF part of that test against a given ELF header.
bool IsElfLike(const QByteArray& head, const QByteArray& referenceHead);

// What the update needs of the main window.
class UpdateWindow
{
public:
    virtual ~UpdateWindow() = default;
    // The status line, set after every block.
    virtual void setStatusText(const QString& text) = 0;
    // Called after every block so the window stays alive; it may hold back repaints that come
    // faster than the eye can follow.
    virtual void processEvents() = 0;
    // Disabled while downloading; enabled again before any message and at the end. Must not throw.
    virtual void setWindowEnabled(bool enabled) = 0;
};

// Starts the written script in the folder; false when it could not be started.
using UpdateScriptStarter = std::function<bool(const QString& scriptPath, const QString& folder)>;

// Bounds of the download's session: no whole-transfer limit (the update's deadline is the limit),
// executables up to 512 MiB.
TransferLimits UpdateTransferLimits();

struct UpdateSettings
{
    QString downloadAddress;
    QString folder;      // the download and the script go here, and the script runs here
    QString programPath; // the executable the swap replaces; the old version is kept beside it
    // Over the whole download, tested after each block; a read returns by it at the latest.
    std::chrono::milliseconds deadline = kUpdateDeadline;
    int scriptPauseSeconds = 5;
    qint64 waitForPid = 0; // the script also waits until this process has ended; 0: the pause only
    // Base64 Ed25519 key; when set, the download needs a valid signature at its address + ".sig".
    QByteArray publicKey;
    TransferLimits limits = UpdateTransferLimits();
    UpdateScriptStarter startScript = StartUpdateScriptDetached;
    // Set when the program keeps its files away from its executable (installed, or a folder it may not
    // write to): then the update only says so and opens 'versionHistory'.
    bool packageManaged = false;
    QString versionHistory;

    // This build: the deployment's download path and key on 'updateHost', ProgramFolder() for the
    // files, "Corvinel" in the running executable's folder, this process for the script to wait on;
    // package-managed unless the program folder is the executable's.
    static UpdateSettings defaults(const QString& updateHost);
};

enum class UpdateOutcome {
    Declined,       // the user did not answer Yes; nothing changed
    Failed,         // a message was shown; no script, and the download was removed
    Started,        // the script runs: the caller closes the main window through its usual shutdown
    PackageManaged, // kPackageManagerUpdateMessage was shown and the version history opened
};

// The update button's operation. A package-managed installation only shows kPackageManagerUpdateMessage
// and opens the version history. Otherwise asks UpdateQuestion through the dialogs; on Yes disables the
// window and downloads in blocks of at most kUpdateBlockBytes, showing DownloadProgressText after each. A
// failed read shows kUpdateDownloadError, a passed deadline kUpdateTimeLimitMessage. The download must be a
// 200 response, not empty, as long as its Content-Length, an executable of this platform and, with a key,
// validly signed; otherwise kUpdateDownloadError. Only then is the script written and started. The window is
// enabled again in every case. Throws FileError when the download or the script cannot be written, AppError
// when the script cannot be started.
UpdateOutcome RunProgramUpdate(UpdateWindow& window, const UpdateSettings& settings);
