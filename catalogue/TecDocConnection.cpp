#include "catalogue/TecDocConnection.h"

#include "catalogue/DatabaseError.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <atomic>
#include <vector>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");

namespace {
const QString kOdbcDriverName = QStringLiteral("QODBC");

// Characters read per call for one field; longer values take more calls.
constexpr SQLLEN kFieldBlock = 512;

QString uniqueConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("corvinel_tecdoc_%1").arg(++counter);
}

// A value of an ODBC connection string; braced when it would otherwise end its attribute early or
// lose its blanks.
QString attributeValue(const QString& value)
{
    const bool plain =
        !value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')) && value.trimmed() == value;
    if (plain)
        return value;
    QString braced = value;
    braced.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

// The driver's or driver manager's messages about the last call on a statement.
DatabaseError statementError(SQLHSTMT statement, const QString& fallback)
{
    QStringList messages;
    QString native;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER code = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(SQL_HANDLE_STMT, statement, record, state, &code, text,
                                           SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        messages << QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                       qMin<qsizetype>(length, qsizetype(std::size(text)) - 1));
        if (native.isEmpty())
            native = QString::number(code);
    }
    return DatabaseError(messages.isEmpty() ? fallback : messages.join(QLatin1Char(' ')), native);
}
} // namespace

// The open result of a query: its statement handle on the connection, the column names, and the
// fields of the current row.
struct TecDocQuery::Result
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    QStringList names;
    QStringList fields;

    ~Result()
    {
        if (statement != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }

    QString readField(SQLUSMALLINT column) const
    {
        SQLWCHAR block[kFieldBlock];
        QString value;
        for (;;) {
            SQLLEN length = 0;
            const SQLRETURN r = SQLGetData(statement, column, SQL_C_WCHAR, block, sizeof(block), &length);
            if (r == SQL_NO_DATA)
                return value;
            if (!SQL_SUCCEEDED(r))
                throw statementError(statement, QStringLiteral("Cannot read field %1").arg(column));
            if (length == SQL_NULL_DATA)
                return QString();
            // A part that did not fit fills the block but for its terminating zero.
            const bool more =
                r == SQL_SUCCESS_WITH_INFO && (length == SQL_NO_TOTAL || length >= SQLLEN(sizeof(block)));
            const qsizetype count = more ? kFieldBlock - 1 : qsizetype(length / SQLLEN(sizeof(SQLWCHAR)));
            if (value.isNull() && count == 0)
                value = QLatin1String("");
            value += QStringView(reinterpret_cast<const char16_t*>(block), count);
            if (!more)
                return value;
        }
    }
};

TecDocQuery::TecDocQuery(TecDocConnection& connection) : m_connection(connection) {}

TecDocQuery::~TecDocQuery() = default;

void TecDocQuery::close()
{
    m_result.reset();
    m_eof = true;
}

// Rows are read through the ODBC calls on the connection Qt's driver opened: one call a field
// instead of the two and the buffer clearing that the driver spends, which counts at a million rows.
void TecDocQuery::open()
{
    close();
    const QSqlDatabase db = m_connection.database();
    const QVariant handle = db.isOpen() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        throw DatabaseError(QStringLiteral("Not connected to TecDoc"));
    const SQLHDBC connection = *static_cast<const SQLHANDLE*>(handle.constData());

    auto result = std::make_unique<Result>();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &result->statement)))
        throw DatabaseError(QStringLiteral("Cannot create a statement on the TecDoc connection"));
    SQLSetStmtAttr(result->statement, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_FORWARD_ONLY),
                   SQL_IS_UINTEGER);
    const QString text = statementText();
    std::vector<SQLWCHAR> sql(text.utf16(), text.utf16() + text.size());
    sql.push_back(0);
    const SQLRETURN r = SQLExecDirectW(result->statement, sql.data(), SQLINTEGER(text.size()));
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)
        throw statementError(result->statement, QStringLiteral("The query failed"));

    SQLSMALLINT columns = 0;
    SQLNumResultCols(result->statement, &columns);
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(result->statement, c, name, SQLSMALLINT(std::size(name)), &length,
                                           &type, &size, &digits, &nullable)))
            throw statementError(result->statement, QStringLiteral("Cannot describe column %1").arg(c));
        result->names << QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                            qMin<qsizetype>(length, qsizetype(std::size(name)) - 1));
    }
    m_result = std::move(result);
}

