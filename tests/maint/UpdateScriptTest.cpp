/*
 * Tests the update's last step: the exact Windows batch file, the fixed file names for each
 * platform and, on Linux, the shell script from UpdateShellScript, run by /bin/sh from another
 * folder against a program folder whose name contains a space, quotes and $HOME. Each script run
 * starts from a chosen set of files (new download, current program, earlier old copy). It then
 * checks which bytes end up under which name, that the program is executable, and that the started
 * new version wrote update-marker.txt naming its folder and path. The end-to-end test drives
 * RunProgramUpdate against a local HTTP server and checks that the detached script waits for a
 * given process to end.
 */
#include "maint/UpdateScript.h"
#include "maint/ProgramUpdate.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/maint/UpdateTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using fixtures::Std;
using namespace mainttest;
using namespace std::chrono_literals;

namespace {

TEST(UpdateBatchFile, TwentyEightLinesInTheAnsiCodePageWithCrLf)
{
    const QByteArray expected = "@ECHO OFF\r\n"
                                "CLS\r\n"
                                "REM =============================================\r\n"
                                "ECHO PAUSE 5 sec.\r\n"
                                "ping -n 5 127.0.0.1 > NUL\r\n"
                                "REM =============================================\r\n"
                                "ECHO ....................................\r\n"
                                "IF NOT EXIST new_Corvinel.exe GOTO FINDFILENEWNO\r\n"
                                "REM =============================================\r\n"
                                "IF NOT EXIST Corvinel.exe GOTO NEXT_1\r\n"
                                "ECHO RENAME_OLD_FILE Corvinel.exe TO old_Corvinel.exe\r\n"
                                "IF EXIST old_Corvinel.exe DEL old_Corvinel.exe\r\n"
                                "RENAME Corvinel.exe old_Corvinel.exe\r\n"
                                "ECHO ....................................\r\n"
                                ":NEXT_1\r\n"
                                "ECHO RENAME_NEW_FILE new_Corvinel.exe TO Corvinel.exe\r\n"
                                "RENAME new_Corvinel.exe Corvinel.exe\r\n"
                                "ECHO ....................................\r\n"
                                "ECHO RUN_PROGRAM Corvinel.exe\r\n"
                                "START Corvinel.exe\r\n"
                                "EXIT\r\n"
                                "REM =============================================\r\n"
                                ":FINDFILENEWNO\r\n"
                                "ECHO FILE_NOT_FOUND new_Corvinel.exe\r\n"
                                "GOTO EXITT\r\n"
                                "REM =============================================\r\n"
                                ":EXITT\r\n"
                                "PAUSE\r\n";
    // Compared byte for byte: 28 lines, each ending in CRLF. The equal counts of "\r\n" and '\n'
    // show that no line ends in a bare line feed.
    EXPECT_EQ(UpdateBatchBytes(), expected);
    EXPECT_EQ(UpdateBatchLines().size(), 28);
    EXPECT_EQ(UpdateBatchBytes().count("\r\n"), 28);
    EXPECT_EQ(UpdateBatchBytes().count('\n'), 28);
}

TEST(UpdateFileNames, FixedNamesPerPlatform)
{
    // Each platform uses the same pattern: the program name, new_ and old_ prefixes, and
    // UpdProgrCorvinel with .bat or .sh for the script.
    const UpdateFileNames windows = WindowsUpdateFileNames();
    EXPECT_EQ(QStringList({windows.program, windows.newProgram, windows.oldProgram, windows.script}),
              QStringList({"Corvinel.exe", "new_Corvinel.exe", "old_Corvinel.exe", "UpdProgrCorvinel.bat"}));
    const UpdateFileNames posix = PosixUpdateFileNames();
    EXPECT_EQ(QStringList({posix.program, posix.newProgram, posix.oldProgram, posix.script}),
              QStringList({"Corvinel", "new_Corvinel", "old_Corvinel", "UpdProgrCorvinel.sh"}));
}

#ifdef Q_OS_LINUX

bool IsExecutable(const QString& path)
{
    // Only the owner's execute bit is checked.
    return QFileInfo(path).permissions() & QFileDevice::ExeOwner;
}

// Polls every 20 ms; the final exists check still counts a file that appears just as the timeout
// passes.
bool WaitForFile(const QString& path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < timeoutMs)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

// A program folder whose name needs quoting in a shell, beside the folder the tests run in.
class UpdateScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The marker program must exist before any script can start it, and the awkward folder is
        // created once for each test.
        ASSERT_TRUE(root.isValid());
        ASSERT_FALSE(MarkerProgram().isEmpty());
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    UpdateScriptPaths paths() const
    {
        // The folder carries a trailing slash, and the three program files sit directly inside it;
        // tests may move program and oldProgram elsewhere.
        UpdateScriptPaths p;
        p.folder = folder + QLatin1Char('/');
        p.newProgram = folder + QStringLiteral("/new_Corvinel");
        p.program = folder + QStringLiteral("/Corvinel");
        p.oldProgram = folder + QStringLiteral("/old_Corvinel");
        return p;
    }

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // A short write counts as failure, not only a failed open.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // Runs the script to its end from another folder; its exit code and output.
    int run(const QByteArray& script, QByteArray* output)
    {
        // The script is always written into the program folder, replacing any earlier one.
        const QString path = folder + QStringLiteral("/UpdProgrCorvinel.sh");
        EXPECT_TRUE(write(path, script));
        QProcess process;
        // Running from root and not from the program folder makes the script fail if it relies on
        // the current folder.
        process.setWorkingDirectory(root.path(QString()));
        // Merged channels put the script's echoes and any shell errors into one output, which the
        // tests search and print.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/bin/sh"), {path});
        EXPECT_TRUE(process.waitForFinished(15000));
        *output = process.readAll();
        return process.exitCode();
    }

