/*
 * Keeps one client connection to the MySQL catalogue server and runs every statement on a worker
 * thread created for each connect, while the owner waits and handles events. Open builds the
 * connect options and passes a job to call(), which opens the Qt database on that thread; execute
 * and runOnConnection go through the same call() once the connection is open. call() counts the
 * waits on the stack in m_waits. closeConnection uses that count to decide whether a thread can be
 * destroyed now or must move to m_leaving and end later.
 */
#include "CatalogueConnection.h"

#include "CatalogueQuery.h"
#include "DatabaseError.h"

#include "Deployment.h"
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
const QString DriverName = QStringLiteral("QMYSQL");
} // namespace

// For example, a stored read timeout of 0 or 5000 gives 30, so the settings file can never produce
// the unbounded read timeout that setReadTimeout(0) allows.
CatalogueTimeouts ReadCatalogueTimeouts(const SettingsStore& settings)
{
    const auto read = [&](const char* key, int fallback) {
        const int value = settings.ReadInteger(QStringLiteral("SETTINGDATA"), QLatin1String(key), fallback);
        return value >= 1 && value <= CatalogueTimeouts::kMaxSeconds ? value : fallback;
    };
    CatalogueTimeouts timeouts;
    timeouts.connectSeconds = read("CatalogueConnectTimeout", CatalogueTimeouts::kDefaultConnectSeconds);
    timeouts.readSeconds = read("CatalogueReadTimeout", CatalogueTimeouts::kDefaultReadSeconds);
    return timeouts;
}

// AbortOnBase64DecodingErrors makes one bad character fail the whole value, so a partly decoded
// text is never returned.
QString DecodeBuiltInValue(const char* base64)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray(base64), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QString();
    return QString::fromUtf8(decoded.decoded);
}

CatalogueConnection::CatalogueConnection(QObject* parent)
    : QObject(parent), m_query(std::make_unique<CatalogueQuery>(*this))
{
}

// The blocker stops afterDisconnect and statusText from being emitted while members go. The query
// is reset before the threads because it was built holding a reference to this connection.
CatalogueConnection::~CatalogueConnection()
{
    // The window has gone by now: close without telling it. The threads end with their answers.
    const QSignalBlocker blocker(this);
    m_query.reset();
    m_thread.reset();
    m_leaving.clear();
}

// The outer function is moved out rather than copied, so nested scopes put back their predecessors
// in reverse order.
CatalogueConnection::KeepWaitingScope::KeepWaitingScope(CatalogueConnection& connection,
                                                        std::function<bool()> keepWaiting)
    : m_connection(connection), m_outer(std::move(connection.m_keepWaiting))
{
    m_connection.m_keepWaiting = std::move(keepWaiting);
}

CatalogueConnection::KeepWaitingScope::~KeepWaitingScope()
{
    m_connection.m_keepWaiting = std::move(m_outer);
}

// Closing first keeps a connection opened with the old values from staying open under the new
// ones.
void CatalogueConnection::SetBuiltInValues()
{
    Close();
    m_host = DecodeBuiltInValue(Deployment::CatalogueHostB64);
    m_database = DecodeBuiltInValue(Deployment::CatalogueDatabaseB64);
    m_user = DecodeBuiltInValue(Deployment::CatalogueUserB64);
    m_password = DecodeBuiltInValue(Deployment::CataloguePasswordB64);
}

