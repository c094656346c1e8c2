/*
 * Builds the export table once from the observations and writes it as a workbook or as CSV, chosen
 * by the path's extension. Both forms share HistoryExportRows, so the header and column order are
 * the same in each. HistoryExportPath runs before saving: it adds the save dialog filter's
 * extension to a name typed without one, so that extension then chooses the form.
 */
#include "history/HistoryExport.h"

#include "history/ChangeReport.h"
#include "platform/Error.h"
#include "platform/TextFile.h"
#include "workbook/FormattedWorkbook.h"

#include <QRegularExpression>

QList<QStringList> HistoryExportRows(const QList<Observation>& observations)
{
    QList<QStringList> rows{{QStringLiteral("observed_at"), QStringLiteral("source"),
                             QStringLiteral("shop_row"), QStringLiteral("shop"), QStringLiteral("brand"),
                             QStringLiteral("part"), QStringLiteral("price"), QStringLiteral("factor"),
                             QStringLiteral("outcome")}};
    for (const Observation& o : observations) {
        rows << QStringList{ObservationTimeText(o.observedMs),
                            ObservationSourceName(o.source),
                            QString::number(o.shopRow),
                            o.shop,
                            o.brand,
                            o.part,
                            o.price ? QString::number(*o.price, 'g', 15) : QString(),
                            QString::number(o.factor, 'g', 15),
                            FetchOutcomeName(o.outcome)};
    }
    return rows;
}

void SaveHistoryExport(const QString& path, const QList<Observation>& observations)
{
    const QList<QStringList> rows = HistoryExportRows(observations);
    // The test ignores letter case, so "prices.XLSX" is written as a workbook; any other ending
    // gets CSV.
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        SaveFormattedWorkbook(path, rows, 1);
        return;
    }
    QStringList lines;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& field : row)
            fields << CsvField(field);
        lines << fields.join(QLatin1Char(','));
    }
    QString error;
    // A failure to write is raised as FileError, carrying SaveTextFile's message.
    if (!SaveTextFile(path, lines, TextFileEncoding::Utf8Bom, &error))
        throw FileError(error);
}

QString HistoryExportPath(const QString& chosen, const QString& filter)
{
    // A name that already ends in a known extension wins over the filter, even when they differ.
    for (const QLatin1String known : {QLatin1String(".xlsx"), QLatin1String(".csv")}) {
        if (chosen.endsWith(known, Qt::CaseInsensitive))
            return chosen;
    }
    // Takes the first "*.ext" in the filter: "Workbook (*.xlsx)" yields ".xlsx". With no match,
    // the name is returned unchanged. The static pattern is compiled only once.
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.[A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? chosen + match.captured(1) : chosen;
}