    fixtures::TempDir root;
    // Depends on root being declared first, so it is constructed before this path is taken from
    // it. The space, quotes and $HOME make any unquoted or expanded path in the script point at
    // another file.
    const QString folder = root.path(QStringLiteral("program folder 'v1' $HOME"));
};

TEST_F(UpdateScript, KeepsTheOldVersionAndStartsTheNewOne)
{
    const UpdateScriptPaths p = paths();
    const struct
    {
        const char* name;
        std::optional<QByteArray> program; // none: the running executable has another name
        std::optional<QByteArray> earlierOld;
        std::optional<QByteArray> oldAfter;
    } cases[] = {
        {"earlier old version replaced", "previous", "earlier", "previous"},
        {"no earlier old version", "previous", std::nullopt, "previous"},
        {"no program of that name", std::nullopt, std::nullopt, std::nullopt},
        {"no program, an earlier old version stays", std::nullopt, "earlier", "earlier"},
    };
    // A program of nullopt means no file of that name exists. old_Corvinel is expected to hold the
    // previous program when there was one; otherwise an earlier old copy stays unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied between cases so files from one case cannot leak into the next.
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(write(p.newProgram, MarkerProgram()));
        if (c.program) {
            ASSERT_TRUE(write(p.program, *c.program));
        }
        if (c.earlierOld) {
            ASSERT_TRUE(write(p.oldProgram, *c.earlierOld));
        }

        QByteArray output;
        EXPECT_EQ(run(UpdateShellScript(p, 0, 0), &output), 0) << output.constData();

        EXPECT_EQ(ReadFile(p.program), MarkerProgram());
        EXPECT_TRUE(IsExecutable(p.program));
        EXPECT_FALSE(QFileInfo::exists(p.newProgram));
        EXPECT_EQ(QFileInfo::exists(p.oldProgram), c.oldAfter.has_value());
        if (c.oldAfter) {
            EXPECT_EQ(ReadFile(p.oldProgram), *c.oldAfter);
        }
        // The new version ran in the program's folder.
        EXPECT_EQ(ReadFile(folder + QStringLiteral("/update-marker.txt")),
                  QFile::encodeName(folder) + '\n' + QFile::encodeName(p.program) + '\n');
        // RENAME_OLD_FILE is expected only when there was a program to rename.
        EXPECT_EQ(output.contains("RENAME_OLD_FILE Corvinel TO old_Corvinel"), c.program.has_value());
        EXPECT_TRUE(output.contains("RUN_PROGRAM Corvinel")) << output.constData();
    }
}

