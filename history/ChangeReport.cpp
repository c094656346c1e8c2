/*
 * Compares one export's observations with the previous priced observation of the same shop, brand
 * and number. It counts rises, drops, unchanged, new and gone rows, and writes every row but the
 * unchanged ones as CSV. BuildChangeReport() fills the ChangeReport that ChangeCountsText() and
 * SaveChangeReport() then read; PriceChange::percent() supplies the CSV's last column.
 */
#include "history/ChangeReport.h"

#include "platform/Error.h"
#include "platform/TextFile.h"

#include <cmath>

namespace {

// Relative tolerance with a floor of 1. For b = 12.5 the prices may differ by 1.25e-8, and for
// prices below 1 by 1e-9, so rounding noise counts as unchanged.
bool SamePrice(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

QString KindName(PriceChange::Kind kind)
{
    switch (kind) {
    case PriceChange::Kind::Rise:
        return QStringLiteral("up");
    case PriceChange::Kind::Drop:
        return QStringLiteral("down");
    case PriceChange::Kind::Unchanged:
        return QStringLiteral("unchanged");
    case PriceChange::Kind::New:
        return QStringLiteral("new");
    case PriceChange::Kind::NoLongerOffered:
        return QStringLiteral("no longer offered");
    }
    return {};
}

// Without decimals, up to 15 significant digits are shown, e.g. 12.5 as "12.5"; an unset value
// gives an empty field.
QString Number(const std::optional<double>& value, int decimals = -1)
{
    if (!value)
        return {};
    return decimals < 0 ? QString::number(*value, 'g', 15) : QString::number(*value, 'f', decimals);
}

} // namespace

std::optional<double> PriceChange::percent() const
{
    // A zero previous price would divide by zero. For example, 10 -> 11 gives 10, and 10 -> 9
    // gives -10.
    if ((kind != Kind::Rise && kind != Kind::Drop) || !previousPrice || !newPrice || *previousPrice == 0)
        return std::nullopt;
    return (*newPrice - *previousPrice) / *previousPrice * 100.0;
}

ChangeReport BuildChangeReport(const QList<Observation>& rows,
                               const QHash<ObservationKey, PricedPoint>& previous)
{
    ChangeReport report;
    for (const Observation& o : rows) {
        const auto before = previous.constFind(ObservationKey{o.shopRow, o.brand, o.part});
        const bool hadPrice = before != previous.constEnd();
        PriceChange change;
        change.part = o.part;
        change.brand = o.brand;
        if (hadPrice)
            change.previousPrice = before->price;
        if (o.outcome == FetchOutcome::Priced && o.price) {
            change.newPrice = *o.price;
            if (!hadPrice)
                change.kind = PriceChange::Kind::New;
            else if (SamePrice(*o.price, before->price))
                change.kind = PriceChange::Kind::Unchanged;
            else
                change.kind = *o.price > before->price ? PriceChange::Kind::Rise : PriceChange::Kind::Drop;
        } else if (o.outcome == FetchOutcome::NoOffer && hadPrice) {
            change.kind = PriceChange::Kind::NoLongerOffered;
        } else {
            // Refused and failed rows, no-offer rows without an earlier price, and priced rows
            // lacking a price end here; they are neither counted nor listed.
            continue;
        }
        switch (change.kind) {
        case PriceChange::Kind::Rise:
            ++report.rises;
            break;
        case PriceChange::Kind::Drop:
            ++report.drops;
            break;
        case PriceChange::Kind::Unchanged:
            ++report.unchanged;
            // continue, not break: unchanged rows are counted but left out of changes.
            continue;
        case PriceChange::Kind::New:
            ++report.added;
            break;
        case PriceChange::Kind::NoLongerOffered:
            ++report.gone;
            break;
        }
        report.changes.push_back(change);
    }
    return report;
}

QString ChangeCountsText(const ChangeReport& report)
{
    return QStringLiteral("Prices: %1 up, %2 down, %3 unchanged, %4 new, %5 no longer offered")
        .arg(report.rises)
        .arg(report.drops)
        .arg(report.unchanged)
        .arg(report.added)
        .arg(report.gone);
}

QString ChangeReportPath(const QString& copyPath)
{
    const qsizetype slash = copyPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = copyPath.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash, so "dir.v2/file" becomes "dir.v2/file.changes.csv"
    // instead of cutting into the folder name.
    const QString base = dot > slash ? copyPath.left(dot) : copyPath;
    return base + QStringLiteral(".changes.csv");
}

QString CsvField(const QString& text, const QString& separator)
{
    // A plain field is returned as is; a"b becomes "a""b".
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void SaveChangeReport(const QString& path, const ChangeReport& report, const QString& separator)
{
    // An empty separator falls back to a comma.
    const QString sep = separator.isEmpty() ? QStringLiteral(",") : separator;
    QStringList lines{QStringList{QStringLiteral("change"), QStringLiteral("number"), QStringLiteral("brand"),
                                  QStringLiteral("previous price"), QStringLiteral("new price"),
                                  QStringLiteral("% change")}
                          .join(sep)};
    for (const PriceChange& c : report.changes) {
        // Only part and brand go through CsvField. Prices are written unquoted, and the percent is
        // rounded to two decimals.
        lines << QStringList{KindName(c.kind),        CsvField(c.part, sep), CsvField(c.brand, sep),
                             Number(c.previousPrice), Number(c.newPrice),    Number(c.percent(), 2)}
                     .join(sep);
    }
    QString error;
    if (!SaveTextFile(path, lines, TextFileEncoding::Utf8Bom, &error))
        throw FileError(error);
}
