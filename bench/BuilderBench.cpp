// The catalogue builder on 1,000,000 articles: a TecDoc catalogue in SQLite, read through the
// SQLite ODBC driver, turned into the six scripts. Baseline: the sqlite3 shell running the same
// four data queries on the same file and writing their rows as INSERT statements (".mode insert").
// The runs alternate; the last line gives the median of ours over the median of the baseline's.
#include "CatalogueBenchSupport.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/TecDocConnection.h"
#include "tests/fixtures/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

using namespace bench;

namespace {

// The builder's data queries as SQLite takes them (the test driver makes the same change).
QByteArray ShellScript(const QString& folder)
{
    // Each query is preceded by .mode insert, which names the table its rows are written into, and
    // by .output, which sends them to a file in the folder, so %1 must end in a slash. The parts
    // file has the same name as the builder's, so the two sizes can be compared.
    return QStringLiteral(
               ".mode insert LANGUAGES\n.output %1language.sql\n"
               "select DISTINCT CAST(LNG_ID AS TEXT) as lngid, (LNG_ISO2) as name from TOF_LANGUAGES where "
               "LNG_ISO2 IS NOT NULL and LNG_ISO2 <> '' ORDER BY lngid;\n"
               ".mode insert SUPPLIERS\n.output %1suppliers.sql\n"
               "select DISTINCT CAST(SUP_ID AS TEXT) as supid, (SUP_BRAND) as name from TOF_SUPPLIERS ORDER "
               "BY "
               "supid;\n"
               ".mode insert TRADEGROUPS\n.output %1tradegroups.sql\n"
               "select DISTINCT CAST(GA_ID AS TEXT) as gaid, CAST(DES_LNG_ID AS TEXT) as lngid, (TEX_TEXT) "
               "as "
               "name FROM TOF_GENERIC_ARTICLES JOIN TOF_DESIGNATIONS ON (DES_ID = GA_DES_ID) JOIN "
               "TOF_DES_TEXTS "
               "ON (TEX_ID = DES_TEX_ID) ORDER BY gaid, lngid;\n"
               ".mode insert PARTS\n.output %1parts.sql\n"
               "select DISTINCT CAST(ART_ID AS TEXT) as artid, CAST(ART_SUP_ID AS TEXT) as supid, "
               "CAST((SELECT "
               "MIN(LAG_GA_ID) FROM TOF_LINK_ART_GA WHERE LAG_ART_ID = ART_ID) AS TEXT) as gaid, "
               "(ART_ARTICLE_NR) as codeparts FROM TOF_ARTICLES ORDER BY artid;\n")
        .arg(folder)
        .toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The defaults are 1,000,000 articles and three runs. The first two arguments override them,
    // and each is clamped to at least 1.
    const auto [articles, runs] = SizeFromCommandLine(argc, argv);
    fixtures::TempDir dir;
    // Both output folders end in a slash because file names are appended to them directly, as in
    // ours + "parts.sql".
    const QString ours = dir.path(QStringLiteral("ours")) + QLatin1Char('/');
    const QString shell = dir.path(QStringLiteral("shell")) + QLatin1Char('/');
    QDir().mkpath(ours);
    QDir().mkpath(shell);

    const auto filling = Clock::now();
    // The catalogue is filled once and shared by every run of both sides. The builder finds it
    // through the settings file written next to it.
    cataloguetest::TecDocSource source(dir.path(QStringLiteral("tecdoc.db")));
    FillLargeCatalogue(source, articles);
    dir.write(QStringLiteral("Marrowgate.ini"), source.maintenanceSettings());
    std::printf("catalogue of %d articles made in %.1f s\n", articles, Seconds(Clock::now() - filling));
    std::printf("baseline: sqlite3 .mode insert of the same four data queries into files\n");

    std::vector<double> builderTimes;
    std::vector<double> shellTimes;
    for (int run = 1; run <= runs; ++run) {
        // Each run gets a new connection, so no run reuses one opened by an earlier run.
        TecDocConnection tecdoc;
        BenchList list;
        auto start = Clock::now();
        // A failed build ends the benchmark at once with exit code 1, before any ratio is printed.
        if (!BuildCatalogueScripts(tecdoc, dir.path(QStringLiteral("Marrowgate.ini")), ours, list)) {
            std::fprintf(stderr, "the build failed\n");
            return 1;
        }
        builderTimes.push_back(Seconds(Clock::now() - start));

        QProcess sqlite;
        // Naming the input file before writing it works because QProcess opens that file only when
        // start runs. The script is rewritten each run with the same contents.
        sqlite.setStandardInputFile(dir.path(QStringLiteral("shell.txt")));
        dir.write(QStringLiteral("shell.txt"), ShellScript(shell));
        start = Clock::now();
        // The catalogue file is the shell's database argument, and the script arrives on standard
        // input. Only the shell's run is timed, not the writing of the script.
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), source.path()});
        // A wait of -1 means no timeout. A nonzero exit code also ends the benchmark.
        if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
            return 1;
        }
        shellTimes.push_back(Seconds(Clock::now() - start));
        // Both parts.sql sizes are printed, so a difference in output size shows beside the times.
        std::printf(
            "run %d: builder %.2f s (parts.sql %.1f MB), sqlite3 %.2f s (parts.sql %.1f MB), ratio %.2f\n",
            run, builderTimes.back(), QFileInfo(ours + "parts.sql").size() / 1e6, shellTimes.back(),
            QFileInfo(shell + "parts.sql").size() / 1e6, builderTimes.back() / shellTimes.back());
        std::fflush(stdout);
    }
    // This is the ratio of the two medians, not the median of the per-run ratios. With three runs
    // each median is the middle sorted time: builder 4.1, 4.3, 5.0 and shell 2.0, 2.1, 2.6 give
    // 4.3 / 2.1 ≈ 2.05.
    std::printf("builder ratio: %.2f\n", Median(builderTimes) / Median(shellTimes));
    return 0;
}
