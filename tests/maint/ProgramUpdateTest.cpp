/*
 * Drives RunProgramUpdate against a local TestHttpServer, inside a temporary folder whose file
 * Corvinel holds known content, using recording window and dialog doubles. The fixture's
 * updateSettings points the download at the server, shortens the time limits and replaces script
 * launching with a lambda that records the script and its folder and reads new_Corvinel at that
 * moment. Each test sets routes and dialog answers, runs one update, then checks the outcome, the
 * dialogs shown, the window's enable calls and status texts, the requests the server saw and which
 * files remain. Tests that loop over cases reset this shared fixture state before every run.
 */
#include "maint/ProgramUpdate.h"
#include "platform/Error.h"
#include "tests/fixtures/ShellRecorder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/maint/UpdateTestSupport.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::Std;
using fixtures::TestHttpServer;
using namespace mainttest;
using namespace std::chrono_literals;

namespace {

// Path the program is served under; its signature is served at the same path plus ".sig", and
// tests compare it with the request paths the server recorded.
const QByteArray kPath = "/download/Corvinel";

HttpReply Reply(int status, const QByteArray& reason, const QByteArray& body)
{
    // Starts from an ok reply so body and content type are set, then changes only the status line,
    // which lets an error status carry any body, even an executable.
    HttpReply reply = HttpReply::ok(body, "application/octet-stream");
    reply.status = status;
    reply.reason = reason;
    return reply;
}

// Bytes that pass as an executable of this machine: the head of a real one, padded.
QByteArray ExecutableOfSize(qsizetype size)
{
    QByteArray bytes = MarkerProgram().left(64);
    // With 1536 the result is the 64 copied head bytes plus 1472 filler bytes; "only the magic"
    // gets a shorter head by cutting a 64-byte result to 4 bytes.
    bytes.append(QByteArray(size - bytes.size(), '\x90'));
    return bytes;
}

// The number of bytes a status text stands for ("Load 1.5 KB " is 1536).
qint64 BytesIn(const QString& text)
{
    return qRound64(text.mid(5, text.size() - 9).toDouble() * 1024);
}

class ProgramUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(MarkerProgram().isEmpty());
        // Each run answers the update question with yes unless a test replaces the answers.
        dialogs.answers = {true};
    }

    UpdateSettings updateSettings()
    {
        UpdateSettings s;
        s.downloadAddress = server.url(QString::fromLatin1(kPath));
        s.folder = dir.folder();
        s.programPath = dir.path(QStringLiteral("Corvinel"));
        // A ten-second deadline with two-second connect and three-second stall limits keeps
        // failing cases short, and the script starts with no pause.
        s.deadline = 10s;
        s.scriptPauseSeconds = 0;
        s.limits.connectTimeout = 2s;
        s.limits.stallTimeout = 3s;
        // Nothing is launched: the script path and folder are recorded and new_Corvinel is read at
        // this moment, so a test can prove the download was complete before the script started;
        // returning true reports a successful start.
        s.startScript = [this](const QString& script, const QString& folder) {
            started << script;
            startedIn << folder;
            downloadAtStart = ReadFile(dir.path(QStringLiteral("new_Corvinel")));
            return true;
        };
        return s;
    }

    QStringList files() const
    {
        // Lists files and folders sorted by name, so a leftover download, script or folder beside
        // Corvinel shows up in comparisons.
        return QDir(dir.path(QString()))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A download that ended with 'message': the window back, nothing new beside the program.
    void expectLeftAsItWas(const QString& message)
    {
        // The question and then the failure message; the window was enabled again when the message
        // appeared, and it was disabled once and enabled once in all.
        EXPECT_EQ(dialogs.shown, (QStringList{UpdateQuestion(), message}));
        EXPECT_EQ(dialogs.enabledAtMessage, QList<bool>{true});
        EXPECT_EQ(window.enabledCalls, (QList<bool>{false, true}));
        EXPECT_TRUE(started.isEmpty());
        EXPECT_EQ(files(), QStringList{QStringLiteral("Corvinel")});
        EXPECT_EQ(ReadFile(dir.path(QStringLiteral("Corvinel"))), "running version");
    }

    fixtures::TempDir dir;
    TestHttpServer server;
    RecordingUpdateWindow window;
    WindowAwareDialogs dialogs{window};
    QStringList started;
    QStringList startedIn;
    QByteArray downloadAtStart;
};

