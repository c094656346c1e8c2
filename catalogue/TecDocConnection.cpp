#include "catalogue/TecDocConnection.h"

#include "catalogue/DatabaseError.h"

#include <QSqlError>

#include <atomic>

namespace {
const QString DriverName = QStringLiteral("QODBC");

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

DatabaseError errorOf(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return DatabaseError(text, error.nativeErrorCode());
}
} // namespace

TecDocQuery::TecDocQuery(TecDocConnection& connection) : m_connection(connection) {}

TecDocQuery::~TecDocQuery() = default;

void TecDocQuery::close()
{
    m_query.reset();
    m_columns.clear();
    m_eof = true;
}

void TecDocQuery::open()
{
    close();
    if (!m_connection.isOpen())
        throw DatabaseError(QStringLiteral("Not connected to TecDoc"));
    m_query.emplace(m_connection.database());
    m_query->setForwardOnly(true);
    if (!m_query->exec(statementText())) {
        const DatabaseError error = errorOf(m_query->lastError());
        close();
        throw error;
    }
    m_columns = m_query->record();
}

void TecDocQuery::first()
{
    // Forward only: the first row is the next one of a freshly opened result.
    m_eof = !(m_query && m_query->isSelect() && m_query->next());
}

void TecDocQuery::next()
{
    if (m_eof)
        return;
    m_eof = !m_query->next();
    if (m_eof && m_query->lastError().isValid())
        throw errorOf(m_query->lastError());
}

int TecDocQuery::column(const QString& name) const
{
    const int index = m_columns.indexOf(name);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

QString TecDocQuery::fieldAsString(int position) const
{
    if (!m_query || m_eof)
        throw DatabaseError(QStringLiteral("The query has no current row"));
    if (position < 0 || position >= m_columns.count())
        throw DatabaseError(QStringLiteral("Field index %1 out of range").arg(position));
    const QVariant v = m_query->value(position);
    return v.isNull() ? QString() : v.toString();
}

TecDocConnection::TecDocConnection() : m_connectionName(uniqueConnectionName()), m_query(*this)
{
    QSqlDatabase::addDatabase(DriverName, m_connectionName);
}

TecDocConnection::~TecDocConnection()
{
    m_query.close();
    {
        QSqlDatabase db = database();
        db.close();
    }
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
    if (!QSqlDatabase::isDriverAvailable(DriverName))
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
        const DatabaseError error = errorOf(db.lastError());
        db.close();
        throw error;
    }
}

void TecDocConnection::Close()
{
    m_query.close();
    QSqlDatabase db = database();
    db.close();
}
