/*
 * Converts between cells and text: A1-style references to and from row and column numbers, numbers
 * to the text a spreadsheet shows and to XML attribute text, and cell text to and from the _xHHHH_
 * escaping used for characters XML cannot carry. NumberText takes the shortest round-trip digits
 * from decimalDigits, cut to 15 significant digits, then lays them out plainly or with an
 * exponent. EscapeCellText writes control characters as escapes and protects a literal
 * escape-shaped text by escaping its underscore; UnescapeCellText reads escapes back and rejoins
 * UTF-16 surrogate pairs.
 */
#include "workbook/detail/CellText.h"

#include "workbook/WorkbookError.h"
#include "workbook/detail/XmlReader.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace workbook::detail {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Shortest digits and decimal exponent of a finite, non-zero |value|: value = 0.d1d2... * 10^(exp+1).
void decimalDigits(double value, std::string& digits, int& exponent)
{
    char buf[40];
    // Without a precision, to_chars gives the shortest text that reads back as the same double:
    // 0.1 gives "1e-01", so digits is "1" and exponent is -1.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, size_t(result.ptr - buf));
    const auto mantissaDigits = [&text] {
        std::string mantissa;
        for (char c : text.substr(0, text.find('e')))
            if (c >= '0' && c <= '9')
                mantissa += c;
        return mantissa;
    };
    digits = mantissaDigits();
    // Shortest digits can run to 17: 0.1+0.2 gives "30000000000000004". A precision of 14 after
    // the point means 15 digits in all, which gives "300000000000000", and trimming then leaves
    // "3".
    if (digits.size() > 15) {
        // More than a spreadsheet shows: round to 15 significant digits.
        result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
        text = std::string_view(buf, size_t(result.ptr - buf));
        digits = mantissaDigits();
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const size_t e = text.find('e');
    // from_chars does not accept a leading '+', so it is skipped.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
}

} // namespace

int ParseColumnLetters(std::string_view letters)
{
    // Three letters reach the last column: "XFD" is 24·676 + 6·26 + 4 = 16384, while "XFE" returns
    // 0.
    if (letters.empty() || letters.size() > 3)
        return 0;
    int column = 0;
    for (char c : letters) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            return 0;
        column = column * 26 + (c - 'A' + 1);
    }
    return column <= WorkbookLimits::kMaxColumn ? column : 0;
}

bool ParseCellReference(std::string_view text, CellPosition& position)
{
    size_t i = 0;
    if (i < text.size() && text[i] == '$')
        ++i;
    const size_t lettersStart = i;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z')))
        ++i;
    const int column = ParseColumnLetters(text.substr(lettersStart, i - lettersStart));
    if (i < text.size() && text[i] == '$')
        ++i;
    const size_t digitsStart = i;
    int row = 0;
    // At most 8 digits are read, so row cannot overflow; a longer number leaves i short of the end
    // and fails below.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsStart < 8)
        row = row * 10 + (text[i++] - '0');
    // Fails on missing letters or digits, trailing characters, and row 0.
    if (column == 0 || i == digitsStart || i != text.size() || row < 1 || row > WorkbookLimits::kMaxRow)
        return false;
    position = {row, column};
    return true;
}

bool ParseRangeReference(std::string_view text, CellRange& range)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!ParseCellReference(text, range.first))
            return false;
        range.last = range.first;
        return true;
    }
    // A range must run from top-left to bottom-right: "B2:A1" fails rather than being swapped.
    return ParseCellReference(text.substr(0, colon), range.first) &&
           ParseCellReference(text.substr(colon + 1), range.last) && range.first.row <= range.last.row &&
           range.first.column <= range.last.column;
}

