#pragma once

#include "history/AlertRule.h"
#include "history/Observation.h"
#include "platform/Error.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <limits>

class QSqlError;
#include <memory>

// The price history could not be opened, read or written; the text says which file or server.
class HistoryError : public AppError
{
public:
    using AppError::AppError;
};

// A shared history on a MariaDB/MySQL server ([PRICEHISTORY] of the settings file).
struct HistoryServer
{
    QString server;
    int port = 3306;
    QString database;
    QString login;
    QString password;
    int connectTimeoutSeconds = 5;
    // "server:port/database", never the password.
    QString description() const;
};

// One connection to the price history: a SQLite file (WAL) or a MariaDB/MySQL database, with the
// same tables. The tables are created when missing; users query the view `observations`:
//   id, observed_at (UTC text "YYYY-MM-DDTHH:MM:SS.mmmZ"), source ("compare"/"export"), shop_row,
//   shop, brand, part, price (before the factor, NULL unless priced), factor, outcome.
// It is kept small on disk by naming each shop and part once (tables shops, parts) and storing a
// sample as numbers (table samples, indexed by part, shop and time); schema_version holds 2.
// Version 2 adds the alert tables (alert_rules, alert_states, alerts); a version-1 store is
// migrated in place when opened.
//
// Several programs may open and record at once: a new file's or server database's set-up is done
// by one of them while the others wait, and a batch that lost a lock to another program's is
// written again.
//
// Threads: a store is used by the thread that opened it, and only that one. Every failure throws
// HistoryError with a reason; a failed record() leaves nothing of its batch behind.
class PriceHistoryStore
{
public:
    static constexpr int kSchemaVersion = 2;
    // How long a program waits for another one that sets up the same new server database.
    static constexpr int kSchemaLockSeconds = 60;

    // Opens the file, creating it (and the tables) when missing. A file that is not a SQLite
    // database, or one written by a newer version, is refused and left as it is. Waits up to
    // busyTimeoutMs for another program that holds the file's write lock.
    static std::unique_ptr<PriceHistoryStore> openFile(const QString& path, int busyTimeoutMs = 30000);
    static std::unique_ptr<PriceHistoryStore> openServer(const HistoryServer& server);
    // As openFile and openServer, but a new history is set up at schemaVersion (1 or
    // kSchemaVersion) and an older one raised to it: the tests of the migration make their
    // version-1 histories with it.
    static std::unique_ptr<PriceHistoryStore> openFileAt(const QString& path, int busyTimeoutMs,
                                                         int schemaVersion);
    static std::unique_ptr<PriceHistoryStore> openServerAt(const HistoryServer& server, int schemaVersion);
    ~PriceHistoryStore();
    PriceHistoryStore(const PriceHistoryStore&) = delete;
    PriceHistoryStore& operator=(const PriceHistoryStore&) = delete;

    bool isServer() const { return m_server; }
    // The file's path or "server:port/database".
    const QString& description() const { return m_description; }

    // Writes the batch in one transaction: all of it or, after a throw, none of it.
    void record(const QList<Observation>& batch);

    // A part's observations at every shop from sinceMs on, oldest first. Brand and number as asked.
    QList<Observation> observations(const QString& part, const QString& brand,
                                    qint64 sinceMs = std::numeric_limits<qint64>::min()) const;
    // The latest priced observation before beforeMs for each key that has one.
    QHash<ObservationKey, PricedPoint> lastPricedBefore(const QList<ObservationKey>& keys,
                                                        qint64 beforeMs) const;
    qint64 observationCount() const;
    // Every part the history names, as (brand, part number as recorded).
    QList<QPair<QString, QString>> parts() const;

    // Alert rules. Each throws HistoryError when the store fails, and for a rule whose problem()
    // is not empty (the text is the problem).
    // Adds the rule (normalized; createdMs now) and returns its id. It is evaluated from the next
    // run on, with the history before that run as "previous".
    qint64 addRule(const AlertRule& rule);
    // Replaces the rule of rule.id (its createdMs stays) and forgets where its crossings stood.
    // Returns false when no rule has that id.
    bool updateRule(const AlertRule& rule);
    // Removes a rule; the alerts it fired stay. False when no rule has that id.
    bool removeRule(qint64 id);
    // Every rule, oldest first.
    QList<AlertRule> rules() const;

    // Fired alerts, newest first (by time, then by id); at most limit of them when limit >= 0.
    QList<FiredAlert> alerts(int limit = -1) const;
    // Marks the alerts of these ids seen (every alert when ids is empty); returns how many changed.
    int markSeen(const QList<qint64>& ids = {});
    qint64 unseenCount() const;

    // Evaluates every rule on a run's observations (in any order; a run's observations need not
    // be recorded yet) against the history before them, records the alerts fired and where each
    // rule's crossings stand, in one transaction, and returns the alerts in time order.
    // A rule fires when its condition becomes true for a part at a shop (or for a shop) and again
    // only after it was false in between. Refused and failed requests are no observation for the
    // price conditions: they neither fire nor reset them.
    QList<FiredAlert> evaluateAlerts(const QList<Observation>& run);

private:
    PriceHistoryStore(QString connectionName, QString description, bool server);
    void createSchema(int targetVersion);
    void recordOnce(const QList<Observation>& batch);
    QList<FiredAlert> evaluateInTransaction(const QList<Observation>& run);
    [[noreturn]] void throwStatementError(const QString& table, const QSqlError& error) const;
    void exec(const QString& sql) const;
    int idOf(const QString& table, const QString& insertSql, const QString& selectSql,
             const QVariantList& values, QHash<QString, int>& cache, const QString& cacheKey,
             QHash<QString, int>& added);

    QString m_connection;
    QString m_description;
    bool m_server = false;
    QHash<QString, int> m_partIds; // committed ids only
    QHash<QString, int> m_shopIds;
};
