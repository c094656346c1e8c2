/*
 * Reads the start of the version history from the update server in one bounded read and decides
 * whether it names a release other than the running one. FetchReleaseAnswer only records status,
 * bytes and timing in a ReleaseAnswer, and IsNewRelease judges that record alone, so the decision
 * can be tried without a server. CheckForNewRelease chains the two.
 */
#include "ReleaseCheck.h"

#include "harvest/InternetSession.h"
#include "platform/AnsiText.h"
#include "platform/Blanks.h"

#include <algorithm>
#include <memory>

QString ExpectedReleaseLine(const QString& versionText)
{
    // Example: versionText "2.1" gives "\"CORVINEL\" 2.1 released".
    return QStringLiteral("\"CORVINEL\" ") + versionText + QStringLiteral(" released");
}

bool IsNewRelease(const ReleaseAnswer& answer, const QString& versionText)
{
    if (!answer.readOk || answer.httpStatus != 200 || answer.deadlinePassed)
        return false;
    // Only the first 101 bytes are looked at, so the first line must end within them.
    const QString text = TrimBlanks(DecodeAnsi(answer.bytes.left(ReleaseReadLimit)));
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    // A body without a line feed in those bytes counts as no announcement.
    if (lf < 0)
        return false;
    // lf + 1 takes the line feed too, and trimming drops it again.
    const QString firstLine = TrimBlanks(text.left(lf + 1));
    // An empty first line is not an announcement. A line that does not contain the expected text
    // is, e.g. "\"CORVINEL\" 2.2 released" when running 2.1.
    return !firstLine.isEmpty() && !firstLine.contains(ExpectedReleaseLine(versionText));
}

namespace {
ReleaseAnswer FetchReleaseAnswer(const QString& address, std::chrono::milliseconds deadline)
{
    // The check runs on the window thread, so no part of it may take much longer than the deadline.
    TransferLimits limits;
    limits.connectTimeout = deadline;
    // The stall limit never drops below one second, even for shorter deadlines.
    limits.stallTimeout = std::max<std::chrono::milliseconds>(deadline, std::chrono::seconds(1));
    limits.transferTimeout = deadline;
    InternetSession session(QString::fromLatin1(kUpdateAgent), limits);
    const std::unique_ptr<InternetRequest> request = session.openUrl(address);

    ReleaseAnswer answer;
    const SteadyTime opened = std::chrono::steady_clock::now();
    // The wait for data and the read each get a full deadline of their own, measured from their
    // own start.
    request->queryDataAvailable(opened + deadline);
    const SteadyTime until = std::chrono::steady_clock::now() + deadline;
    answer.readOk = request->read(answer.bytes, ReleaseReadLimit, until);
    // Late is judged against the read's own window only.
    answer.deadlinePassed = std::chrono::steady_clock::now() > until;
    answer.httpStatus = request->statusCode();
    return answer;
}
} // namespace

bool CheckForNewRelease(const QString& address, const QString& versionText,
                        std::chrono::milliseconds deadline)
{
    return IsNewRelease(FetchReleaseAnswer(address, deadline), versionText);
}