// Without new_Corvinel the script must exit non-zero, report it, leave both existing files
// untouched and never start anything, which is shown by the missing marker.
TEST_F(UpdateScript, MissingDownloadIsReportedAndTheProgramStays)
{
    const UpdateScriptPaths p = paths();
    ASSERT_TRUE(write(p.program, "previous"));
    ASSERT_TRUE(write(p.oldProgram, "earlier"));
    QByteArray output;
    EXPECT_NE(run(UpdateShellScript(p, 0, 0), &output), 0);
    EXPECT_TRUE(output.contains("FILE_NOT_FOUND new_Corvinel")) << output.constData();
    EXPECT_EQ(ReadFile(p.program), "previous");
    EXPECT_EQ(ReadFile(p.oldProgram), "earlier");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/update-marker.txt")));
}

TEST_F(UpdateScript, ProgramInAnotherFolderThanTheDownload)
{
    // The download and the script may live in a folder of their own; the program is swapped where it is.
    UpdateScriptPaths p = paths();
    const QString bin = root.path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    p.program = bin + QStringLiteral("/Corvinel");
    p.oldProgram = bin + QStringLiteral("/old_Corvinel");
    ASSERT_TRUE(write(p.newProgram, MarkerProgram()));
    ASSERT_TRUE(write(p.program, "previous"));
    QByteArray output;
    EXPECT_EQ(run(UpdateShellScript(p, 0, 0), &output), 0) << output.constData();
    EXPECT_EQ(ReadFile(p.program), MarkerProgram());
    EXPECT_EQ(ReadFile(p.oldProgram), "previous");
    // The marker is expected in the download folder, not in bin, even though the program itself
    // was swapped in bin.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/update-marker.txt")));
}

// The whole update as the user meets it: the button's operation against a server that has a new
// version, run for a program folder that is not the current folder, the swap left to the detached
// script, which waits until the program has ended.
TEST(ProgramUpdateEndToEnd, NewVersionIsSwappedInAndStarted)
{
    fixtures::TempDir root;
    const QString folder = root.path(QStringLiteral("Corvinel program"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A program folder that differs from the current folder makes any use of the current folder
    // show up in the final check.
    ASSERT_NE(QDir::currentPath(), folder);
    const QString program = folder + QStringLiteral("/Corvinel");
    const QString oldProgram = folder + QStringLiteral("/old_Corvinel");
    const QString marker = folder + QStringLiteral("/update-marker.txt");
    const QByteArray previous = MarkerProgram().left(64) + "previous version";
    {
        QFile running(program);
        ASSERT_TRUE(running.open(QIODevice::WriteOnly));
        running.write(previous);
        QFile earlier(oldProgram);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier version");
    }
    fixtures::TestHttpServer server;
    server.route("/download/Corvinel", fixtures::HttpReply::ok(MarkerProgram(), "application/octet-stream"));

    // Stands in for the running program: the swap waits until it has ended.
    QProcess runningProgram;
    // This process's pid becomes waitForPid, so the script must hold the swap until it ends.
    runningProgram.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(runningProgram.waitForStarted());

    RecordingUpdateWindow window;
    fixtures::ScriptedDialogs dialogs;
    // One scripted yes, for the confirmation the update asks for.
    dialogs.answers = {true};
    UpdateSettings settings = UpdateSettings::defaults(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    settings.folder = folder + QLatin1Char('/');
    settings.programPath = program;
    settings.scriptPauseSeconds = 0;
    settings.waitForPid = runningProgram.processId();
    // Checks that the default download address for this host and port reaches the route served
    // above.
    ASSERT_EQ(settings.downloadAddress, server.url(QStringLiteral("/download/Corvinel")));
    ASSERT_EQ(RunProgramUpdate(window, settings), UpdateOutcome::Started);

    QThread::msleep(1500);
    EXPECT_EQ(ReadFile(program), previous) << "swapped while the program still ran";
    EXPECT_FALSE(QFileInfo::exists(marker));
    runningProgram.kill();
    ASSERT_TRUE(runningProgram.waitForFinished());

    ASSERT_TRUE(WaitForFile(marker, 15000));
    EXPECT_EQ(ReadFile(program), MarkerProgram());
    EXPECT_TRUE(IsExecutable(program));
    EXPECT_EQ(ReadFile(oldProgram), previous);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/new_Corvinel")));
    EXPECT_EQ(ReadFile(marker), QFile::encodeName(folder) + '\n' + QFile::encodeName(program) + '\n');
    // The marker must not land in the test's current folder, so the new version was started in the
    // program folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("update-marker.txt"))));
}

#endif

} // namespace
