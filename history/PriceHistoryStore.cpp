/*
 * Keeps a price history of parts at shops, either in a local SQLite file or on a MySQL server,
 * behind one store type whose open functions choose the driver. Opening adds a Qt connection with
 * a unique name, prepares the database, and creates or upgrades the tables inside a write
 * transaction; on MySQL a named server lock also guards this step. Writing goes through record,
 * which turns each observation's part and shop names into id rows, caches those ids in the store,
 * and retries a batch that lost a lock on the server. Reads query the samples table directly,
 * while the observations view gives the same rows with text columns. Failures are raised as
 * HistoryError or as its busy and conflict subclasses.
 */
#include "history/PriceHistoryStore.h"

#include "history/detail/StoreSql.h"

#include <QElapsedTimer>
#include <QPair>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <atomic>

namespace {

// Qt driver names, checked with isDriverAvailable before a connection of that kind is added.
const QString kSqlite = QStringLiteral("QSQLITE");
const QString kMysql = QStringLiteral("QMYSQL");

// Gives every store its own Qt connection name, so several stores, even on the same file, never
// share or replace one connection. The atomic counter starts the names at 1 and keeps them
// distinct across threads.
QString NewConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("corvinel-history-%1").arg(++counter);
}

} // namespace

// Prefers the driver's own text over Qt's combined text. If both are blank, it falls back to the
// native code, for example "error 1045", or to a fixed phrase.
QString history::detail::SqlErrorText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (!text.trimmed().isEmpty())
        return text;
    // Never an empty reason in a message that says the history failed.
    return error.nativeErrorCode().isEmpty() ? QStringLiteral("the database gave no reason")
                                             : QStringLiteral("error %1").arg(error.nativeErrorCode());
}

namespace {

// Local shorthand used by every error message in this file.
QString ErrorText(const QSqlError& error)
{
    return history::detail::SqlErrorText(error);
}

// SQLite's "database is locked": another program holds a lock the statement needs.
class FileBusy : public HistoryError
{
public:
    using HistoryError::HistoryError;
};

// SQLite extended result codes keep the primary code in the low byte, so masking with 0xff maps
// them to their primary code. For example, 517 & 0xff gives 5, which counts as busy. A native code
// that is not a number leaves ok false and is never busy.
bool IsBusy(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 5 || code == 6); // SQLITE_BUSY, SQLITE_LOCKED
}

// A server's transaction that lost a lock to another program's: rolled back, worth doing again.
class ServerConflict : public HistoryError
{
public:
    using HistoryError::HistoryError;
};

// Unlike IsBusy, this compares the whole server error number, with no masking.
bool IsConflict(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code == 1213 || code == 1205); // ER_LOCK_DEADLOCK, ER_LOCK_WAIT_TIMEOUT
}

// How often a batch is written again after it lost a lock to another program on the server.
constexpr int kConflictTries = 10;

// These stored codes must agree with the CASE in ViewSql, with OutcomeOfCode, and with the
// "outcome = 0" test in lastPricedBefore. A value outside the enum is stored as 3, the same code
// as Failed.
int OutcomeCode(FetchOutcome outcome)
{
    switch (outcome) {
    case FetchOutcome::Priced:
        return 0;
    case FetchOutcome::NoOffer:
        return 1;
    case FetchOutcome::Refused:
        return 2;
    case FetchOutcome::Failed:
        return 3;
    }
    return 3;
}

// Any code other than 0 to 2, including an unknown one read from a newer file, reads back as
// Failed.
FetchOutcome OutcomeOfCode(int code)
{
    switch (code) {
    case 0:
        return FetchOutcome::Priced;
    case 1:
        return FetchOutcome::NoOffer;
    case 2:
        return FetchOutcome::Refused;
    default:
        return FetchOutcome::Failed;
    }
}

