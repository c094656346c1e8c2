// The catalogue upload of a parts.sql of 1,000,000 parts, written by the builder itself from a
// TecDoc catalogue in SQLite, into the test MariaDB server. Baseline: the mariadb client reading
// the same file (`mariadb < parts.sql`) into another fresh database of the same server. The runs
// alternate; the last line gives the median of ours over the median of the baseline's.
#include "CatalogueBenchSupport.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueUpload.h"
#include "catalogue/TecDocConnection.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/MariaDbServer.h"
#include "tests/fixtures/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

using namespace bench;

namespace {

// A fresh database holding the empty PARTS table of the creation script.
QString FreshCatalogue(const QString& prefix)
{
    const QString database = fixtures::CreateDatabase(prefix);
    QStringList partsTable;
    // Only lines of the creation script that mention `PARTS` are kept, so the fresh database gets
    // that one table and nothing else.
    for (const QString& line : CreationScriptTail()) {
        if (line.contains(QStringLiteral("`PARTS`")))
            partsTable << line;
    }
    fixtures::ExecSql(database, cataloguetest::CreationStatements(partsTable, database));
    return database;
}

// Processor time of this process so far (the server runs in its own), in seconds.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Turns a timeval into seconds, e.g. 2 s and 500000 µs give 2.5.
    const auto s = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    // User and system time together, so waiting on the server's work is not counted.
    return s(usage.ru_utime) + s(usage.ru_stime);
}

int PartCount(const QString& database)
{
    return fixtures::QuerySql(database, QStringLiteral("SELECT COUNT(*) FROM PARTS"))
        .value(0)
        .value(0)
        .toInt();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto [articles, runs] = SizeFromCommandLine(argc, argv);
    fixtures::TempDir dir;
    const QString folder = dir.path(QStringLiteral("scripts")) + QLatin1Char('/');
    QDir().mkpath(folder);

    {
        // The source, the connection and the list live only in this block, so all of them are gone
        // before any timed run starts.
        cataloguetest::TecDocSource source(dir.path(QStringLiteral("tecdoc.db")));
        FillLargeCatalogue(source, articles);
        dir.write(QStringLiteral("tecdoc.ini"), source.maintenanceSettings());
        TecDocConnection tecdoc;
        BenchList list;
        // The build writes every catalogue script into the folder; only the parts script is used
        // afterwards.
        if (!BuildCatalogueScripts(tecdoc, dir.path(QStringLiteral("tecdoc.ini")), folder, list)) {
            std::fprintf(stderr, "the build failed\n");
            return 1;
        }
    }
    const QString parts = folder + kPartScriptName;
    std::printf("parts.sql of %d parts: %.1f MB, written by the builder\n", articles,
                QFileInfo(parts).size() / 1e6);

    const fixtures::MariaDbInfo& server = fixtures::MariaDb();
    // Neither load should pay for the test server's statement log.
    fixtures::ExecSql(QString(), {QStringLiteral("SET GLOBAL general_log = 0")});
    std::printf("baseline: mariadb --protocol=TCP ... < parts.sql on the same server (port %d)\n",
                server.port);

    std::vector<double> ours;
    std::vector<double> client;
    // Each run makes two fresh databases, times our upload and then the client, and drops both
    // before the next run.
    for (int run = 1; run <= runs; ++run) {
        const QString mine = FreshCatalogue(QStringLiteral("bench_upload"));
        // The settings file is rewritten every run because the database name changes; the port is
        // not in it and is set on the connection instead.
        dir.write(QStringLiteral("Marrowgate.ini"),
                  QStringLiteral("[ConToMySqlForUploadFiles]\nServer=%1\nDatabase=%2\n"
                                 "Login=%3\nPass=%4\n")
                      .arg(server.host, mine, server.user, server.password)
                      .toUtf8());
        CatalogueConnection connection;
        connection.setPort(server.port);
        // The list names only the parts script; its first text is printed after the run as the
        // item.
        BenchList list(QStringList{kPartScriptName});
        // The processor time covers only the upload, and only this process.
        const double cpuBefore = CpuSeconds();
        auto start = Clock::now();
        if (!UploadCatalogueScripts(connection, dir.path(QStringLiteral("Marrowgate.ini")), folder, list)) {
            std::fprintf(stderr, "the upload failed\n");
            return 1;
        }
        ours.push_back(Seconds(Clock::now() - start));
        const double cpu = CpuSeconds() - cpuBefore;

        const QString theirs = FreshCatalogue(QStringLiteral("bench_client"));
        QProcess mariadb;
        // The client reads exactly the file our upload used.
        mariadb.setStandardInputFile(parts);
        // The clock starts before the process is launched, so the client's start-up counts towards
        // the baseline.
        start = Clock::now();
        mariadb.start(QStringLiteral("mariadb"),
                      {QStringLiteral("--protocol=TCP"), QStringLiteral("-h"), server.host,
                       QStringLiteral("-P"), QString::number(server.port), QStringLiteral("-u"), server.user,
                       QStringLiteral("--password=") + server.password, theirs});
        // No timeout; a client that exits with a non-zero code ends the benchmark.
        if (!mariadb.waitForFinished(-1) || mariadb.exitCode() != 0) {
            std::fprintf(stderr, "mariadb failed: %s\n", mariadb.readAllStandardError().constData());
            return 1;
        }
        client.push_back(Seconds(Clock::now() - start));
        // Rows are counted after both timings, so the counts add no time to either side.
        const int loaded = PartCount(mine);
        const int loadedByClient = PartCount(theirs);
        std::printf("run %d: upload %.2f s (cpu %.2f s, %d rows, item \"%s\"), mariadb %.2f s (%d rows), "
                    "ratio %.2f\n",
                    run, ours.back(), cpu, loaded, qPrintable(list.texts().value(0)), client.back(),
                    loadedByClient, ours.back() / client.back());
        std::fflush(stdout);
        // Both databases are dropped before the row check, so a failing run leaves neither behind.
        fixtures::ExecSql(QString(), {QStringLiteral("DROP DATABASE `%1`").arg(mine),
                                      QStringLiteral("DROP DATABASE `%1`").arg(theirs)});
        // Any run that loaded a different number of rows than were built ends the benchmark with
        // exit code 1.
        if (loaded != articles || loadedByClient != articles)
            return 1;
    }
    fixtures::ExecSql(QString(), {QStringLiteral("SET GLOBAL general_log = 1")});
    // Above 1 means our upload took longer than the client, comparing the median of each side.
    std::printf("upload ratio: %.2f\n", Median(ours) / Median(client));
    return 0;
}
