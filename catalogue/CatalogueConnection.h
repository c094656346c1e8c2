#pragma once

#include "catalogue/CatalogueThread.h"
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class CatalogueQuery;
class SettingsStore;

// How long the catalogue may keep a desktop user waiting, in seconds: a connect attempt, and a server
// that has stopped answering a query (each wait for its next bytes).
struct CatalogueTimeouts
{
    static constexpr int kDefaultConnectSeconds = 10;
    static constexpr int kDefaultReadSeconds = 30;
    static constexpr int kMaxSeconds = 3600;
    int connectSeconds = kDefaultConnectSeconds;
    int readSeconds = kDefaultReadSeconds;
};
// [SETTINGDATA] "CatalogueConnectTimeout" and "CatalogueReadTimeout" of the settings file; a value
// missing, not a number or outside 1..3600 gives the default. The one reader of both keys.
CatalogueTimeouts ReadCatalogueTimeouts(const SettingsStore& settings);

// A wait for the catalogue server that its keepWaiting gave up (the user stopped the run or closed
// the window): the connection is closed, the server's answer is not waited for.
class CatalogueWaitGivenUp : public AppError
{
public:
    CatalogueWaitGivenUp() : AppError(QStringLiteral("The wait for the catalogue server was given up")) {}
};

// A statement's whole result, read on the connection's thread.
struct CatalogueResult
{
    bool isSelect = false; // a statement that gave a result set, an empty one included
    QStringList columns;
    QList<QVariantList> rows;
};

// The one client connection to the catalogue server, with its one query object. Its owner is the
// thread that created it (the window thread), the only one to call it; the Qt connection itself lives
// on a thread of its own (CatalogueThread), one per connect. While the server is asked the owner
// waits and handles events (see setKeepWaiting), so a silent server does not freeze the window.
class CatalogueConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String ConnectedText{"Internet connection is OK !"};
    static constexpr QLatin1String DisconnectedText{"No internet connection !"};

    explicit CatalogueConnection(QObject* parent = nullptr);
    ~CatalogueConnection() override;

    // Closes the connection and takes the deployment values built into the program (Base64 of
    // UTF-8). Any error is ignored, as at main window creation.
    void SetBuiltInValues();

    void setHost(const QString& host) { m_host = host; }
    void setPort(int port) { m_port = port; }
    void setDatabaseName(const QString& name) { m_database = name; }
    void setUserName(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    // Seconds a connect attempt may take; CatalogueTimeouts' default unless set.
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    // Seconds a read or write on an open connection may stall before the query fails (0: no bound);
    // CatalogueTimeouts' default unless set, so a server that stops answering cannot hang the window.
    void setReadTimeout(int seconds) { m_readTimeout = seconds; }
    // Both, for the next connect.
    void setTimeouts(const CatalogueTimeouts& timeouts)
    {
        m_connectTimeout = timeouts.connectSeconds;
        m_readTimeout = timeouts.readSeconds;
    }

    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const QString& databaseName() const { return m_database; }
    const QString& userName() const { return m_user; }
    const QString& password() const { return m_password; }

    // How the owner waits while the server is asked: 'keepWaiting' runs about every 30 ms of a wait
    // (not at all for a quick answer) and returns false to give the wait up; the call then closes
    // the connection and throws CatalogueWaitGivenUp. Without one a wait repaints the windows and
    // handles other events except the user's input, and never gives up.
    void setKeepWaiting(std::function<bool()> keepWaiting) { m_keepWaiting = std::move(keepWaiting); }
    // setKeepWaiting() for a scope; the one before comes back at its end.
    class [[nodiscard]] KeepWaitingScope
    {
    public:
        KeepWaitingScope(CatalogueConnection& connection, std::function<bool()> keepWaiting);
        ~KeepWaitingScope();
        KeepWaitingScope(const KeepWaitingScope&) = delete;
        KeepWaitingScope& operator=(const KeepWaitingScope&) = delete;

    private:
        CatalogueConnection& m_connection;
        std::function<bool()> m_outer;
    };

    bool isOpen() const { return m_open; }
    // Connects with the values above; afterConnect() fires on success. Throws DatabaseError, or
    // CatalogueWaitGivenUp.
    void Open();
    // Always succeeds at once; afterDisconnect() fires when the connection was open. A connection
    // whose server still owes an answer to a wait given up is left to end on its thread.
    void Close();

    // Start-up connect: close, connect, report, and read the catalogue data version. Returns the
    // version, empty unless the PARAMETERS table holds exactly one "DB_DATA_VERSION" row. Any error
    // closes the connection and reports "No internet connection !"; nothing is thrown.
    QString StartupConnect();
    // The catalogue data version of the open connection, as StartupConnect() reads it. Throws
    // DatabaseError.
    QString ReadDataVersion();
    // The reconnect button: close, connect, and report the result on the status line. Never throws.
    bool Reconnect();
    // Shutdown.
    void Disconnect() { Close(); }

    // The connection's one query.
    CatalogueQuery& query() { return *m_query; }

    // Runs one statement on the open connection and returns its whole result. Throws DatabaseError
    // with the server's text, or CatalogueWaitGivenUp.
    CatalogueResult execute(const QString& statement);
    // Runs 'job' with the Qt connection on its thread, for code that runs whole scripts over it (the
    // catalogue upload); waits as every call does and throws what the job throws. The job follows
    // CatalogueThread's rules (captures by value; posts what must run on the owner's thread).
    void runOnConnection(CatalogueThread::Job job);

    // Called by the query when the server has gone away, so the state shown stays true.
    void connectionLost();

signals:
    void afterConnect();
    void afterDisconnect();
    // Every status text this connection writes, events included; the window shows it on statusLabel.
    void statusText(const QString& text);

private:
    void call(CatalogueThread::Job job);
    void closeConnection(bool owesAnswer);

    std::unique_ptr<CatalogueThread> m_thread;
    // Threads of closed connections that still owe an answer, joined once they have ended.
    std::vector<std::unique_ptr<CatalogueThread>> m_leaving;
    bool m_open = false;
    int m_waits = 0; // calls waiting now (a call may start while another waits and handles events)
    std::function<bool()> m_keepWaiting;
    QString m_host;
    int m_port = 3306;
    QString m_database;
    QString m_user;
    QString m_password;
    int m_connectTimeout = CatalogueTimeouts::kDefaultConnectSeconds;
    int m_readTimeout = CatalogueTimeouts::kDefaultReadSeconds;
    std::unique_ptr<CatalogueQuery> m_query;
};

// Decodes one built-in value; empty when the text is not valid Base64.
QString DecodeBuiltInValue(const char* base64);
