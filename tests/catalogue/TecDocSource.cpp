/*
 * Creates SQLite files that stand in for the catalogue source and registers the ODBC data source
 * the builder connects through. RegisterTecDocTestDsn writes a private odbc.ini once per process
 * and points the driver manager's environment at it. The TecDocSource constructor calls it, so the
 * data source is known before any source object exists. Every helper opens the file anew and
 * closes it through the Database handle, so no connection is held between calls.
 * FillSmallCatalogue stores a fixed set of awkward rows through insert.
 */
#include "tests/catalogue/TecDocSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace cataloguetest {

namespace {

// Text columns with sizes, as a catalogue declares them (the ODBC driver reports them to the client).
const char* const kTables[] = {
    "CREATE TABLE TOF_PARAMETERS (PAR_NAME VARCHAR(60), PAR_VALUE VARCHAR(100))",
    "CREATE TABLE TOF_LANGUAGES (LNG_ID INTEGER, LNG_ISO2 VARCHAR(2))",
    "CREATE TABLE TOF_SUPPLIERS (SUP_ID INTEGER, SUP_BRAND VARCHAR(60))",
    "CREATE TABLE TOF_GENERIC_ARTICLES (GA_ID INTEGER, GA_DES_ID INTEGER)",
    "CREATE TABLE TOF_DESIGNATIONS (DES_ID INTEGER, DES_LNG_ID INTEGER, DES_TEX_ID INTEGER)",
    "CREATE TABLE TOF_DES_TEXTS (TEX_ID INTEGER, TEX_TEXT VARCHAR(1200))",
    "CREATE TABLE TOF_ARTICLES (ART_ID INTEGER, ART_SUP_ID INTEGER, ART_ARTICLE_NR VARCHAR(66))",
    "CREATE TABLE TOF_LINK_ART_GA (LAG_ART_ID INTEGER, LAG_GA_ID INTEGER)",
    "CREATE INDEX LAG_ART ON TOF_LINK_ART_GA (LAG_ART_ID)",
};

// Deleter that lets the unique_ptr close the SQLite handle on every exit, thrown errors included.
struct Closer
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

Database open(const QString& path)
{
    sqlite3* db = nullptr;
    // With SQLITE_OPEN_CREATE a missing file is created, which is how the constructor makes new
    // catalogues. On failure SQLite may still hand back a handle that must be closed; a null one
    // means none could be allocated.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("sqlite open: " + message);
    }
    return Database(db);
}

void check(sqlite3* db, int rc, const char* what)
{
    // sqlite3_step reports SQLITE_ROW and SQLITE_DONE on success, so both pass along with
    // SQLITE_OK.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void execOn(sqlite3* db, const QByteArray& sql)
{
    char* error = nullptr;
    // sqlite3_exec runs every statement in the text; the error string it allocates is freed before
    // the throw.
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message + " in " + sql.toStdString());
    }
}

} // namespace