TEST_F(ProgramUpdate, QuestionHasFourLinesSeparatedByCarriageReturns)
{
    // Lines are separated by '\r' alone; the check after this rules out '\n', so the split cannot
    // hide a "\r\n".
    const QStringList lines = UpdateQuestion().split(QLatin1Char('\r'));
    EXPECT_FALSE(UpdateQuestion().contains(QLatin1Char('\n')));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0],
              QStringLiteral("If you have installed an old version program , you must be upgrading to "
                             "the new version with more features."));
    EXPECT_EQ(lines[1], QString(32, QLatin1Char('-')));
    EXPECT_EQ(lines[2], QStringLiteral("   "));
    EXPECT_EQ(lines[3], QStringLiteral("Download free the new version program (this version of the file will "
                                       "rename in file [old_Corvinel]) ?"));
}

TEST_F(ProgramUpdate, NoChangesNothing)
{
    dir.write(QStringLiteral("Corvinel"), "running version");
    // Answering no must end the update before any request, window change, status text or new file.
    dialogs.answers = {false};
    server.route(kPath, HttpReply::ok(MarkerProgram()));

    EXPECT_EQ(RunProgramUpdate(window, updateSettings()), UpdateOutcome::Declined);
    EXPECT_EQ(dialogs.shown, QStringList{UpdateQuestion()});
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(window.enabledCalls.isEmpty());
    EXPECT_TRUE(window.texts.isEmpty());
    EXPECT_EQ(files(), QStringList{QStringLiteral("Corvinel")});
}

TEST_F(ProgramUpdate, PackageManagedInstallationOnlySaysSoAndOpensTheHistory)
{
    dir.write(QStringLiteral("Corvinel"), "running version");
    server.route(kPath, HttpReply::ok(MarkerProgram()));
    fixtures::ShellRecorder shell;
    UpdateSettings settings = updateSettings();
    settings.packageManaged = true;
    settings.versionHistory =
        QStringLiteral("http://updates.example.org/download/versionhistoryforargentleaf.txt");

    // A package-managed installation shows only its message, opens the version history through the
    // shell and downloads nothing.
    EXPECT_EQ(RunProgramUpdate(window, settings), UpdateOutcome::PackageManaged);
    EXPECT_EQ(dialogs.shown, QStringList{kPackageManagerUpdateMessage}); // no question to answer
    EXPECT_EQ(shell.opened, QStringList{settings.versionHistory});
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(window.enabledCalls.isEmpty());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(files(), QStringList{QStringLiteral("Corvinel")});
}

TEST(UpdateSettings, AProgramBesideItsFilesUpdatesItself)
{
    // The test program's folder is writable and not an installation, like a portable copy.
    const UpdateSettings settings = UpdateSettings::defaults(QStringLiteral("updates.example.org"));
    EXPECT_FALSE(settings.packageManaged);
    EXPECT_EQ(settings.versionHistory,
              QStringLiteral("http://updates.example.org/download/versionhistoryforargentleaf.txt"));
}

TEST(DownloadProgressText, KilobytesWithTheLocalesSeparatorAndNoGrouping)
{
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    // Bytes divided by 1024, shown with the locale's decimal separator, no digit grouping and a
    // trailing space: 1536 gives 1.5, 1000 gives 0.9765625, 1536000000 gives 1500000 with no
    // separators, and 1234567890123 is cut to 15 significant digits.
    const struct
    {
        qint64 bytes;
        QLocale locale;
        QString text;
    } cases[] = {
        {1536, c, "Load 1.5 KB "},
        {1536, german, "Load 1,5 KB "},
        {0, c, "Load 0 KB "},
        {1024, german, "Load 1 KB "},
        {1, c, "Load 0.0009765625 KB "},
        {1000, german, "Load 0,9765625 KB "},
        {qint64(1536) * 1000 * 1000, german, "Load 1500000 KB "},
        {1234567890123, c, "Load 1205632705.19824 KB "}, // 15 significant digits
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.bytes);
        EXPECT_EQ(DownloadProgressText(t.bytes, t.locale), t.text);
    }
}

TEST_F(ProgramUpdate, StatusLineAfterEachBlockWithTheLocalesSeparator)
{
    // 1536 bytes in 1024-byte blocks give a text at 1024 ("1 KB"), one at 1536 ("1.5 KB") and one
    // more for the empty final read.
    server.route(kPath, HttpReply::ok(ExecutableOfSize(1536)));
    const struct
    {
        QLocale locale;
        QStringList texts;
    } cases[] = {
        {QLocale::c(), {"Load 1 KB ", "Load 1.5 KB ", "Load 1.5 KB "}},
        {QLocale(QLocale::German, QLocale::Germany), {"Load 1 KB ", "Load 1,5 KB ", "Load 1,5 KB "}},
    };
    // The default locale is saved and set back after the loop, since setDefault would otherwise
    // affect later tests in the process.
    const QLocale saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(Std(c.locale.name()));
        QLocale::setDefault(c.locale);
        window.texts.clear();
        dialogs.answers = {true};
        EXPECT_EQ(RunProgramUpdate(window, updateSettings()), UpdateOutcome::Started);
        // The last read brings no bytes and ends the download; it is shown like every other.
        EXPECT_EQ(window.texts, c.texts);
    }
    QLocale::setDefault(saved);
}

