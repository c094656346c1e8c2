/*
 * Converts a workbook to .xlsx by running LibreOffice as a separate headless process.
 * OfficeProgram finds the executable. ConvertWithOffice makes in/, out/, profile and tmp inside
 * the caller's folder, copies the source into in/, and starts LibreOffice in its own process
 * group. It then polls in short slices so that the deadline or keepWaiting can stop the conversion
 * by killing the whole group. The result is the fixed file out/workbook.xlsx.
 */
#include "workbook/detail/OfficeConversion.h"

#include "workbook/WorkbookError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace workbook::detail {

namespace {
// How long the window may wait between two calls of keepWaiting.
constexpr qint64 kWaitSliceMs = 30;
} // namespace

QString OfficeProgram()
{
    // "soffice" is looked up on the search path before "libreoffice"; the result is empty when
    // neither is found.
    QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return program;
}

QString ConvertWithOffice(const QString& source, const QString& folder, std::chrono::milliseconds timeout,
                          const std::function<bool()>& keepWaiting)
{
    const QString shown = QFileInfo(source).fileName();
    const QString program = OfficeProgram();
    if (program.isEmpty())
        throw WorkbookError(
            QStringLiteral("The workbook %1 needs LibreOffice to be read, and it is not installed.")
                .arg(shown));
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("in")) || !dir.mkpath(QStringLiteral("out")))
        throw WorkbookError(QStringLiteral("No temporary folder for converting %1.").arg(shown));
    // A plain name inside: LibreOffice reads options from names that start with "-".
    const QString input = dir.filePath(QStringLiteral("in/workbook.") + QFileInfo(source).suffix().toLower());
    // Because of the fixed base name "workbook", the result is looked for as out/workbook.xlsx;
    // the suffix is lowercased.
    if (!QFile::copy(source, input))
        throw WorkbookError(QStringLiteral("The file %1 cannot be read.").arg(shown));

    QProcess office;
    office.setProgram(program);
    // The profile location is passed as a file URL, hence QUrl::fromLocalFile.
    office.setArguments(
        {QStringLiteral("-env:UserInstallation=") +
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
         QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
         QStringLiteral("--nolockcheck"), QStringLiteral("--nodefault"), QStringLiteral("--convert-to"),
         QStringLiteral("xlsx"), QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), input});
    // A killed conversion cannot clean up after itself: its temporary files go where ours go.
    if (dir.mkpath(QStringLiteral("tmp"))) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        office.setProcessEnvironment(environment);
    }
    // Merged channels let the single readAll at the end collect both outputs for the error
    // message.
    office.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so a time-out ends the helper processes it starts too.
    office.setChildProcessModifier([] { ::setpgid(0, 0); });
    office.start();
    if (!office.waitForStarted(30000))
        throw WorkbookError(QStringLiteral("LibreOffice could not be started to read %1.").arg(shown));
    // setpgid(0, 0) made the child a group leader, so its process id is also its group id, and
    // kill(-group) signals every process in the group.
    const pid_t group = pid_t(office.processId());
    const auto killOffice = [&] {
        ::kill(-group, SIGKILL);
        // Waits up to 10 s for the killed process to be reaped.
        office.waitForFinished(10000);
    };
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        const qint64 left = deadline.remainingTime();
        // With keepWaiting, each wait lasts at most 30 ms, about 4000 passes for the default 2
        // minutes. Without it there is one wait for all the remaining time.
        const int slice = keepWaiting ? int(std::min<qint64>(left, kWaitSliceMs)) : int(left);
        // waitForFinished also returns false when the process has already ended, so the state is
        // checked as well.
        if (office.waitForFinished(slice) || office.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired()) {
            killOffice();
            throw WorkbookError(
                QStringLiteral("LibreOffice did not finish converting %1 in time.").arg(shown));
        }
        if (keepWaiting && !keepWaiting()) {
            killOffice();
            throw WorkbookAbandoned(QStringLiteral("Converting %1 was stopped.").arg(shown));
        }
    }
    const QString output = dir.filePath(QStringLiteral("out/workbook.xlsx"));
    // Success needs a normal exit, exit code 0 and the output file. Otherwise the merged output of
    // LibreOffice goes into the error.
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0 || !QFileInfo(output).isFile())
        throw WorkbookError(QStringLiteral("LibreOffice could not convert %1: %2")
                                .arg(shown, QString::fromLocal8Bit(office.readAll()).trimmed()));
    return output;
}

} // namespace workbook::detail
