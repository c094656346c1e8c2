#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// TecDoc catalogues for tests: SQLite files read through real ODBC. The data source
// kTecDocTestDsn uses the test driver of tests/catalogue/odbc (the SQLite ODBC driver with the
// catalogue's number casts rewritten); its database is the file named in the connection.

namespace cataloguetest {

inline constexpr QLatin1String kTecDocTestDsn{"CorvinelTecDocTest"};

// Registers kTecDocTestDsn as a user data source of this process (a private odbc.ini named by
// ODBCINI); done once, before the first connect.
void RegisterTecDocTestDsn();

// A SQLite file holding the TOF_ tables the builder reads, created empty unless withTables is false.
// Helpers throw std::runtime_error with SQLite's message.
class TecDocSource
{
public:
    explicit TecDocSource(const QString& path, bool withTables = true);

    const QString& path() const { return m_path; }
    void exec(const QString& sql) const;
    // Rows in one transaction; QVariant ints, strings (UTF-8), doubles and nulls as such.
    void insert(const QString& table, const QList<QVariantList>& rows) const;

    // Marrowgate.ini with [ConToTD] for this catalogue and [ConToMySqlForUploadFiles] as given.
    QByteArray maintenanceSettings(const QString& server = QString(), const QString& database = QString(),
                                   const QString& login = QString(), const QString& pass = QString()) const;

private:
    QString m_path;
};

// The small catalogue of the golden scripts: escaping in every text column, a version with an
// apostrophe, two texts of one group in one language, an article without a trade group link.
void FillSmallCatalogue(const TecDocSource& source);

} // namespace cataloguetest
