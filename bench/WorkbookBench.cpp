// The workbook price export's work on a parts table of 100,000 rows x 5 columns saved as .xlsx:
// open, read every row's manufacturer, reference and price, write 100,000 prices, save the copy.
// The baseline is openpyxl doing the same work, timed in the same run. Each side runs in its own
// process, so our peak memory is that of our run alone. Goal: openpyxl's time / ours >= 20 and our
// peak memory at most 10 times the file's size. The last line gives the ratio.

#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <xlsxwriter.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kRuns = 5;

void makeTable(const QString& path)
{
    static const char* const brands[] = {"BOSCH",  "FEBI BILSTEIN", "MANN-FILTER", "TRW",
                                         "VALEO",  "SACHS",         "LEMFOERDER",  "ATE",
                                         "BREMBO", "NGK",           "DENSO",       "HELLA"};
    static const char* const names[] = {"Brake pad set",  "Oil filter", "Air filter",      "Spark plug",
                                        "Shock absorber", "Water pump", "Timing belt kit", "Wiper blade"};
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const char* header[] = {"artid", "manufacturer", "reference", "name", "price"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
    char reference[32];
    for (int r = 1; r <= kRows; ++r) {
        worksheet_write_number(sheet, lxw_row_t(r), 0, 100000 + r, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 1, brands[r % 12], nullptr);
        std::snprintf(reference, sizeof reference, "0 986 %03d %03d", r / 1000, r % 1000);
        worksheet_write_string(sheet, lxw_row_t(r), 2, reference, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 3, names[r % 8], nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 4, 0, nullptr);
    }
    workbook_close(book);
}

// Peak resident memory of this process image. getrusage's figure would also count what the
// forking parent held before the exec.
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Our side, in a process of its own: prints seconds and peak resident memory in KiB.
int runOurs(const QString& source, const QString& copy)
{
    const auto start = Clock::now();
    {
        const auto book = Workbook::open(source);
        size_t checksum = 0;
        for (int r = 2; r <= book->lastRow(); ++r) {
            const QString manufacturer = book->cellText(r, 2);
            const QString reference = book->cellText(r, 3);
            const QString price = book->cellText(r, 5);
            checksum += size_t(manufacturer.size() + reference.size() + price.size());
            book->setCellNumber(r, 5, (r % 1000) * 1.25);
        }
        book->saveCopyAs(copy);
        if (checksum == 0)
            return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.3f %ld\n", seconds, peakResidentKiB());
    return 0;
}

struct Result
{
    double seconds = 0;
    long peakKiB = 0;
};

bool run(const QString& program, const QStringList& args, Result& result)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
    result.seconds = fields.value(0).toDouble();
    result.peakKiB = fields.value(1).toLong();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        makeTable(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--ours") == 0)
        return runOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("parts.xlsx"));
    makeTable(table);
    const double fileMiB = QFileInfo(table).size() / 1048576.0;
    std::printf("parts table: %d rows x 5 columns, %.2f MiB\n", kRows, fileMiB);

    std::vector<double> ours, theirs;
    long peakKiB = 0;
    for (int i = 0; i < kRuns; ++i) {
        Result a, b;
        if (!run(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--ours"), table, dir.filePath(QStringLiteral("ours.xlsx"))}, a) ||
            !run(QStringLiteral(CORVINEL_PYTHON),
                 {QStringLiteral(CORVINEL_BENCH_DIR "/workbook_openpyxl.py"), table,
                  dir.filePath(QStringLiteral("openpyxl.xlsx"))},
                 b))
            return 1;
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        peakKiB = std::max(peakKiB, a.peakKiB);
        std::printf("run %d: ours %.3f s, openpyxl %.3f s, our peak memory %.1f MiB\n", i + 1, a.seconds,
                    b.seconds, a.peakKiB / 1024.0);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const double oursMedian = ours[ours.size() / 2];
    const double theirsMedian = theirs[theirs.size() / 2];
    std::printf("ours (median): %.3f s\n", oursMedian);
    std::printf("openpyxl (median): %.3f s\n", theirsMedian);
    std::printf("our peak memory: %.1f MiB = %.1f x the file's size (goal <= 10)\n", peakKiB / 1024.0,
                peakKiB / 1024.0 / fileMiB);
    std::printf("workbook ratio: %.2f\n", theirsMedian / oursMedian);
    return 0;
}
