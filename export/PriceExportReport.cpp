/*
 * Writes an export run's per-row price report as separator-joined CSV lines, saved as UTF-8 with
 * BOM, and can later reopen such a file to append an alerts column. PriceReportLines sorts the
 * rows by workbook row and quotes fields through Field. AddAlertsToPriceReport reads the file back
 * with ParseReport, which undoes that quoting, and matches each line's manufacturer and reference
 * to the fired alerts. It rewrites the file only when at least one line got an alert. An empty
 * separator means ";" in both.
 */
#include "export/PriceExportReport.h"

#include "platform/Error.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString Field(const QString& text, const QString& separator)
{
    // Quoting only when needed. Example: a"b becomes "a""b"; plain text stays as it is.
    const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quote)
        return text;
    QString inner = text;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The fields of each line of a report as PriceReportLines writes it (quoted fields may hold the
// separator, doubled quotes and line breaks).
QList<QStringList> ParseReport(const QString& text, const QString& sep)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // A small state machine: 'quoted' is set between an opening quote and its closing one, and
    // 'field' collects the current field.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote gives one quote character, and the index skips the
            // second one.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A closing quote ends the quoting only; characters after it, up to the separator,
                // still join the field.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            // A quote opens quoting only at a field's start; anywhere else it is kept as a plain
            // character.
            quoted = true;
        } else if (QStringView(text).mid(i).startsWith(sep)) {
            row << field;
            field.clear();
            // The separator may be longer than one character; the loop's ++i supplies the last
            // step. Example: "||" moves i by 2.
            i += sep.size() - 1;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one line break.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else {
            field += c;
        }
    }
    // A last line without a line break is still kept; text ending in a break adds no empty row.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

QString AlertCellText(const FiredAlert& alert)
{
    // The rule's condition is what follows its scope ("... at every shop: ", "... at shops 3, 7: ").
    static const QRegularExpression scope(QStringLiteral(" at (every shop|shops? [0-9, ]+): "));
    // Example: "Rise at shops 3, 7: above 10" leaves "above 10". Without a match, the whole rule
    // text is kept.
    const QRegularExpressionMatch match = scope.match(alert.ruleText);
    QString text = match.hasMatch() ? alert.ruleText.mid(match.capturedEnd()) : alert.ruleText;
    // Either price may be missing and shows as "-", e.g. ": - -> 14". Without both prices, no
    // suffix is added.
    if (alert.oldPrice || alert.newPrice)
        text += QStringLiteral(": ") +
                (alert.oldPrice ? QString::number(*alert.oldPrice, 'g', 15) : QStringLiteral("-")) +
                QStringLiteral(" -> ") +
                (alert.newPrice ? QString::number(*alert.newPrice, 'g', 15) : QStringLiteral("-"));
    return text;
}

} // namespace

QString PriceReportPath(const QString& copyPath)
{
    const qsizetype slash = copyPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = copyPath.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last '/' is an extension, so "/a.b/c" keeps its whole name before the
    // suffix.
    return (dot > slash ? copyPath.left(dot) : copyPath) + kReportSuffix;
}

QStringList PriceReportLines(std::vector<PriceReportRow> rows, const QString& separator)
{
    const QString sep = separator.isEmpty() ? QStringLiteral(";") : separator;
    // The rows were taken by value, so only this copy is sorted. Being stable, the sort keeps
    // same-row entries in the order given.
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
        // Status stays empty for 0 or less, and price stays empty unless the row was priced. The
        // price goes through Field as well, since a separator such as "." would otherwise split
        // "12.5".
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

bool AddAlertsToPriceReport(const QString& path, const QList<FiredAlert>& alerts, const QString& separator)
{
    // The NUL between brand and part keeps "AB"+"C" apart from "A"+"BC". Several alerts for one
    // part collect in one list.
    QHash<QString, QStringList> byPart;
    for (const FiredAlert& alert : alerts) {
        if (!alert.part.isEmpty())
            byPart[alert.brand + QChar(0) + alert.part] << AlertCellText(alert);
    }
    // With nothing to add, the file is not read or touched.
    if (byPart.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The BOM that SavePriceReport writes is dropped, so the first header field reads "row".
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    const QString sep = separator.isEmpty() ? QStringLiteral(";") : separator;
    QList<QStringList> rows = ParseReport(text, sep);
    // An "alerts" header means the column was added already, so a second call adds no second
    // column.
    if (rows.isEmpty() || rows.first().value(1) != QLatin1String("manufacturer") ||
        rows.first().contains(QStringLiteral("alerts")))
        return false; // not a report of this run's form, or told already
    bool any = false;
    QStringList lines{rows.first().join(sep) + sep + QStringLiteral("alerts")};
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList& fields = rows[i];
        // Parsed fields are unquoted, so they compare with the alerts' brand and part as written.
        const QStringList fired = byPart.value(fields.value(1) + QChar(0) + fields.value(2));
        any = any || !fired.isEmpty();
        QStringList out;
        // ParseReport removed the quoting, so every field is quoted again where needed.
        for (const QString& f : fields)
            out << Field(f, sep);
        out << Field(fired.join(QStringLiteral(" | ")), sep);
        lines << out.join(sep);
    }
    // No line matched: the file stays as it was, and the result is false.
    if (!any)
        return false;
    QString error;
    if (!SaveTextFile(path, lines, TextFileEncoding::Utf8Bom, &error))
        throw AppError(error);
    return true;
}