std::string ColumnLetters(int column)
{
    std::string letters;
    while (column > 0) {
        // Bijective base 26: 28 gives rest 1 ('B'), then column 1 gives 'A', so the result is
        // "AB".
        const int rest = (column - 1) % 26;
        letters.insert(letters.begin(), char('A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

std::string CellReference(int row, int column)
{
    return ColumnLetters(column) + std::to_string(row);
}

QString NumberText(double value)
{
    if (!std::isfinite(value))
        return value != value ? QStringLiteral("#NUM!") : QStringLiteral("#DIV/0!");
    if (value == 0)
        return QStringLiteral("0");
    std::string digits;
    int exponent = 0;
    decimalDigits(std::fabs(value), digits, exponent);
    std::string out = value < 0 ? "-" : "";
    const int count = int(digits.size());
    // Plain notation for exponents from -5 to 14, scientific otherwise. 12.5 has digits "125" and
    // exponent 1, giving "12.5"; 0.00001 has exponent -5, giving "0.00001"; 1e20 has exponent 20,
    // giving "1E+20".
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        } else if (exponent + 1 >= count) {
            out += digits;
            out.append(size_t(exponent + 1 - count), '0');
        } else {
            const size_t point = size_t(exponent) + 1;
            out += digits.substr(0, point);
            out += '.';
            out += digits.substr(point);
        }
    } else {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char buf[16];
        // The exponent has at least two digits, so 1e-6 gives "1E-06".
        std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += buf;
    }
    return QString::fromLatin1(out);
}

std::string NumberXml(double value)
{
    char buf[40];
    // -0.0 is written as "0", not "-0"; any other value uses the shortest round-trip text.
    const auto result = std::to_chars(buf, buf + sizeof buf, value == 0 ? 0.0 : value);
    return std::string(buf, size_t(result.ptr - buf));
}

// Quotes are escaped as well, so the result can sit inside a double-quoted attribute.
void AppendEscapedXml(std::string& out, std::string_view utf8)
{
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

std::string EscapeCellText(const QString& text)
{
    std::string out;
    out.reserve(size_t(text.size()) + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Walks UTF-16: a valid pair becomes one code point, and a lone surrogate becomes U+FFFD.
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        // Only tab and newline pass among the control characters; the rest, and U+FFFE/U+FFFF, are
        // written as escapes, so character 1 becomes "_x0001_".
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "_x%04X_", unsigned(c));
            out += buf;
        } else if (c == '_' && i + 5 < n && text[i + 1] == QLatin1Char('x') &&
                   isHex(char(text[i + 2].unicode())) && isHex(char(text[i + 3].unicode())) &&
                   isHex(char(text[i + 4].unicode())) && isHex(char(text[i + 5].unicode()))) {
            // Also without a "_" after it: the next character's own escape may bring one.
            out += "_x005F_";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

void UnescapeCellText(std::string& s)
{
    // Without any "_x" the text cannot hold an escape, so it is left untouched.
    size_t at = s.find("_x");
    if (at == std::string::npos)
        return;
    std::string out = s.substr(0, at);
    // A high surrogate waits for its low half; anything else arriving first turns it into U+FFFD.
    char16_t pendingHigh = 0;
    size_t i = at;
    auto flushHigh = [&] {
        if (pendingHigh)
            AppendUtf8(out, 0xFFFD);
        pendingHigh = 0;
    };
    while (i < s.size()) {
        // An escape needs seven characters: "_x", four hex digits and a closing "_".
        if (i + 6 < s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_' && isHex(s[i + 2]) &&
            isHex(s[i + 3]) && isHex(s[i + 4]) && isHex(s[i + 5])) {
            // "_x005F_" gives '_', which undoes EscapeCellText's escape of a literal underscore.
            const char16_t unit = char16_t(std::stoul(s.substr(i + 2, 4), nullptr, 16));
            if (QChar::isHighSurrogate(unit)) {
                flushHigh();
                pendingHigh = unit;
            } else if (QChar::isLowSurrogate(unit)) {
                AppendUtf8(out, pendingHigh ? QChar::surrogateToUcs4(pendingHigh, unit) : 0xFFFD);
                pendingHigh = 0;
            } else {
                flushHigh();
                AppendUtf8(out, unit);
            }
            i += 7;
        } else {
            flushHigh();
            // A plain byte is copied as it is, and it ends any pending high surrogate.
            out += s[i++];
        }
    }
    flushHigh();
    s = std::move(out);
}

} // namespace workbook::detail