// The tables of both kinds of store; only the column types and the time text differ.
struct SchemaText
{
    // Created in every set-up. They end with schema_version, which createSchema reads once these
    // statements have run.
    QStringList tables;      // version 1
    // Created only when the target version is 2 or higher.
    QStringList alertTables; // added by version 2
    // Turns observed_ms into ISO-8601 UTC text with milliseconds, so both stores show the same
    // time text in the view.
    QString observedAt;      // the expression of the view's observed_at
};

// The index on samples covers every column that observations reads, led by part, shop and time, so
// those reads can be answered from the index alone. The time expression turns 1500 ms into
// "1970-01-01T00:00:01.500Z".
SchemaText SqliteSchema()
{
    return {
        {QStringLiteral(
             "CREATE TABLE IF NOT EXISTS shops (id INTEGER PRIMARY KEY, shop_row INTEGER NOT NULL, "
             "shop TEXT NOT NULL, UNIQUE (shop_row, shop))"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS parts (id INTEGER PRIMARY KEY, brand TEXT NOT NULL, "
                        "part TEXT NOT NULL, UNIQUE (part, brand))"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS samples (id INTEGER PRIMARY KEY, part_id INTEGER NOT NULL, "
             "shop_id INTEGER NOT NULL, observed_ms INTEGER NOT NULL, source INTEGER NOT NULL, "
             "outcome INTEGER NOT NULL, price REAL, factor REAL NOT NULL)"),
         QStringLiteral(
             "CREATE INDEX IF NOT EXISTS samples_by_part ON samples (part_id, shop_id, observed_ms, outcome, "
             "price, factor, source)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")},
        {QStringLiteral("CREATE TABLE IF NOT EXISTS alert_rules (id INTEGER PRIMARY KEY, "
                        "all_parts INTEGER NOT NULL, brand TEXT NOT NULL, part TEXT NOT NULL, "
                        "shop_rows TEXT NOT NULL, kind TEXT NOT NULL, value REAL NOT NULL, "
                        "direction TEXT NOT NULL, created_ms INTEGER NOT NULL)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS alert_states (rule_id INTEGER NOT NULL, "
                        "shop_row INTEGER NOT NULL, brand TEXT NOT NULL, part TEXT NOT NULL, "
                        "active INTEGER NOT NULL, PRIMARY KEY (rule_id, shop_row, brand, part))"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS alerts (id INTEGER PRIMARY KEY, rule_id INTEGER NOT NULL, "
             "rule TEXT NOT NULL, kind TEXT NOT NULL, shop_row INTEGER NOT NULL, shop TEXT NOT NULL, "
             "brand TEXT NOT NULL, part TEXT NOT NULL, old_price REAL, new_price REAL, "
             "detail TEXT NOT NULL, fired_ms INTEGER NOT NULL, seen INTEGER NOT NULL)"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS alerts_by_time ON alerts (fired_ms, id)")},
        QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', s.observed_ms / 1000.0, 'unixepoch')")};
}

// Every table uses InnoDB, which gives the transactions and row locks that record and createSchema
// rely on. The binary collation compares names byte by byte, so names that differ only in case or
// accents stay separate rows. In the time expression, 1005 ms gives DIV 1000 = 1 and MOD 1000 = 5,
// and LPAD turns the 5 into "005", giving "...00:00:01.005Z".
SchemaText MysqlSchema()
{
    const QString options = QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin");
    return {
        {QStringLiteral("CREATE TABLE IF NOT EXISTS shops (id INT AUTO_INCREMENT PRIMARY KEY, "
                        "shop_row INT NOT NULL, shop VARCHAR(255) NOT NULL, UNIQUE KEY (shop_row, shop))") +
             options,
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS parts (id INT AUTO_INCREMENT PRIMARY KEY, "
             "brand VARCHAR(255) NOT NULL, part VARCHAR(255) NOT NULL, UNIQUE KEY (part, brand))") +
             options,
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS samples (id BIGINT AUTO_INCREMENT PRIMARY KEY, "
             "part_id INT NOT NULL, shop_id INT NOT NULL, observed_ms BIGINT NOT NULL, "
             "source TINYINT NOT NULL, outcome TINYINT NOT NULL, price DOUBLE NULL, "
             "factor DOUBLE NOT NULL, "
             "KEY samples_by_part (part_id, shop_id, observed_ms, outcome, price, factor, source))") +
             options,
         QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INT NOT NULL)") + options},
        {QStringLiteral(
             "CREATE TABLE IF NOT EXISTS alert_rules (id BIGINT AUTO_INCREMENT PRIMARY KEY, "
             "all_parts TINYINT NOT NULL, brand VARCHAR(255) NOT NULL, part VARCHAR(255) NOT NULL, "
             "shop_rows VARCHAR(400) NOT NULL, kind VARCHAR(32) NOT NULL, value DOUBLE NOT NULL, "
             "direction VARCHAR(8) NOT NULL, created_ms BIGINT NOT NULL)") +
             options,
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS alert_states (rule_id BIGINT NOT NULL, shop_row INT NOT NULL, "
             "brand VARCHAR(255) NOT NULL, part VARCHAR(255) NOT NULL, active TINYINT NOT NULL, "
             "PRIMARY KEY (rule_id, shop_row, brand, part))") +
             options,
         QStringLiteral("CREATE TABLE IF NOT EXISTS alerts (id BIGINT AUTO_INCREMENT PRIMARY KEY, "
                        "rule_id BIGINT NOT NULL, rule TEXT NOT NULL, kind VARCHAR(32) NOT NULL, "
                        "shop_row INT NOT NULL, shop VARCHAR(255) NOT NULL, brand VARCHAR(255) NOT NULL, "
                        "part VARCHAR(255) NOT NULL, old_price DOUBLE NULL, new_price DOUBLE NULL, "
                        "detail TEXT NOT NULL, fired_ms BIGINT NOT NULL, seen TINYINT NOT NULL, "
                        "KEY alerts_by_time (fired_ms, id))") +
             options},
        QStringLiteral(
            "CONCAT(DATE_FORMAT(TIMESTAMPADD(SECOND, s.observed_ms DIV 1000, '1970-01-01 00:00:00'), "
            "'%Y-%m-%dT%H:%i:%s'), '.', LPAD(s.observed_ms MOD 1000, 3, '0'), 'Z')")};
}

// The view joins samples to their shop and part names for outside readers. Its source and outcome
// texts decode the same numbers that recordOnce writes: source 1 is export, outcome 0 to 3 as in
// OutcomeCode. IF NOT EXISTS means an existing view is kept as it is.
QString ViewSql(const QString& observedAt)
{
    return QStringLiteral("CREATE VIEW IF NOT EXISTS observations AS SELECT s.id AS id, ") + observedAt +
           QStringLiteral(
               " AS observed_at, CASE s.source WHEN 1 THEN 'export' ELSE 'compare' END AS source, "
               "sh.shop_row AS shop_row, sh.shop AS shop, p.brand AS brand, p.part AS part, "
               "s.price AS price, s.factor AS factor, CASE s.outcome WHEN 0 THEN 'priced' "
               "WHEN 1 THEN 'no offer' WHEN 2 THEN 'refused' ELSE 'failed' END AS outcome "
               "FROM samples s JOIN shops sh ON sh.id = s.shop_id JOIN parts p ON p.id = s.part_id");
}

// The NUL separator keeps the keys of different pairs apart: brand "ab" with part "c" and brand
// "a" with part "bc" give different keys.
QString PartKey(const QString& part, const QString& brand)
{
    return brand + QChar(0) + part;
}

// Row number, then NUL, then caption. For example, row 3 with caption "North" gives "3\0North".
QString ShopKey(int row, const QString& caption)
{
    return QString::number(row) + QChar(0) + caption;
}

} // namespace

// For example, host "db", port 3306 and database "prices" give "db:3306/prices". The same text is
// used as the store's description in error messages.
QString HistoryServer::description() const
{
    return server + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + database;
}

// Private to the open functions; the connection itself is added to Qt's registry by openFileAt or
// openServerAt, after this runs.
PriceHistoryStore::PriceHistoryStore(QString connectionName, QString description, bool server)
    : m_connection(std::move(connectionName)), m_description(std::move(description)), m_server(server)
{
}

// The handle lives in its own block, so it is destroyed before removeDatabase. Qt warns if a
// connection is removed while a handle to it still exists. A store whose opening threw ends here
// as well, through its unique_ptr.
PriceHistoryStore::~PriceHistoryStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Opens or creates the file at the schema version of this build.
std::unique_ptr<PriceHistoryStore> PriceHistoryStore::openFile(const QString& path, int busyTimeoutMs)
{
    return openFileAt(path, busyTimeoutMs, kSchemaVersion);
}

// Taking an explicit schema version lets a file be created at an older version, as long as the
// version is at most kSchemaVersion.
std::unique_ptr<PriceHistoryStore> PriceHistoryStore::openFileAt(const QString& path, int busyTimeoutMs,
                                                                 int schemaVersion)
{
    if (!QSqlDatabase::isDriverAvailable(kSqlite))
        throw HistoryError(QStringLiteral("The SQLite driver of Qt (QSQLITE) is not installed"));
    // The store exists before the connection is opened, so a failed open still removes the
    // connection through the destructor.
    std::unique_ptr<PriceHistoryStore> store(new PriceHistoryStore(NewConnectionName(), path, false));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kSqlite, store->m_connection);
        db.setDatabaseName(path);
        // SQLite waits up to this many milliseconds on a lock held by another program before it
        // reports busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open())
            throw HistoryError(path + QStringLiteral(": ") + ErrorText(db.lastError()));
    }
    // Two programs opening a new file at once both want its exclusive lock to switch it to WAL;
    // SQLite answers one of them "locked" at once rather than waiting (a deadlock otherwise), so
    // the set-up is tried again, with a little jitter, until the busy time-out.
    QElapsedTimer waited;
    // The same busyTimeoutMs limits the whole retry loop, on top of SQLite's own wait inside each
    // statement.
    waited.start();
    for (;;) {
        try {
            // A file that is not a database fails here, before anything is written to it.
            store->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            // Durable against a crash of the program, which is what a history must survive.
            store->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            store->createSchema(schemaVersion);
            return store;
        } catch (const FileBusy& e) {
            if (waited.elapsed() >= busyTimeoutMs)
                throw HistoryError(path + QStringLiteral(": ") + e.message());
            // Sleeps between 5 and 24 ms, so two programs that collided do not retry in step.
            QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
        } catch (const HistoryError& e) {
            // Other failures, such as a corrupt file or a newer schema, end the loop at once, with
            // the path in front of the message.
            throw HistoryError(path + QStringLiteral(": ") + e.message());
        }
    }
}

// Connects to the server at the schema version of this build.
std::unique_ptr<PriceHistoryStore> PriceHistoryStore::openServer(const HistoryServer& server)
{
    return openServerAt(server, kSchemaVersion);
}

std::unique_ptr<PriceHistoryStore> PriceHistoryStore::openServerAt(const HistoryServer& server,
                                                                   int schemaVersion)
{
    if (!QSqlDatabase::isDriverAvailable(kMysql))
        throw HistoryError(QStringLiteral("The MySQL driver of Qt (QMYSQL) is not installed"));
    std::unique_ptr<PriceHistoryStore> store(
        new PriceHistoryStore(NewConnectionName(), server.description(), true));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kMysql, store->m_connection);
        db.setHostName(server.server);
        db.setPort(server.port);
        db.setDatabaseName(server.database);
        db.setUserName(server.login);
        db.setPassword(server.password);
        // Automatic reconnect is turned off, so a dropped connection surfaces as an error instead
        // of silently losing the open transaction. Reads and writes that stall give up after 30 s.
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=30;"
                                            "MYSQL_OPT_WRITE_TIMEOUT=30;MYSQL_OPT_RECONNECT=0")
                                 .arg(server.connectTimeoutSeconds));
        if (!db.open())
            throw HistoryError(server.description() + QStringLiteral(": ") + ErrorText(db.lastError()));
    }
    try {
        // Sets the connection's character set to match the tables' utf8mb4, so names outside the
        // basic range are stored without change.
        store->exec(QStringLiteral("SET NAMES utf8mb4"));
        // The tables' set-up ends in implicit commits, so a transaction cannot keep two programs
        // from setting up a new database at once: a named lock of the server does.
        QSqlQuery lock(QSqlDatabase::database(store->m_connection, false));
        // The server limits lock names to 64 characters, so the name is cut with LEFT. The lock is
        // per database, so set-ups of different databases on one server do not wait for each
        // other.
        if (!lock.exec(
                QStringLiteral("SELECT GET_LOCK(LEFT(CONCAT('corvinel history ', DATABASE()), 64), %1)")
                    .arg(kSchemaLockSeconds)))
            throw HistoryError(ErrorText(lock.lastError()));
        // GET_LOCK returns 1 when it gets the lock and 0 on time-out. A NULL result also converts
        // to 0, so both count as failure here.
        if (!lock.next() || lock.value(0).toInt() != 1)
            throw HistoryError(QStringLiteral("another program kept the history's set-up locked for %1 s")
                                   .arg(kSchemaLockSeconds));
        // Frees the result, so the connection can run the set-up statements.
        lock.finish();
        try {
            store->createSchema(schemaVersion);
        } catch (...) {
            QSqlQuery(QSqlDatabase::database(store->m_connection, false))
                .exec(QStringLiteral("DO RELEASE_LOCK(LEFT(CONCAT('corvinel history ', DATABASE()), 64))"));
            throw;
        }
        store->exec(QStringLiteral("DO RELEASE_LOCK(LEFT(CONCAT('corvinel history ', DATABASE()), 64))"));
    } catch (const HistoryError& e) {
        // Any HistoryError, including a conflict, leaves this function as a plain HistoryError
        // with the server description in front.
        throw HistoryError(server.description() + QStringLiteral(": ") + e.message());
    }
    return store;
}

