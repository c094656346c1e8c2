/*
 * Runs Workbook::open and workbook::detail::ConvertWithOffice through FakeOffice, whose shell
 * script sets how the conversion behaves: it hangs, the caller gives it up, it prints an error
 * without producing a result, or LibreOffice is not on PATH. Each test expects a WorkbookError, or
 * a WorkbookAbandoned, whose message holds a telling phrase. The timing checks bound how long a
 * failure may take. The test where the caller gives up also reads the recorded process ids to
 * check that every started process ended, and checks that the overridden temporary folder was left
 * empty.
 */
#include "WorkbookTestSupport.h"

#include "tests/fixtures/FakeOffice.h"
#include "workbook/Workbook.h"
#include "workbook/detail/OfficeConversion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace workbooktest;

namespace {

using fixtures::FakeOffice;

TEST(OfficeConversion, AConversionThatHangsIsEndedAtItsTimeOut)
{
    // The script puts one sleep in the background and waits on another, so the conversion never
    // finishes by itself, and a child process must be ended as well as the main one.
    FakeOffice office("sleep 600 &\nsleep 600\n"); // a helper process of its own, too
    QTemporaryDir folder;
    const auto start = std::chrono::steady_clock::now();
    try {
        workbook::detail::ConvertWithOffice(DataPath(QStringLiteral("libreoffice.xls")), folder.path(),
                                            std::chrono::seconds(1));
        ADD_FAILURE() << "converted";
    } catch (const WorkbookError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("in time")), -1) << Std(e.message());
    }
    // The sleeps last 600 seconds, so staying under 20 seconds shows that the one-second time-out
    // ended the run instead of waiting for the script.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The window's Escape reaches a conversion through keepWaiting: a no ends it at once, LibreOffice
// and its helpers killed, and nothing of it left in the temporary folder.
TEST(OfficeConversion, AConversionTheCallerGivesUpEndsAtOnceAndLeavesNothing)
{
    QTemporaryDir scratch;
    const QString pids = scratch.filePath(QStringLiteral("pids"));
    // The script writes its own pid, drops a file into $TMPDIR, and starts a background sleep
    // whose pid it appends; then it waits. Two lines in 'pids' therefore mean that both processes
    // are up.
    FakeOffice office("echo $$ > '" + QFile::encodeName(pids) +
                      "'\n"
                      "touch \"$TMPDIR/lu1234.tmp\"\n"
                      "sleep 600 &\necho $! >> '" +
                      QFile::encodeName(pids) + "'\nwait\n");
    QTemporaryDir temp;
    // The script's lu1234.tmp goes to $TMPDIR, and 'temp' is checked to be empty at the end, so an
    // empty folder means the conversion's leftovers were removed.
    const fixtures::TempPathOverride tempPath(temp.path());
    const auto bothStarted = [&] {
        QFile f(pids);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= 2;
    };
    int calls = 0;
    QElapsedTimer timer;
    timer.start();
    qint64 stoppedAt = 0;
    try {
        // keepWaiting answers true while the two processes are not both up, for at most 10 s. It
        // then answers false once and records when. The open must throw WorkbookAbandoned, and the
        // message must name the file.
        Workbook::open(DataPath(QStringLiteral("libreoffice.ods")), [&] {
            ++calls;
            if (!bothStarted() && timer.elapsed() < 10000)
                return true;
            stoppedAt = timer.elapsed();
            return false;
        });
        ADD_FAILURE() << "opened";
    } catch (const WorkbookAbandoned& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("libreoffice.ods")), -1) << Std(e.message());
    }
    EXPECT_GE(calls, 1);
    // Under 3 s between the false and the throw shows the stop did not wait for the 600-second
    // sleeps.
    EXPECT_LT(timer.elapsed() - stoppedAt, 3000) << "the stop waited for the conversion";
    QFile f(pids);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = f.readAll().trimmed().split('\n');
    ASSERT_EQ(started.size(), 2);
    // The shell and its background sleep must both be gone, so the kill reaches the helper too.
    for (const QByteArray& pid : started)
        EXPECT_TRUE(fixtures::ProcessEnded(pid.toLongLong()))
            << "process " << pid.toStdString() << " still runs";
    // Hidden entries are listed too, so a leftover dotfile would also fail the check.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(OfficeConversion, AConversionWithoutAResultIsAnError)
{
    // The script exits with 0 but writes no converted file, so the error must come from the
    // missing result and carry the text the script printed.
    FakeOffice office("echo 'Error: source file could not be loaded'\nexit 0\n");
    QTemporaryDir folder;
    try {
        workbook::detail::ConvertWithOffice(DataPath(QStringLiteral("libreoffice.ods")), folder.path());
        ADD_FAILURE() << "converted";
    } catch (const WorkbookError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("could not be loaded")), -1) << Std(e.message());
    }
}

TEST(OfficeConversion, WithoutLibreOfficeAnXlsIsRefusedClearly)
{
    const QByteArray oldPath = qgetenv("PATH");
    // With PATH pointing at a folder that does not exist, no libreoffice can be found. The checks
    // up to the restore below are non-fatal.
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(Workbook::officeConversionAvailable());
    try {
        Workbook::open(DataPath(QStringLiteral("libreoffice.xls")));
        ADD_FAILURE() << "opened";
    } catch (const WorkbookError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("LibreOffice")), -1) << Std(e.message());
    }
    qputenv("PATH", oldPath);
}

} // namespace
