#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <memory>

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

// The one client connection to the catalogue server, with its one query object.
// Everything runs on the thread that created it.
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

    bool isOpen() const;
    // Connects with the values above; afterConnect() fires on success. Throws DatabaseError.
    void Open();
    // Always succeeds; afterDisconnect() fires when the connection was open.
    void Close();

    // Start-up connect: close, connect, report, and read the catalogue data version. Returns the
    // version, empty unless the PARAMETERS table holds exactly one "DB_DATA_VERSION" row. Any error
    // closes the connection and reports "No internet connection !"; nothing is thrown.
    QString StartupConnect();
    // The catalogue data version of the open connection, as StartupConnect() reads it. Throws
    // DatabaseError.
    QString readDataVersion();
    // The reconnect button: close, connect, and report the result on the status line. Never throws.
    bool Reconnect();
    // Shutdown.
    void Disconnect() { Close(); }

    // The connection's one query.
    CatalogueQuery& query() { return *m_query; }

    // The Qt connection, for code that runs whole scripts over it (the catalogue upload).
    QSqlDatabase database() const;

    // Called by the query when the server has gone away, so the state shown stays true.
    void connectionLost();

signals:
    void afterConnect();
    void afterDisconnect();
    // Every status text this connection writes, events included; the window shows it on statusLabel.
    void statusText(const QString& text);

private:
    QString m_connectionName;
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