TEST_F(ProgramUpdate, WholeExecutableIsDownloadedInBlocksThenTheScriptStarts)
{
    dir.write(QStringLiteral("Corvinel"), "running version");
    const QByteArray program = MarkerProgram();
    HttpReply uneven = HttpReply::ok(program, "application/octet-stream");
    uneven.chunkBytes = 700; // arrives in pieces that are not blocks
    uneven.delayBetweenChunksMs = 1;
    server.route(kPath, uneven);

    EXPECT_EQ(RunProgramUpdate(window, updateSettings()), UpdateOutcome::Started);

    // Exactly one request: with no public key set, no signature is asked for.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "HalvemarkUpload");
    EXPECT_EQ(server.requests().at(0).path(), kPath);
    // Each status text stands for at most one more block than the one before.
    ASSERT_GE(window.texts.size(), program.size() / 1024 + 2);
    // Starting from zero, each text's byte count must not go back and may grow by at most one
    // 1024-byte block.
    qint64 before = 0;
    for (const QString& text : window.texts) {
        const qint64 now = BytesIn(text);
        EXPECT_GE(now, before) << Std(text);
        EXPECT_LE(now - before, 1024) << Std(text);
        before = now;
    }
    // The last text shows the full size of the program.
    EXPECT_EQ(window.texts.last(), DownloadProgressText(program.size()));
    // There is one event round per status text, the window stays disabled at every text and is
    // enabled again only after the download, and the question is the only dialog on success.
    EXPECT_EQ(window.eventRounds, window.texts.size());
    EXPECT_FALSE(window.enabledAtText.contains(true));
    EXPECT_EQ(window.enabledCalls, (QList<bool>{false, true}));
    EXPECT_EQ(dialogs.shown, QStringList{UpdateQuestion()});

    // The script comes after the whole download, and runs in the program's folder.
    EXPECT_EQ(started, QStringList{dir.path(QStringLiteral("UpdProgrCorvinel.sh"))});
    EXPECT_EQ(startedIn, QStringList{dir.folder()});
    EXPECT_EQ(downloadAtStart, program);
    const QByteArray script = ReadFile(dir.path(QStringLiteral("UpdProgrCorvinel.sh")));
    EXPECT_TRUE(script.contains("mv -f '" + QFile::encodeName(dir.path(QStringLiteral("new_Corvinel"))) +
                                "' '" + QFile::encodeName(dir.path(QStringLiteral("Corvinel"))) + "'"))
        << script.constData();
    // The running program is untouched; replacing it is left to the script's mv.
    EXPECT_EQ(ReadFile(dir.path(QStringLiteral("Corvinel"))), "running version");
}

