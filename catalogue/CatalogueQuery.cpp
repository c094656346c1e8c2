#include "CatalogueQuery.h"

#include "CatalogueConnection.h"
#include "DatabaseError.h"

#include <QRegularExpression>

#include <limits>

namespace {
// Client errors meaning the server is gone: CR_SERVER_GONE_ERROR, CR_SERVER_LOST, CR_SERVER_LOST_EXTENDED.
bool isConnectionLost(const QString& code)
{
    return code == QLatin1String("2006") || code == QLatin1String("2013") || code == QLatin1String("2055");
}

// A statement that always gives a result set, an empty one included.
bool givesRows(const QString& statement)
{
    const QString head = statement.trimmed().section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
    for (const char* word : {"SELECT", "SHOW", "WITH", "DESCRIBE", "DESC", "EXPLAIN"}) {
        if (head.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

CatalogueQuery::CatalogueQuery(CatalogueConnection& connection) : m_connection(connection) {}

CatalogueQuery::~CatalogueQuery() = default;

void CatalogueQuery::close()
{
    m_result.reset();
    m_row = 0;
    m_eof = true;
}

bool CatalogueQuery::isActive() const
{
    return m_result != nullptr;
}

void CatalogueQuery::open()
{
    close();
    // No silent connect here: callers re-connect first where they should, and a start-up without a
    // server must not wait out the connect time-out once more for every list.
    if (!m_connection.isOpen())
        throw DatabaseError(QStringLiteral("Not connected to the catalogue server"));

    CatalogueResult result;
    try {
        result = m_connection.execute(statementText());
    } catch (const DatabaseError& error) {
        if (isConnectionLost(error.nativeCode()))
            m_connection.connectionLost();
        throw;
    }
    // The client library drops a result the connection broke in the middle of and reports a
    // statement without one: a query that must give rows and gave none lost its connection.
    if (!result.isSelect && givesRows(statementText())) {
        m_connection.connectionLost();
        throw DatabaseError(
            QStringLiteral("Lost connection to the catalogue server while reading the result"),
            QStringLiteral("2013"));
    }
    m_result = std::make_unique<CatalogueResult>(std::move(result));
    m_eof = true;
}

void CatalogueQuery::first()
{
    m_row = 0;
    m_eof = !(m_result && m_result->isSelect && !m_result->rows.isEmpty());
}

void CatalogueQuery::next()
{
    if (!m_eof)
        m_eof = ++m_row >= m_result->rows.size();
}

int CatalogueQuery::recordCount() const
{
    return m_result ? int(m_result->rows.size()) : 0;
}

void CatalogueQuery::run(const QStringList& lines)
{
    close();
    clearSql();
    for (const QString& line : lines)
        addSql(line);
    open();
    first();
}

int CatalogueQuery::position(const QString& name) const
{
    // Field names match whatever their letter case, as in Qt's records.
    int index = -1;
    if (m_result) {
        const QStringList& columns = m_result->columns;
        for (int i = 0; i < columns.size() && index < 0; ++i) {
            if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
                index = i;
        }
    }
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

QVariant CatalogueQuery::value(int position) const
{
    if (!m_result || m_eof)
        throw DatabaseError(QStringLiteral("The query has no current row"));
    if (position < 0 || position >= m_result->columns.size())
        throw DatabaseError(QStringLiteral("Field index %1 out of range").arg(position));
    return m_result->rows[m_row].value(position);
}

int CatalogueQuery::fieldAsInteger(int position) const
{
    const QVariant v = value(position);
    if (v.isNull())
        return 0;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return static_cast<int>(n);
}

int CatalogueQuery::fieldAsInteger(const QString& name) const
{
    return fieldAsInteger(position(name));
}

QString CatalogueQuery::fieldAsString(int position) const
{
    const QVariant v = value(position);
    return v.isNull() ? QString() : v.toString();
}

QString CatalogueQuery::fieldAsString(const QString& name) const
{
    return fieldAsString(position(name));
}