// Runs a statement that returns no rows and sorts its failure. Busy is reported only for file
// stores and conflict only for server stores, so only the matching caller retries: openFileAt for
// busy, record for conflict.
void PriceHistoryStore::exec(const QString& sql) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(sql))
        return;
    if (!m_server && IsBusy(query.lastError()))
        throw FileBusy(ErrorText(query.lastError()));
    if (m_server && IsConflict(query.lastError()))
        throw ServerConflict(ErrorText(query.lastError()));
    throw HistoryError(ErrorText(query.lastError()));
}

// On a new database, stored version NULL and target 2: the tables, view and alert tables are
// created, and then 2 is inserted. Stored 1 and target 2: the alert tables are added and the
// version is updated to 2. A stored version at or above the target is left unchanged.
void PriceHistoryStore::createSchema(int targetVersion)
{
    const SchemaText schema = m_server ? MysqlSchema() : SqliteSchema();
    // Under the write lock, so two programs starting on a new file do not both fill schema_version.
    // On the server the tables' statements commit on their own; they are harmless to repeat, and
    // the version is raised last, so a set-up cut short is finished by the next program.
    exec(m_server ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const QString& sql : schema.tables)
            exec(sql);
        exec(ViewSql(schema.observedAt));
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        // MAX over an empty table returns one row holding NULL, so a new database reads as a null
        // version, not as missing rows.
        if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
            throw HistoryError(ErrorText(query.lastError()));
        const QVariant version = query.next() ? query.value(0) : QVariant();
        query.finish();
        // The check is against this build's kSchemaVersion, not the target. A file opened at
        // target 1 that already stores 2 passes and keeps 2.
        if (!version.isNull() && version.toInt() > kSchemaVersion) {
            throw HistoryError(QStringLiteral("the price history was written by a newer version of Corvinel "
                                              "(schema %1; this version reads %2)")
                                   .arg(version.toInt())
                                   .arg(kSchemaVersion));
        }
        // Version 2: the alert tables, added in place to a version-1 history.
        if (targetVersion >= 2)
            for (const QString& sql : schema.alertTables)
                exec(sql);
        // The version is written last in the transaction, so an interrupted set-up leaves the old
        // version and is done again on the next open.
        if (version.isNull())
            exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(targetVersion));
        else if (version.toInt() < targetVersion)
            exec(QStringLiteral("UPDATE schema_version SET version = %1").arg(targetVersion));
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Any exception, including one from COMMIT, ends with a rollback attempt whose own result
        // is ignored, and then the exception is passed on.
        QSqlQuery(QSqlDatabase::database(m_connection, false)).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Returns the id of a name row, creating the row if needed. It looks in the committed cache first,