void TecDocQuery::fetch()
{
    const SQLRETURN r = m_result->names.isEmpty() ? SQL_NO_DATA : SQLFetch(m_result->statement);
    m_eof = r == SQL_NO_DATA;
    m_result->fields.clear();
    if (m_eof)
        return;
    if (!SQL_SUCCEEDED(r))
        throw statementError(m_result->statement, QStringLiteral("Cannot read the next row"));
    // In column order, as every driver allows.
    for (qsizetype c = 0; c < m_result->names.size(); ++c)
        m_result->fields << m_result->readField(SQLUSMALLINT(c + 1));
}

void TecDocQuery::first()
{
    // Forward only: the first row is the next one of a freshly opened result.
    if (!m_result)
        throw DatabaseError(QStringLiteral("The query is not open"));
    fetch();
}

void TecDocQuery::next()
{
    if (!m_eof)
        fetch();
}

int TecDocQuery::column(const QString& name) const
{
    const int index = m_result ? int(m_result->names.indexOf(name, 0)) : -1;
    if (index >= 0)
        return index;
    for (int i = 0; m_result && i < m_result->names.size(); ++i)
        if (m_result->names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QString TecDocQuery::fieldAsString(int position) const
{
    if (!m_result || m_eof)
        throw DatabaseError(QStringLiteral("The query has no current row"));
    if (position < 0 || position >= m_result->fields.size())
        throw DatabaseError(QStringLiteral("Field index %1 out of range").arg(position));
    return m_result->fields[position];
}

TecDocConnection::TecDocConnection() : m_connectionName(uniqueConnectionName()), m_query(*this)
{
    QSqlDatabase::addDatabase(kOdbcDriverName, m_connectionName);
}

TecDocConnection::~TecDocConnection()
{
    Close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase TecDocConnection::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool TecDocConnection::isOpen() const
{
    return database().isOpen();
}

QString TecDocConnection::connectionString() const
{
    QString text = QStringLiteral("DSN=") + attributeValue(m_dataSource);
    const auto add = [&text](const char* key, const QString& value) {
        if (!value.isEmpty())
            text += QLatin1Char(';') + QLatin1String(key) + QLatin1Char('=') + attributeValue(value);
    };
    add("DATABASE", m_database);
    add("UID", m_user);
    add("PWD", m_password);
    return text;
}

void TecDocConnection::Open()
{
    if (isOpen())
        return;
    if (!QSqlDatabase::isDriverAvailable(kOdbcDriverName))
        throw DatabaseError(QStringLiteral("The ODBC driver of Qt (QODBC) is not installed"));

    // Qt's driver puts "DSN=" before a name unless it finds "DRIVER=" or "SERVER=" in it, and adds
    // user and password unbraced; so the whole string goes in as the name, in the form it keeps.
    const QString full = connectionString();
    const QString withoutPrefix = full.mid(4);
    const bool keptAsIs = withoutPrefix.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
                          withoutPrefix.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
    QSqlDatabase db = database();
    db.setDatabaseName(keptAsIs ? full : withoutPrefix);
    db.setUserName(QString());
    db.setPassword(QString());
    if (!db.open()) {
        const DatabaseError error(db.lastError());
        db.close();
        throw error;
    }
}

void TecDocConnection::Close()
{
    // Statements go before their connection.
    m_query.close();
    QSqlDatabase db = database();
    db.close();
}