// The raw thread pointer is taken before the wait. Events handled during the wait may close or
// reopen the connection, and comparing this pointer with m_thread afterwards tells whether the
// answer still belongs to the current connection.
void CatalogueConnection::call(CatalogueThread::Job job)
{
    CatalogueThread* thread = m_thread.get();
    if (!thread)
        throw DatabaseError(QStringLiteral("Not connected to the catalogue server"));
    const auto keepWaiting = m_keepWaiting ? m_keepWaiting : [] {
        // Repaints and timers, but no clicks or keys that could start other work meanwhile.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    };
    bool answered = false;
    // m_waits must stay raised for the whole wait, the throwing path included. closeConnection
    // reads it to avoid destroying a thread whose pointer a waiting call still holds.
    ++m_waits;
    try {
        answered = thread->run(std::move(job), keepWaiting);
    } catch (...) {
        --m_waits;
        throw;
    }
    --m_waits;
    if (!answered) {
        // owesAnswer makes closeConnection move the thread to m_leaving instead of destroying it,
        // since the server may still answer the abandoned job.
        if (m_thread.get() == thread)
            closeConnection(true);
        throw CatalogueWaitGivenUp();
    }
    // Closed (and maybe opened again) by events handled during the wait: this answer is stale.
    if (m_thread.get() != thread)
        throw DatabaseError(QStringLiteral("The connection to the catalogue server was closed meanwhile"));
}

void CatalogueConnection::Open()
{
    if (isOpen())
        return;
    if (!QSqlDatabase::isDriverAvailable(DriverName))
        throw DatabaseError(QStringLiteral("The MySQL driver of Qt (QMYSQL) is not installed"));

    // A fresh thread per connect: one that failed to connect holds no connection worth keeping.
    Close();
    m_thread = std::make_unique<CatalogueThread>(DriverName);
    // Automatic reconnect stays off: a broken connection must fail its query, not retry silently.
    QString options =
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_RECONNECT=0").arg(m_connectTimeout);
    if (m_readTimeout > 0)
        options += QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1").arg(m_readTimeout);
    // Every value is captured by copy because the job runs on the connection's thread, while the
    // setters may be called on the owner's thread during the wait.
    call([host = m_host, port = m_port, database = m_database, user = m_user, password = m_password,
          options](QSqlDatabase& db, const CatalogueThread::Post&) {
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(options);
        if (!db.open()) {
            // The error is taken before close(), so closing cannot replace the server's text.
            const DatabaseError error(db.lastError());
            db.close();
            throw error;
        }
    });
    // Set only once call() has returned without throwing, so a failed or abandoned connect leaves
    // the connection shown as closed.
    m_open = true;
    emit afterConnect();
    emit statusText(ConnectedText);
}

CatalogueResult CatalogueConnection::execute(const QString& statement)
{
    if (!isOpen())
        throw DatabaseError(QStringLiteral("Not connected to the catalogue server"));
    // Shared ownership keeps the result alive for a job that is still running after its wait was
    // given up and call() has thrown.
    auto result = std::make_shared<CatalogueResult>();
    call([statement, result](QSqlDatabase& db, const CatalogueThread::Post&) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(statement))
            throw DatabaseError(query.lastError());
        result->isSelect = query.isSelect();
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            result->columns << record.fieldName(i);
        while (query.next()) {
            QVariantList row;
            row.reserve(record.count());
            for (int i = 0; i < record.count(); ++i)
                row << query.value(i);
            result->rows << row;
        }
    });
    // The result is moved out rather than copied, since the shared object is not used again here.
    return std::move(*result);
}

void CatalogueConnection::runOnConnection(CatalogueThread::Job job)
{
    if (!isOpen())
        throw DatabaseError(QStringLiteral("Not connected to the catalogue server"));
    call(std::move(job));
}

void CatalogueConnection::Close()
{
    closeConnection(false);
}

void CatalogueConnection::closeConnection(bool owesAnswer)
{
    // Taken before anything is reset, so the signals fire only on a real change from open to
    // closed, and a second Close() stays silent.
    const bool wasOpen = isOpen();
    m_query->close();
    m_open = false;
    if (m_thread) {
        // Without a call on it the thread is idle and ends at once; one that owes an answer, or has
        // a wait on the stack, ends on its own later.
        if (m_waits == 0 && !owesAnswer) {
            m_thread.reset();
        } else {
            m_thread->finish();
            m_leaving.push_back(std::move(m_thread));
        }
    }
    // Ended threads are erased only when no wait is on the stack, because a waiting call() may
    // still hold a raw pointer to one of them.
    if (m_waits == 0)
        std::erase_if(m_leaving,
                      [](const std::unique_ptr<CatalogueThread>& thread) { return thread->hasEnded(); });
    if (wasOpen) {
        emit afterDisconnect();
        emit statusText(DisconnectedText);
    }
}

void CatalogueConnection::connectionLost()
{
    Close();
}

// Open() already reports the connected text, and it is emitted again here. A failure while reading
// the version also lands in the catch and closes the connection.
QString CatalogueConnection::StartupConnect()
{
    try {
        Close();
        Open();
        emit statusText(ConnectedText);
        return ReadDataVersion();
    } catch (const AppError&) {
        Close();
        emit statusText(DisconnectedText);
        return QString();
    }
}

QString CatalogueConnection::ReadDataVersion()
{
    // The trailing blank is part of the statement as it has always been sent.
    m_query->run({QStringLiteral("SELECT value FROM PARAMETERS WHERE name = 'DB_DATA_VERSION' ")});
    // Zero rows, or two or more, give an empty version.
    return m_query->recordCount() == 1 ? m_query->fieldAsString(0) : QString();
}

bool CatalogueConnection::Reconnect()
{
    // Close() is outside the try because it never throws.
    Close();
    try {
        Open();
        emit statusText(ConnectedText);
        return true;
    } catch (const AppError&) {
        emit statusText(DisconnectedText);
        return false;
    }
}
