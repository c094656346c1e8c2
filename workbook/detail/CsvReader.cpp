#include "workbook/detail/CsvReader.h"

#include "platform/AnsiText.h"
#include "workbook/WorkbookError.h"

namespace workbook::detail {

namespace {

constexpr qsizetype kMaxCellChars = 32767;

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// A quoted field holding a whole formula ="..." is the text of its string, as a spreadsheet shows
// it: a part number with the separator or a quote can only be written so. Anything else in the
// formula (an operator, a quote left single) keeps the field as it is.
void unwrapFormulaText(QString& field)
{
    if (field.size() < 3 || !field.startsWith(QLatin1String("=\"")) || !field.endsWith(QLatin1Char('"')))
        return;
    QString text;
    text.reserve(field.size() - 3);
    const qsizetype end = field.size() - 1;
    for (qsizetype i = 2; i < end; ++i) {
        if (field[i] == QLatin1Char('"')) {
            if (i + 1 >= end || field[i + 1] != QLatin1Char('"'))
                return;
            ++i;
        }
        text += field[i];
    }
    field = text;
}

// The quoted field from 'start' (just past its opening quote) read by the usual rule: a doubled
// quote is a quote, a single one ends the field before the separator or the line end. False when
// a single quote stands anywhere else or the field never closes: then the table was written
// without escaping. On success 'next' is the position after the closing quote.
bool readEscapedField(const QString& text, qsizetype start, QChar sep, QString& field, qsizetype& next)
{
    const qsizetype n = text.size();
    for (qsizetype i = start; i < n;) {
        if (text[i] != QLatin1Char('"')) {
            field += text[i++];
        } else if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            field += text[i];
            i += 2;
        } else if (i + 1 == n || text[i + 1] == sep || isLineEnd(text[i + 1])) {
            next = i + 1;
            return true;
        } else {
            return false;
        }
    }
    return false;
}

} // namespace

QChar DetectSeparator(const QString& text)
{
    int semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && isLineEnd(c))
            break;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char('\t'))
            ++tabs;
    }
    if (tabs > semicolons && tabs > commas)
        return QLatin1Char('\t');
    if (commas > semicolons)
        return QLatin1Char(',');
    return QLatin1Char(';');
}

void ReadCsv(const QByteArray& bytes, CellStore& cells)
{
    const QString text = DecodeTextFileBytes(bytes);
    const QChar sep = DetectSeparator(text);
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int row = 0;
    QString field;
    while (pos < n) {
        if (++row > WorkbookLimits::kMaxRow)
            throw WorkbookError(
                QStringLiteral("The table has more than %1 rows.").arg(WorkbookLimits::kMaxRow));
        cells.addRow(row, 0, true);
        int column = 0;
        for (;;) {
            if (++column > WorkbookLimits::kMaxColumn)
                throw WorkbookError(QStringLiteral("Row %1 of the table has more than %2 columns.")
                                        .arg(row)
                                        .arg(WorkbookLimits::kMaxColumn));
            field.clear();
            bool quoted = false;
            bool formula = false;
            if (pos + 1 < n && text[pos] == QLatin1Char('=') && text[pos + 1] == QLatin1Char('"')) {
                ++pos; // ="..." keeps leading zeros and spaces as text
                formula = true;
            }
            if (pos < n && text[pos] == QLatin1Char('"')) {
                quoted = true;
                ++pos;
                qsizetype next = 0;
                if (readEscapedField(text, pos, sep, field, next))
                    pos = next;
                else
                    field.clear();
                while (next == 0 && pos < n) {
                    const QChar c = text[pos];
                    if (c != QLatin1Char('"')) {
                        field += c;
                        ++pos;
                    } else if (pos + 1 < n && text[pos + 1] == QLatin1Char('"')) {
                        field += c;
                        pos += 2;
                        // A value's own closing quote right before the field's: tables written
                        // without escaping end a value that ends in a quote this way.
                        if (pos < n && (text[pos] == sep || isLineEnd(text[pos])))
                            break;
                    } else if (pos + 1 == n || text[pos + 1] == sep || isLineEnd(text[pos + 1])) {
                        ++pos;
                        break;
                    } else {
                        field += c;
                        ++pos;
                    }
                }
            }
            while (pos < n && text[pos] != sep && !isLineEnd(text[pos]))
                field += text[pos++];
            if (quoted && !formula)
                unwrapFormulaText(field);
            if (field.size() > kMaxCellChars)
                throw WorkbookError(
                    QStringLiteral("A field in row %1 of the table is longer than %2 characters.")
                        .arg(row)
                        .arg(kMaxCellChars));
            if (!field.isEmpty()) {
                const QByteArray utf8 = field.toUtf8();
                const uint32_t index = cells.addText(std::string_view(utf8.constData(), size_t(utf8.size())));
                cells.addCell(column, {quoted ? CellKind::Text : CellKind::Plain, index});
                cells.notePresent(row, column);
            }
            if (pos < n && text[pos] == sep) {
                ++pos;
                continue;
            }
            if (pos < n && text[pos] == QLatin1Char('\r'))
                ++pos;
            if (pos < n && text[pos] == QLatin1Char('\n'))
                ++pos;
            break;
        }
    }
}

bool CsvNumber(const QString& field, double& value)
{
    const qsizetype n = field.size();
    qsizetype i = field.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digitsStart = i;
    int digits = 0;
    while (i < n && field[i].isDigit() && field[i].unicode() < 128)
        ++i, ++digits;
    if (digits == 0 || (digits > 1 && field[digitsStart] == QLatin1Char('0')))
        return false;
    if (i < n && (field[i] == QLatin1Char('.') || field[i] == QLatin1Char(','))) {
        ++i;
        const qsizetype fraction = i;
        while (i < n && field[i].isDigit() && field[i].unicode() < 128)
            ++i, ++digits;
        if (i == fraction)
            return false;
    }
    if (i != n || digits > 15)
        return false;
    QString text = field;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

} // namespace workbook::detail
