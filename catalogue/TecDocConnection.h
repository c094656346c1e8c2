#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class TecDocConnection;

// The TecDoc connection's query: SQL text held as lines and sent joined by line breaks, its rows read forward
// only, one at a time, so a result of a million rows never sits in memory. Every field of a row is fetched as
// Unicode text when the query moves to the row; a column is looked up by name once per result (column()) and
// then read by position. Throws DatabaseError with the driver's text when a statement or a fetch fails or a
// column does not exist.
class TecDocQuery
{
public:
    explicit TecDocQuery(TecDocConnection& connection);
    ~TecDocQuery();
    TecDocQuery(const TecDocQuery&) = delete;
    TecDocQuery& operator=(const TecDocQuery&) = delete;

    void close();
    void clearSql() { m_lines.clear(); }
    void addSql(const QString& line) { m_lines << line; }
    // The statement as sent to the data source.
    QString statementText() const { return m_lines.join(QLatin1Char('\n')); }

    void open();
    void first();
    bool eof() const { return m_eof; }
    void next();

    // Position of the column named 'name' (letter case ignored) in the open result.
    int column(const QString& name) const;
    // The field at 'position' of the current row; SQL NULL reads as a null QString.
    QString fieldAsString(int position) const;

private:
    struct Result;
    void fetch();

    TecDocConnection& m_connection;
    QStringList m_lines;
    std::unique_ptr<Result> m_result;
    bool m_eof = true;
};

// The ODBC connection to the TecDoc catalogue (opened by Qt's ODBC driver on unixODBC,
// read by its query through the ODBC calls on it). Text columns are fetched as Unicode. Window thread
// only.
class TecDocConnection
{
public:
    static constexpr QLatin1String kInitialDataSource{"Transbase ODBC TECDOC CD 4_2014"};
    static constexpr QLatin1String kInitialUserName{"tecdoc"};
    static constexpr QLatin1String kInitialPassword{"qvx_lemon_5"};

    TecDocConnection();
    ~TecDocConnection();
    TecDocConnection(const TecDocConnection&) = delete;
    TecDocConnection& operator=(const TecDocConnection&) = delete;

    // The ODBC data source name; the database, user and password are passed with it, each only
    // when not empty, so the data source's own settings count for the empty ones.
    void setDataSource(const QString& name) { m_dataSource = name; }
    void setDatabaseName(const QString& name) { m_database = name; }
    void setUserName(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    const QString& dataSource() const { return m_dataSource; }
    const QString& databaseName() const { return m_database; }
    const QString& userName() const { return m_user; }
    const QString& password() const { return m_password; }

    bool isOpen() const;
    // Connects; throws DatabaseError with the driver manager's or driver's text.
    void Open();
    // Always succeeds; closing a closed connection does nothing.
    void Close();

    TecDocQuery& query() { return m_query; }
    QSqlDatabase database() const;

    // The ODBC connection string for the values above, every value braced when it holds a
    // character that would end or open one.
    QString connectionString() const;

private:
    QString m_connectionName;
    QString m_dataSource = kInitialDataSource;
    QString m_database;
    QString m_user = kInitialUserName;
    QString m_password = kInitialPassword;
    TecDocQuery m_query;
};