TEST_F(ProgramUpdate, FailedReadOrPassedDeadlineLeavesTheProgramAlone)
{
    // cut closes in the middle of the body; slow sends 6000 bytes as 12 pieces 300 ms apart, about
    // 3.6 s against a 1 s deadline; stalled waits 2500 ms between two 1500-byte pieces; silent
    // never answers.
    HttpReply cut = HttpReply::ok(ExecutableOfSize(8000), "application/octet-stream");
    cut.closeMidBody = true;
    HttpReply slow = HttpReply::ok(ExecutableOfSize(6000), "application/octet-stream");
    slow.chunkBytes = 500;
    slow.delayBetweenChunksMs = 300;
    HttpReply stalled = HttpReply::ok(ExecutableOfSize(3000), "application/octet-stream");
    stalled.chunkBytes = 1500;
    stalled.delayBetweenChunksMs = 2500; // longer than the deadline, shorter than the stall limit
    HttpReply silent;
    silent.silent = true;

    const struct
    {
        const char* name;
        std::optional<HttpReply> reply; // none: nothing listens
        std::chrono::milliseconds deadline;
        QString message;
    } cases[] = {
        {"nothing listens", std::nullopt, 10s, kUpdateDownloadError},
        {"cut off", cut, 10s, kUpdateDownloadError},
        {"server never answers", silent, 10s, kUpdateDownloadError},
        {"slow download", slow, 1s, kUpdateTimeLimitMessage},
        {"stalled download", stalled, 1s, kUpdateTimeLimitMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir fresh;
        // Each case gets its own server, so stopping it or changing its route leaves the fixture's
        // server alone; the lines after this clear what the previous case left behind.
        TestHttpServer other;
        dir.write(QStringLiteral("Corvinel"), "running version");
        QFile::remove(dir.path(QStringLiteral("new_Corvinel")));
        dialogs.clear();
        dialogs.enabledAtMessage.clear();
        dialogs.answers = {true};
        window.enabledCalls.clear();
        UpdateSettings settings = updateSettings();
        settings.deadline = c.deadline;
        if (c.reply)
            other.route(kPath, *c.reply);
        else
            other.stop();
        settings.downloadAddress = other.url(QString::fromLatin1(kPath));

        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(RunProgramUpdate(window, settings), UpdateOutcome::Failed);
        // The deadline bounds the whole download, a waiting read included.
        if (c.message == kUpdateTimeLimitMessage) {
            // Both time-limit cases must end within two seconds of a one-second deadline; for the
            // stalled reply that is before its 2500 ms gap ends and before the 3 s stall limit
            // could end it.
            EXPECT_LT(timer.elapsed(), 2000);
        }
        expectLeftAsItWas(c.message);
    }
}

TEST_F(ProgramUpdate, OnlyAWholeExecutableOfThisPlatformIsAccepted)
{
    QByteArray otherMachine = ExecutableOfSize(3000);
    // Flips one bit of a header byte, which the case name calls an executable of another machine.
    otherMachine[18] = static_cast<char>(otherMachine[18] ^ 0x40);
    HttpReply shortBody;
    // The raw reply announces 5000 bytes but sends only 2000 before closing, so the body arrives
    // short.
    shortBody.raw =
        "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + ExecutableOfSize(2000);
    shortBody.closeConnection = true;

    const struct
    {
        const char* name;
        HttpReply reply;
    } cases[] = {
        {"not found page", Reply(404, "Not Found", "<html><body>Not Found</body></html>")},
        {"executable behind an error status", Reply(500, "Internal Server Error", ExecutableOfSize(3000))},
        {"empty body", HttpReply::ok(QByteArray(), "application/octet-stream")},
        {"shorter than its Content-Length", shortBody},
        {"not an executable", HttpReply::ok("#!/bin/sh\nrm -rf ~\n" + QByteArray(2000, ' '), "text/plain")},
        {"executable of another machine", HttpReply::ok(otherMachine, "application/octet-stream")},
        {"only the magic", HttpReply::ok(ExecutableOfSize(64).left(4), "application/octet-stream")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before each case, Corvinel's content, the dialog records and the window's enable calls
        // are reset, and the fixture server's route is replaced.
        dir.write(QStringLiteral("Corvinel"), "running version");
        dialogs.clear();
        dialogs.enabledAtMessage.clear();
        dialogs.answers = {true};
        window.enabledCalls.clear();
        server.route(kPath, c.reply);
        EXPECT_EQ(RunProgramUpdate(window, updateSettings()), UpdateOutcome::Failed);
        // Every rejected body, whatever its status or content, ends with the same download error
        // and leaves the program as it was.
        expectLeftAsItWas(kUpdateDownloadError);
    }
}

TEST_F(ProgramUpdate, WithAKeyOnlyAValidSignatureIsAccepted)
{
    const SigningKey key;
    const SigningKey otherKey;
    const QByteArray program = MarkerProgram();
    QByteArray flipped = key.sign(program);
    // Flipping the lowest bit of one byte keeps the signature's length but breaks the match.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    const QByteArray sigPath = kPath + ".sig";

    const struct
    {
        const char* name;
        std::optional<QByteArray> signature; // none: the server has no signature
        QByteArray publicKey;
        bool accepted;
    } cases[] = {
        {"good signature", key.sign(program), key.publicKeyBase64(), true},
        {"signature of other bytes", key.sign(program + "x"), key.publicKeyBase64(), false},
        {"altered signature", flipped, key.publicKeyBase64(), false},
        {"signed with another key", otherKey.sign(program), key.publicKeyBase64(), false},
        {"cut signature", key.sign(program).left(32), key.publicKeyBase64(), false},
        {"no signature", std::nullopt, key.publicKeyBase64(), false},
        {"unusable key", key.sign(program), "bm90IGEga2V5", false},
    };
    server.route(kPath, HttpReply::ok(program, "application/octet-stream"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(QStringLiteral("Corvinel"), "running version");
        QFile::remove(dir.path(QStringLiteral("UpdProgrCorvinel.sh")));
        QFile::remove(dir.path(QStringLiteral("new_Corvinel")));
        dialogs.clear();
        dialogs.enabledAtMessage.clear();
        dialogs.answers = {true};
        window.enabledCalls.clear();
        started.clear();
        server.clearRequests();
        // The signature route is replaced in each case; a missing signature is served as a 404.
        if (c.signature)
            server.route(sigPath, HttpReply::ok(*c.signature, "application/octet-stream"));
        else
            server.route(sigPath, Reply(404, "Not Found", "no such file"));
        UpdateSettings settings = updateSettings();
        settings.publicKey = c.publicKey;

        if (c.accepted) {
            EXPECT_EQ(RunProgramUpdate(window, settings), UpdateOutcome::Started);
            EXPECT_EQ(started.size(), 1);
            EXPECT_EQ(dialogs.shown, QStringList{UpdateQuestion()});
        } else {
            EXPECT_EQ(RunProgramUpdate(window, settings), UpdateOutcome::Failed);
            expectLeftAsItWas(kUpdateDownloadError);
        }
        const QList<fixtures::HttpRequestRecord> requests = server.requests();
        ASSERT_GE(requests.size(), 1);
        // Accepted or not, the last request is always for the signature, and it carries the same
        // User-Agent as the program request.
        EXPECT_EQ(requests.last().path(), sigPath);
        EXPECT_EQ(requests.last().header("User-Agent"), "HalvemarkUpload");
    }
}

TEST_F(ProgramUpdate, WithoutAKeyNoSignatureIsAskedFor)
{
    server.route(kPath, HttpReply::ok(MarkerProgram(), "application/octet-stream"));
    EXPECT_EQ(RunProgramUpdate(window, updateSettings()), UpdateOutcome::Started);
    // Only the program is requested when no public key is set.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ProgramUpdate, DownloadThatCannotBeCreatedIsAnErrorAndTheWindowComesBack)
{
    // A folder named new_Corvinel blocks creating the download file: the FileError comes before
    // any request, no script is written, and the window is still enabled again.
    ASSERT_TRUE(QDir(dir.path(QString())).mkdir(QStringLiteral("new_Corvinel")));
    server.route(kPath, HttpReply::ok(MarkerProgram(), "application/octet-stream"));
    EXPECT_THROW(RunProgramUpdate(window, updateSettings()), FileError);
    EXPECT_EQ(window.enabledCalls, (QList<bool>{false, true}));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(dir.exists(QStringLiteral("UpdProgrCorvinel.sh")));
}

TEST_F(ProgramUpdate, ScriptThatCannotBeStartedIsAnError)
{
    server.route(kPath, HttpReply::ok(MarkerProgram(), "application/octet-stream"));
    UpdateSettings settings = updateSettings();
    // A start that reports false is raised as AppError, and the window is enabled again anyway.
    settings.startScript = [](const QString&, const QString&) { return false; };
    EXPECT_THROW(RunProgramUpdate(window, settings), AppError);
    EXPECT_EQ(window.enabledCalls, (QList<bool>{false, true}));
}

TEST(ExecutableCheck, ElfOfThisMachineOnly)
{
    const QByteArray own = MarkerProgram().left(64);
    QByteArray otherClass = own;
    // Swaps byte 4 between 1 and 2; byte 5 is swapped the same way below and one bit of byte 19 is
    // flipped, each copy differing from this machine's head in a single byte.
    otherClass[4] = static_cast<char>(otherClass[4] == 2 ? 1 : 2);
    QByteArray otherOrder = own;
    otherOrder[5] = static_cast<char>(otherOrder[5] == 1 ? 2 : 1);
    QByteArray otherMachine = own;
    otherMachine[19] = static_cast<char>(otherMachine[19] ^ 0x10);
    const struct
    {
        const char* name;
        QByteArray head;
        bool accepted;
    } cases[] = {
        {"this machine", own, true},
        {"other class", otherClass, false},
        {"other byte order", otherOrder, false},
        {"other machine", otherMachine, false},
        {"windows image", QByteArray("MZ\x90", 3) + QByteArray(61, '\0'), false},
        {"text", "<html>" + QByteArray(60, ' '), false},
        {"too short", own.left(12), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the unaltered head of this machine is accepted; another format, text and a 12-byte
        // head are all refused.
        EXPECT_EQ(IsThisPlatformExecutable(c.head), c.accepted);
    }
    // Without a reference header, the magic decides.
    EXPECT_TRUE(IsElfLike(otherMachine, QByteArray()));
}

} // namespace
