#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace packagingtest {

// A command run to its end; a command that cannot start or outlives 'timeout' gives exit code -1.
struct ToolResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
ToolResult RunTool(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout = std::chrono::minutes(2));

// Whether a started program can be given a network of its own, where nothing answers: then the
// catalogue connection and the release check fail at once, whatever servers this machine runs.
bool CanIsolateNetwork();
// Whether something accepts connections on 127.0.0.1:'port'.
bool SomethingListensOn(quint16 port);

// The program started offscreen with a clean environment and its own HOME, as a user would start
// it from the menu. Killed when dropped while still running.
class ProgramRun
{
public:
    struct Options
    {
        QString executable;
        QString home;
        QString dataHome;      // XDG_DATA_HOME, unset when empty
        bool asNobody = false; // drops to user nobody before the start (root only)
        bool isolateNetwork = false;
    };
    explicit ProgramRun(const Options& options);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Waits until 'path' exists; false when the time ran out or the program ended before.
    bool waitForFile(const QString& path, std::chrono::milliseconds timeout);
    // Sends SIGTERM, as the session does when it ends; true when the program then ends by itself
    // with exit code 0 within 'timeout'.
    bool terminate(std::chrono::milliseconds timeout);
    // What the program wrote to its standard output and error so far.
    QByteArray output();

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace packagingtest
