/*
 * Downloads a new executable into the program folder, checks it, then writes and starts the swap
 * script. RunProgramUpdate sets the order: confirm, disable the window, stream the file in blocks
 * into newPath, accept it only if the response and its first bytes (and, with a key, its
 * signature) pass, then write and start the script. DisabledWindow enables the window again on
 * every way out, and a guard removes the download unless it was accepted. The head tests compare
 * the download with this platform's executable format.
 */
#include "maint/ProgramUpdate.h"

#include "maint/Links.h"
#include "maint/ReleaseCheck.h"
#include "maint/ReleaseSignature.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/ShellOpen.h"
#include "platform/TextFile.h"
#include "settings/SettingsFiles.h"

#include "Deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Enough of the file's start for the format tests, since an ELF header's machine field ends at
// byte 20.
constexpr qsizetype kHeadBytes = 64;
// Reading a signature stops once more than this has arrived, so at most one block beyond it is
// kept.
constexpr qsizetype kSignatureReadLimit = 4096;

QString inFolder(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

// Enables the window again on every way out, and before any message: a disabled main window
// would disable the message box shown over it.
class DisabledWindow
{
public:
    explicit DisabledWindow(UpdateWindow& window) : m_window(window) { m_window.setWindowEnabled(false); }
    ~DisabledWindow() { enable(); }
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;
    // Idempotent: the window is enabled once, whether by an early call or by the destructor.
    void enable()
    {
        if (!m_enabled)
            m_window.setWindowEnabled(true);
        m_enabled = true;
    }

private:
    UpdateWindow& m_window;
    bool m_enabled = false;
};

enum class DownloadEnd { Complete, ReadFailed, TimedOut };

struct Download
{
    DownloadEnd end = DownloadEnd::ReadFailed;
    int status = 0;
    qint64 contentLength = -1;
    qint64 total = 0;
    QByteArray head; // the first bytes, for the format test
};

// Streams the download into 'path'; the file is closed when this returns or throws.
Download download(UpdateWindow& window, InternetSession& session, const UpdateSettings& settings,
                  const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    const std::unique_ptr<InternetRequest> request = session.openUrl(settings.downloadAddress);
    const SteadyTime deadline = std::chrono::steady_clock::now() + settings.deadline;

    Download result;
    QByteArray block;
    for (;;) {
        if (!request->read(block, kUpdateBlockBytes, deadline)) {
            result.end = DownloadEnd::ReadFailed;
            break;
        }
        if (file.write(block) != block.size())
            throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
        result.total += block.size();
        // Only the first kHeadBytes are kept: with 1024-byte blocks the first block fills the
        // head, and later blocks add left(0), which is nothing.
        result.head += block.left(kHeadBytes - result.head.size());
        window.setStatusText(DownloadProgressText(result.total));
        window.processEvents();
        // Tested before the end of the body: a read that returned by the deadline brings no end.
        if (std::chrono::steady_clock::now() > deadline) {
            result.end = DownloadEnd::TimedOut;
            break;
        }
        // An empty block after a successful read is the end of the body.
        if (block.isEmpty()) {
            result.end = DownloadEnd::Complete;
            break;
        }
    }
    if (!file.flush())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
    file.close();
    // Status and length are taken after the body whatever the end was; isAcceptable decides with
    // them.
    result.status = request->statusCode();
    result.contentLength = request->contentLength();
    return result;
}

QByteArray fetchSignature(InternetSession& session, const UpdateSettings& settings)
{
    const std::unique_ptr<InternetRequest> request =
        session.openUrl(settings.downloadAddress + QStringLiteral(".sig"));
    const SteadyTime deadline = std::chrono::steady_clock::now() + settings.deadline;
    QByteArray signature;
    QByteArray block;
    do {
        // Any failed read or passed deadline yields an empty signature, as does a non-200 answer
        // below, and isAcceptable rejects an empty one.
        if (!request->read(block, kUpdateBlockBytes, deadline) || std::chrono::steady_clock::now() > deadline)
            return {};
        signature += block;
    } while (!block.isEmpty() && signature.size() <= kSignatureReadLimit);
    return request->statusCode() == 200 ? signature : QByteArray();
}

// Whatever the server answered, only a whole executable of this platform (signed, when a key is
// set) may replace the program: anything else would leave the user with a program that does not start.
bool isAcceptable(const Download& d, InternetSession& session, const UpdateSettings& settings,
                  const QString& path)
{
    // The cheap tests run first, so the signature is fetched only when everything else has passed;
    // a Content-Length of -1 (unknown) is not compared.
    if (d.status != 200 || d.total == 0)
        return false;
    if (d.contentLength >= 0 && d.contentLength != d.total)
        return false;
    if (!IsThisPlatformExecutable(d.head))
        return false;
    if (settings.publicKey.isEmpty())
        return true;
    const QByteArray signature = fetchSignature(session, settings);
    QFile file(path);
    if (signature.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // The whole file is read back from disk, so the signature is checked against the bytes that
    // were written.
    return VerifyReleaseSignature(file.readAll(), signature, settings.publicKey);
}

QString writeScript(const UpdateSettings& settings, const UpdateFileNames& names, const QString& newPath)
{
    // On Windows the script is fixed bytes; elsewhere it is given the paths, the old program's
    // place beside the current executable, the pause and the process to wait for.
    const QString scriptPath = inFolder(settings.folder, names.script);
#ifdef Q_OS_WIN
    const QByteArray bytes = UpdateBatchBytes();
#else
    UpdateScriptPaths paths;
    paths.folder = settings.folder;
    paths.newProgram = newPath;
    paths.program = settings.programPath;
    paths.oldProgram = inFolder(QFileInfo(settings.programPath).absolutePath(), names.oldProgram);
    const QByteArray bytes = UpdateShellScript(paths, settings.scriptPauseSeconds, settings.waitForPid);
#endif
    QString error;
    if (!SaveFileAtomically(scriptPath, bytes, &error))
        throw FileError(error);
    return scriptPath;
}

QByteArray ownExecutableHead()
{
#ifdef Q_OS_LINUX
    // /proc/self/exe is the running executable even if its path has changed since it started.
    QFile file(QStringLiteral("/proc/self/exe"));
#else
    QFile file(QCoreApplication::applicationFilePath());
#endif
    return file.open(QIODevice::ReadOnly) ? file.read(kHeadBytes) : QByteArray();
}

} // namespace

QString UpdateQuestion()
{
    return QStringLiteral("If you have installed an old version program , you must be upgrading to the new "
                          "version with more features.\r") +
           QString(32, QLatin1Char('-')) + QStringLiteral("\r   \r") +
           QStringLiteral("Download free the new version program (this version of the file will rename in "
                          "file [%1]) ?")
               .arg(ThisPlatformUpdateFileNames().oldProgram);
}

QString DownloadProgressText(qint64 totalBytes, const QLocale& locale)
{
    QLocale plain = locale;
    // A copy of the locale without grouping: 1536000 bytes give 1500 rather than 1,500.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return QStringLiteral("Load ") + plain.toString(static_cast<double>(totalBytes) / 1024.0, 'g', 15) +
           QStringLiteral(" KB ");
}

QString ProgramDownloadAddress(const QString& updateHost, const QString& downloadPath)
{
    return QStringLiteral("http://") + updateHost + downloadPath;
}

bool IsElfLike(const QByteArray& head, const QByteArray& referenceHead)
{
    constexpr char kMagic[] = {'\x7F', 'E', 'L', 'F', '\0'};
    // The class, the byte order and the machine are read at offsets 4, 5 and 18 to 19; the magic's
    // terminating zero lets startsWith read it as a C string.
    constexpr qsizetype kClass = 4, kByteOrder = 5, kMachine = 18;
    if (!head.startsWith(kMagic) || head.size() < kMachine + 2)
        return false;
    if (!referenceHead.startsWith(kMagic) || referenceHead.size() < kMachine + 2)
        return true; // nothing to compare with: the magic has to do
    return head[kClass] == referenceHead[kClass] && head[kByteOrder] == referenceHead[kByteOrder] &&
           head.mid(kMachine, 2) == referenceHead.mid(kMachine, 2);
}

bool IsThisPlatformExecutable(const QByteArray& head)
{
#ifdef Q_OS_WIN
    return head.startsWith("MZ");
#else
    // The running program's head is read once, on first use.
    static const QByteArray own = ownExecutableHead();
    return IsElfLike(head, own);
#endif
}

TransferLimits UpdateTransferLimits()
{
    TransferLimits limits;
    limits.transferTimeout = std::chrono::milliseconds(0);
    limits.maxBodyBytes = qint64(512) * 1024 * 1024;
    return limits;
}

UpdateSettings UpdateSettings::defaults(const QString& updateHost)
{
    UpdateSettings settings;
    settings.downloadAddress =
        ProgramDownloadAddress(updateHost, QString::fromUtf8(Deployment::UpdateDownloadPath));
    settings.folder = ProgramFolder();
    settings.programPath =
        inFolder(QCoreApplication::applicationDirPath(), ThisPlatformUpdateFileNames().program);
    settings.waitForPid = QCoreApplication::applicationPid();
    settings.publicKey = QByteArray(Deployment::UpdatePublicKey);
    settings.packageManaged = ProgramFolder() != ExecutableFolder();
    settings.versionHistory = VersionHistoryAddress(updateHost);
    return settings;
}

UpdateOutcome RunProgramUpdate(UpdateWindow& window, const UpdateSettings& settings)
{
    // A swap in a folder the program may not write to fails midway, or fights the package manager.
    if (settings.packageManaged) {
        UserDialogs().show(kPackageManagerUpdateMessage, Dialogs::Icon::Information);
        ShellOpen(settings.versionHistory);
        return UpdateOutcome::PackageManaged;
    }
    // The question comes before the window is disabled, so the dialog is shown over an enabled
    // window.
    if (!UserDialogs().confirm(UpdateQuestion()))
        return UpdateOutcome::Declined;
    const UpdateFileNames names = ThisPlatformUpdateFileNames();
    const QString newPath = inFolder(settings.folder, names.newProgram);

    DisabledWindow disabled(window);
    InternetSession session(QString::fromLatin1(kUpdateAgent), settings.limits);
    // Nothing unchecked stays beside the program under the download's name, also after an error.
    struct RemoveUnlessKept
    {
        // A reference to newPath, which is declared before this guard and outlives it.
        const QString& path;
        bool keep = false;
        // Declared after 'disabled', so on an exception the file is removed before the window is
        // enabled again.
        ~RemoveUnlessKept()
        {
            if (!keep)
                QFile::remove(path);
        }
    } downloaded{newPath};

    // download throws FileError when the file cannot be written; the guard then removes newPath
    // and DisabledWindow enables the window.
    const Download d = download(window, session, settings, newPath);
    // A read failure and a complete but unacceptable download both show kUpdateDownloadError; only
    // a passed deadline shows the time-limit message.
    if (d.end != DownloadEnd::Complete || !isAcceptable(d, session, settings, newPath)) {
        QFile::remove(newPath);
        // Enabled before the message rather than left to the destructor.
        disabled.enable();
        UserDialogs().show(d.end == DownloadEnd::TimedOut ? kUpdateTimeLimitMessage : kUpdateDownloadError);
        return UpdateOutcome::Failed;
    }
    // From here the accepted download stays in place, even when writing or starting the script
    // then throws.
    downloaded.keep = true;
    const QString scriptPath = writeScript(settings, names, newPath);
    if (!settings.startScript(scriptPath, settings.folder))
        throw AppError(QStringLiteral("Cannot start \"%1\".").arg(scriptPath));
    return UpdateOutcome::Started;
}
