#include "export/PriceExportReport.h"

#include "platform/Error.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace {

QString Field(const QString& text, const QString& separator)
{
    const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quote)
        return text;
    QString inner = text;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

QString PriceReportPath(const QString& copyPath)
{
    const qsizetype slash = copyPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = copyPath.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? copyPath.left(dot) : copyPath) + kReportSuffix;
}

QStringList PriceReportLines(std::vector<PriceReportRow> rows, const QString& separator)
{
    const QString sep = separator.isEmpty() ? QStringLiteral(";") : separator;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PriceReportRow& a, const PriceReportRow& b) { return a.row < b.row; });
    QStringList lines;
    lines << QStringList{QStringLiteral("row"),       QStringLiteral("manufacturer"),
                         QStringLiteral("reference"), QStringLiteral("outcome"),
                         QStringLiteral("tries"),     QStringLiteral("status"),
                         QStringLiteral("price"),     QStringLiteral("reason")}
                 .join(sep);
    for (const PriceReportRow& r : rows) {
        const bool priced = r.fetch.outcome == FetchOutcome::Priced;
        lines << QStringList{QString::number(r.row),
                             Field(r.brand, sep),
                             Field(r.partNumber, sep),
                             FetchOutcomeName(r.fetch.outcome),
                             QString::number(r.fetch.tries),
                             r.fetch.httpStatus > 0 ? QString::number(r.fetch.httpStatus) : QString(),
                             priced ? Field(QString::number(r.price, 'g', 15), sep) : QString(),
                             Field(NotAskedText(r.fetch), sep)}
                     .join(sep);
    }
    return lines;
}

void SavePriceReport(const QString& path, const std::vector<PriceReportRow>& rows, const QString& separator)
{
    QString error;
    if (!SaveTextFile(path, PriceReportLines(rows, separator), TextFileEncoding::Utf8Bom, &error))
        throw AppError(error);
}