void RegisterTecDocTestDsn()
{
    static std::once_flag once;
    // If the lambda throws, std::call_once leaves the flag unset, so the next call tries the
    // registration again.
    std::call_once(once, [] {
        // Static so the folder, and the odbc.ini inside it, last until the process ends.
        static QTemporaryDir dir;
        const QByteArray ini = QByteArrayLiteral("[") +
                               QByteArray(kTecDocTestDsn.data(), kTecDocTestDsn.size()) +
                               "]\nDriver=" CORVINEL_TECDOC_TEST_DRIVER "\n"
                               // Rows one at a time, as the real catalogue driver gives them.
                               "StepAPI=1\n"
                               // A missing catalogue file is an error, not a new empty catalogue.
                               "NoCreat=1\n";
        QFile file(dir.filePath(QStringLiteral("odbc.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            throw std::runtime_error("cannot write odbc.ini");
        file.close();
        // The ODBC driver manager reads user data sources from the file ODBCINI names and its
        // system files from the folder ODBCSYSINI names, so only this private file takes part.
        qputenv("ODBCINI", QFile::encodeName(file.fileName()));
        qputenv("ODBCSYSINI", QFile::encodeName(dir.path()));
    });
}

TecDocSource::TecDocSource(const QString& path, bool withTables) : m_path(path)
{
    RegisterTecDocTestDsn();
    // Opening creates the file; with withTables false it stays a file with no tables.
    const Database db = open(path);
    if (withTables) {
        for (const char* sql : kTables)
            execOn(db.get(), sql);
    }
}

void TecDocSource::exec(const QString& sql) const
{
    const Database db = open(m_path);
    execOn(db.get(), sql.toUtf8());
}

void TecDocSource::insert(const QString& table, const QList<QVariantList>& rows) const
{
    if (rows.isEmpty())
        return;
    const Database db = open(m_path);
    QString sql = QStringLiteral("INSERT INTO %1 VALUES (").arg(table);
    // One placeholder per value of the first row; the one prepared statement is reused for every
    // row.
    for (qsizetype i = 0; i < rows.first().size(); ++i)
        sql += i ? QStringLiteral(",?") : QStringLiteral("?");
    sql += QLatin1Char(')');
    // All rows go in one transaction; if a bind or step throws, COMMIT is skipped and closing the
    // handle rolls the rows back.
    execOn(db.get(), "BEGIN");
    sqlite3_stmt* raw = nullptr;
    check(db.get(), sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &raw, nullptr), "prepare");
    // Declared after db, so the statement is finalized before the database handle closes.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    for (const QVariantList& row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& v = row[i];
            int rc = SQLITE_OK;
            // SQLite parameter indexes start at 1. A QVariant that is not null, int, long long or
            // double is bound as its string form.
            if (v.isNull()) {
                rc = sqlite3_bind_null(raw, i + 1);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                rc = sqlite3_bind_int64(raw, i + 1, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(raw, i + 1, v.toDouble());
            } else {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, since the QByteArray ends with this
                // branch.
                rc = sqlite3_bind_text(raw, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            check(db.get(), rc, "bind");
        }
        check(db.get(), sqlite3_step(raw), "insert");
        // Reset so the statement can step again; the next row rebinds every parameter.
        sqlite3_reset(raw);
    }
    execOn(db.get(), "COMMIT");
}

QByteArray TecDocSource::maintenanceSettings(const QString& server, const QString& database,
                                             const QString& login, const QString& pass) const
{
    // CR LF line ends; the source section names the test data source and this file's native path,
    // with empty login and password.
    const QString text =
        QStringLiteral("[ConToTD]\r\nDriver=%1\r\nDatabase=%2\r\nLogin=\r\nPass=\r\n\r\n"
                       "[ConToMySqlForUploadFiles]\r\nServer=%3\r\nDatabase=%4\r\nLogin=%5\r\n"
                       "Pass=%6\r\n")
            .arg(kTecDocTestDsn, QDir::toNativeSeparators(m_path), server, database, login, pass);
    return text.toUtf8();
}

void FillSmallCatalogue(const TecDocSource& source)
{
    const QVariant null;
    // Only DB_DATA_VERSION is the version; OTHER sits beside it so the builder must pick the right
    // row.
    source.insert("TOF_PARAMETERS", {{"DB_DATA_VERSION", "2014/04 it's \"Q2\""}, {"OTHER", "x"}});
    // Languages without a code are left out.
    source.insert("TOF_LANGUAGES", {{4, "en"}, {1, "de"}, {6, "pl"}, {9, null}, {10, ""}, {11, "ru"}});
    source.insert(
        "TOF_SUPPLIERS",
        {{7, "BOSCH"}, {9, "O'Reilly \\ Söhne"}, {12, "Ελληνικά \"quote\""}, {30, "日本 \\'x"}, {31, null}});
    source.insert("TOF_GENERIC_ARTICLES", {{10, 100}, {20, 200}, {30, 300}});
    // Designation 100, for group 10, has a text in languages 4 and 1; designation 200, for group
    // 20, has two in language 4; designation 300, for group 30, has one in language 1.
    source.insert("TOF_DESIGNATIONS",
                  {{100, 4, 1000}, {100, 1, 1001}, {200, 4, 1002}, {200, 4, 1003}, {300, 1, 1004}});
    source.insert("TOF_DES_TEXTS",
                  {{1000, "Oil filter"},
                   {1001, "Ölfilter"},
                   {1002, "Brake pad"},
                   {1003, "Brake pads\r\nset of 4"},
                   {1004, QStringLiteral("Tab\there \U0001F697 ") + QChar(26) + QChar(1) + "end\n"}});
    // Numbers with blanks, dashes, dots, slashes, quotes, a backslash and non-ASCII letters, each
    // to be cleaned and escaped.
    source.insert("TOF_ARTICLES", {{1, 7, "0 986-424.815"},
                                   {2, 9, "oc 90/1"},
                                   {3, 12, "X'Y\\Z"},
                                   {4, 7, "Ä-ß"},
                                   {5, 30, "NOLINK-1"},
                                   {12, 7, "ab\"c"}});
    // Article 1 links to two groups and article 5 to none; articles 2, 3, 4 and 12 link to one
    // each.
    source.insert("TOF_LINK_ART_GA", {{1, 20}, {1, 10}, {2, 20}, {3, 30}, {4, 10}, {12, 30}});
}

} // namespace cataloguetest