// then in this transaction's ids, and only then runs insert-or-ignore followed by a select. Both
// statements bind the values in the same order, so their placeholders must list the columns in the
// same order.
int PriceHistoryStore::idOf(const QString& table, const QString& insertSql, const QString& selectSql,
                            const QVariantList& values, QHash<QString, int>& cache, const QString& cacheKey,
                            QHash<QString, int>& added)
{
    if (const auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;
    if (const auto it = added.constFind(cacheKey); it != added.constEnd())
        return *it;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery insert(db);
    insert.prepare(insertSql);
    for (const QVariant& v : values)
        insert.addBindValue(v);
    if (!insert.exec())
        throwStatementError(table, insert.lastError());
    QSqlQuery select(db);
    // On the server a plain read sees the transaction's snapshot, without a name that another
    // program committed while this insert waited for it (the insert then added nothing); a
    // locking read sees it.
    select.prepare(m_server ? selectSql + QStringLiteral(" LOCK IN SHARE MODE") : selectSql);
    for (const QVariant& v : values)
        select.addBindValue(v);
    if (!select.exec())
        throwStatementError(table, select.lastError());
    // Without a row, the insert was ignored and no matching row can be seen either, so no id can
    // be given.
    if (!select.next())
        throw HistoryError(table + QStringLiteral(": the row just added cannot be read back"));
    const int id = select.value(0).toInt();
    // The id goes only into the transaction's map; recordOnce moves it into the lasting cache
    // after the commit.
    added.insert(cacheKey, id);
    return id;
}

// Unlike exec, this never reports busy. On a file store every failed statement becomes a plain
// HistoryError, with the table name in front of the message.
void PriceHistoryStore::throwStatementError(const QString& table, const QSqlError& error) const
{
    if (m_server && IsConflict(error))
        throw ServerConflict(table + QStringLiteral(": ") + ErrorText(error));
    throw HistoryError(table + QStringLiteral(": ") + ErrorText(error));
}

// An empty batch returns before any transaction is opened. Only conflicts are retried; busy and
// other errors are passed straight to the caller.
void PriceHistoryStore::record(const QList<Observation>& batch)
{
    if (batch.isEmpty())
        return;
    // Programs naming the same new shops and parts at once can deadlock on the server, which then
    // rolls one batch back whole: written again, it finds the names the other one committed.
    for (int attempt = 1;; ++attempt) {
        try {
            recordOnce(batch);
            return;
        } catch (const ServerConflict&) {
            if (attempt >= kConflictTries)
                throw;
            // The wait grows with each attempt. On attempt 3 it is 10 plus 0 to 119 ms. After the
            // tenth failed attempt the conflict is passed to the caller.
            QThread::msleep(10 + QRandomGenerator::global()->bounded(40 * attempt));
        }
    }
}

void PriceHistoryStore::recordOnce(const QList<Observation>& batch)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Ids of names added in this transaction are remembered only once it is committed.
    QHash<QString, int> newParts;
    QHash<QString, int> newShops;
    // Both dialects skip a row that would break a UNIQUE key instead of failing, so idOf can add a
    // name that another program may already have added.
    const QString ignore = m_server ? QStringLiteral("INSERT IGNORE") : QStringLiteral("INSERT OR IGNORE");
    // BEGIN IMMEDIATE takes the file's write lock at the start, so the name inserts and their
    // read-back happen under one lock.
    exec(m_server ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery insert(db);
        // Prepared once and rebound for each observation. Each row gets its own shop and part ids,
        // so a batch may mix parts and shops.
        insert.prepare(
            QStringLiteral("INSERT INTO samples (part_id, shop_id, observed_ms, source, outcome, price, "
                           "factor) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const Observation& o : batch) {
            const int partId = idOf(QStringLiteral("parts"),
                                    ignore + QStringLiteral(" INTO parts (part, brand) VALUES (?, ?)"),
                                    QStringLiteral("SELECT id FROM parts WHERE part = ? AND brand = ?"),
                                    {o.part, o.brand}, m_partIds, PartKey(o.part, o.brand), newParts);
            const int shopId = idOf(QStringLiteral("shops"),
                                    ignore + QStringLiteral(" INTO shops (shop_row, shop) VALUES (?, ?)"),
                                    QStringLiteral("SELECT id FROM shops WHERE shop_row = ? AND shop = ?"),
                                    {o.shopRow, o.shop}, m_shopIds, ShopKey(o.shopRow, o.shop), newShops);
            insert.bindValue(0, partId);
            insert.bindValue(1, shopId);
            insert.bindValue(2, o.observedMs);
            // Source 1 means export, and every other source is stored as 0. The view and
            // observations decode it the same way.
            insert.bindValue(3, o.source == ObservationSource::Export ? 1 : 0);
            insert.bindValue(4, OutcomeCode(o.outcome));
            // A price only with a priced outcome: the others never read as a price of 0.
            insert.bindValue(5, o.outcome == FetchOutcome::Priced && o.price
                                    ? QVariant(*o.price)
                                    : QVariant(QMetaType::fromType<double>()));
            insert.bindValue(6, o.factor);
            if (!insert.exec())
                throwStatementError(QStringLiteral("samples"), insert.lastError());
        }
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    // Reached only after COMMIT succeeds. If the batch is rolled back, the caches never hold ids
    // of rows that were never committed.
    m_partIds.insert(newParts);
    m_shopIds.insert(newShops);
}

// Returns one part's samples at every shop, from sinceMs on, ordered by time and then by shop id.
// An unknown part makes the subquery NULL, so the result is empty. Brand and part are copied from
// the arguments, not read from the rows.
QList<Observation> PriceHistoryStore::observations(const QString& part, const QString& brand,
                                                   qint64 sinceMs) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The shops are few: named once here rather than joined into every row.
    QHash<int, QPair<int, QString>> shops;
    QSqlQuery names(db);
    names.setForwardOnly(true);
    if (!names.exec(QStringLiteral("SELECT id, shop_row, shop FROM shops")))
        throw HistoryError(m_description + QStringLiteral(": ") + ErrorText(names.lastError()));
    while (names.next())
        shops.insert(names.value(0).toInt(), {names.value(1).toInt(), names.value(2).toString()});

    // Every column comes from the index, whose entries of one part lie together; naming the shops
    // lets each shop's entries be entered at the range's first day instead of read from the start.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT s.observed_ms, s.source, s.shop_id, s.price, s.factor, s.outcome FROM samples s "
        "WHERE s.part_id = (SELECT id FROM parts WHERE part = ? AND brand = ?) "
        "AND s.shop_id IN (SELECT id FROM shops) AND s.observed_ms >= ? ORDER BY s.observed_ms, s.shop_id"));
    query.addBindValue(part);
    query.addBindValue(brand);
    query.addBindValue(sinceMs);
    if (!query.exec())
        throw HistoryError(m_description + QStringLiteral(": ") + ErrorText(query.lastError()));
    QList<Observation> out;
    while (query.next()) {
        Observation o;
        o.observedMs = query.value(0).toLongLong();
        o.source = query.value(1).toInt() == 1 ? ObservationSource::Export : ObservationSource::Compare;
        // An id missing from the map, such as a shop added after the names were read, gives row 0
        // and an empty caption.
        const auto shop = shops.value(query.value(2).toInt());
        o.shopRow = shop.first;
        o.shop = shop.second;
        o.brand = brand;
        o.part = part;
        const QVariant price = query.value(3);
        if (!price.isNull())
            o.price = price.toDouble();
        o.factor = query.value(4).toDouble();
        o.outcome = OutcomeOfCode(query.value(5).toInt());
        out.push_back(std::move(o));
    }
    // next() returns false both at the end and on an error, so the error state is checked once the
    // loop ends.
    if (query.lastError().isValid())
        throw HistoryError(m_description + QStringLiteral(": ") + ErrorText(query.lastError()));
    return out;
}

