/*
 * Starts and watches child processes for the packaging tests. RunTool runs a command to its end
 * and collects its output and exit code. CanIsolateNetwork and SomethingListensOn probe the
 * machine so a test can choose between an empty network namespace and skipping. ProgramRun starts
 * the window program with a small fixed environment, optionally in its own namespace and as user
 * nobody. A test waits with waitForFile for a file the program writes, ends it with terminate, and
 * uses output for failure messages; the destructor kills a program still running.
 */
#include "tests/packaging/ProgramRun.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace packagingtest {

namespace {
// Used as both the user id and the group id the child drops to.
constexpr uid_t kNobody = 65534;
}

ToolResult RunTool(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    // On a failed start or a timeout, the process is killed and reaped; exitCode stays -1, out
    // stays empty and err says the command did not finish.
    if (!process.waitForStarted() || !process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        result.err = program.toUtf8() + " did not run to its end";
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // A crash gives -1, because exitCode() carries no meaning after an abnormal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool CanIsolateNetwork()
{
    // Probes in a forked child so the test process keeps its own namespace; a failed fork gives -1
    // and so false.
    const pid_t child = fork();
    if (child == 0)
        _exit(unshare(CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SomethingListensOn(quint16 port)
{
    // A successful connect means something accepted on loopback; the descriptor is closed either
    // way.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

ProgramRun::ProgramRun(const Options& options)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), options.home);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // The offscreen platform lets the window program start without any display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!options.dataHome.isEmpty())
        environment.insert(QStringLiteral("XDG_DATA_HOME"), options.dataHome);
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(options.home);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    const bool isolate = options.isolateNetwork;
    // Changing user needs root, so for other users the program runs as the current user.
    const bool asNobody = options.asNobody && geteuid() == 0;
    // Runs in the child between fork and exec: system calls only.
    m_process.setChildProcessModifier([isolate, asNobody] {
        if (isolate && unshare(CLONE_NEWNET) != 0)
            _exit(125);
        // setgroups and setgid must come before setuid, which gives up the right to change groups;
        // exit codes 125 and 126 tell which step failed.
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(126);
    });
    m_process.start(options.executable, QStringList());
    // A program that fails to start shows up later as NotRunning in waitForFile and terminate.
    m_process.waitForStarted();
}

ProgramRun::~ProgramRun()
{
    // Keeps a program from outliving its test when a test leaves before terminate.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool ProgramRun::waitForFile(const QString& path, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(path)) {
        if (m_process.state() == QProcess::NotRunning || clock.elapsed() > timeout.count())
            return false;
        // Acts as a 50 ms pause that returns early when the program ends, so the next pass sees
        // NotRunning; a 10 s timeout polls about 200 times.
        m_process.waitForFinished(50);
    }
    return true;
}

bool ProgramRun::terminate(std::chrono::milliseconds timeout)
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(static_cast<int>(timeout.count())))
        return false;
    // A program killed by the signal itself counts as a failure; only a normal exit with code 0 is
    // true.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QByteArray ProgramRun::output()
{
    // readAll drains the buffer, so the output is kept and each call returns everything printed so
    // far.
    m_output += m_process.readAll();
    return m_output;
}

} // namespace packagingtest