// Finds, for each shop row with the given part and brand, the latest priced sample strictly before
// beforeMs. A key without such a sample is left out of the result. Equal times are resolved by the
// larger id, which is the row written later.
QHash<ObservationKey, PricedPoint> PriceHistoryStore::lastPricedBefore(const QList<ObservationKey>& keys,
                                                                       qint64 beforeMs) const
{
    QHash<ObservationKey, PricedPoint> out;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT s.observed_ms, s.price FROM parts p JOIN samples s ON s.part_id = p.id "
        "JOIN shops sh ON sh.id = s.shop_id WHERE p.part = ? AND p.brand = ? AND sh.shop_row = ? "
        "AND s.outcome = 0 AND s.observed_ms < ? ORDER BY s.observed_ms DESC, s.id DESC LIMIT 1"));
    for (const ObservationKey& key : keys) {
        // A repeated key that already has a result is not queried again. A repeated key without a
        // result is queried each time.
        if (out.contains(key))
            continue;
        query.bindValue(0, key.part);
        query.bindValue(1, key.brand);
        query.bindValue(2, key.shopRow);
        query.bindValue(3, beforeMs);
        if (!query.exec())
            throw HistoryError(m_description + QStringLiteral(": ") + ErrorText(query.lastError()));
        if (query.next())
            out.insert(key, PricedPoint{query.value(0).toLongLong(), query.value(1).toDouble()});
        // Frees the result before the query is bound and run again for the next key.
        query.finish();
    }
    return out;
}

// Counts the samples of every outcome, not only the priced ones.
qint64 PriceHistoryStore::observationCount() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM samples")) || !query.next())
        throw HistoryError(m_description + QStringLiteral(": ") + ErrorText(query.lastError()));
    return query.value(0).toLongLong();
}

// Returns each pair with the brand first and the part second, sorted by brand and then by part,
// the reverse of the (part, brand) order that idOf binds.
QList<QPair<QString, QString>> PriceHistoryStore::parts() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT brand, part FROM parts ORDER BY brand, part")))
        throw HistoryError(m_description + QStringLiteral(": ") + ErrorText(query.lastError()));
    QList<QPair<QString, QString>> out;
    while (query.next())
        out.append({query.value(0).toString(), query.value(1).toString()});
    // As in observations, an error while stepping through the rows is found only after the loop
    // ends.
    if (query.lastError().isValid())
        throw HistoryError(m_description + QStringLiteral(": ") + ErrorText(query.lastError()));
    return out;
}
