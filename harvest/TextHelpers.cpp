/*
 * Provides case-insensitive replacement, text between two markers, and part-code cleaning for page
 * text and catalogue codes, each returning a new string. ReplaceAllIgnoreCase depends on
 * upperSameLength keeping every code unit at its index. StripCodeChars builds on both
 * ReplaceAllIgnoreCase and CleanCode.
 */
#include "TextHelpers.h"

#include <stdexcept>

namespace {
// Upper-cases code unit by code unit with the simple case mapping, so that positions in the
// copy stay the positions in the original (full mappings such as "ß" -> "SS" would shift them).
QString upperSameLength(const QString& text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = out[i].unicode();
        // A valid surrogate pair is mapped as one code point, and its upper form is written back
        // only when that form also needs a pair, so the length never changes.
        if (QChar::isHighSurrogate(u) && i + 1 < n && out[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(u, out[i + 1].unicode());
            const char32_t up = QChar::toUpper(cp);
            if (QChar::requiresSurrogates(up)) {
                out[i] = QChar(QChar::highSurrogate(up));
                out[i + 1] = QChar(QChar::lowSurrogate(up));
            }
            ++i;
            continue;
        }
        // A lone surrogate is left as it is.
        if (QChar::isSurrogate(u))
            continue;
        const char32_t up = QChar::toUpper(char32_t(u));
        // A BMP character whose upper form would need a pair keeps its original unit.
        if (!QChar::requiresSurrogates(up))
            out[i] = QChar(char16_t(up));
    }
    return out;
}
} // namespace

QString ReplaceAllIgnoreCase(const QString& text, const QString& oldPattern, const QString& newPattern)
{
    if (oldPattern.isEmpty() || text.isEmpty())
        return text;
    // Matches are found in the upper-cased copies but text is cut from the original, which works
    // only because both have the same length; e.g. text "aXbx", old "x", new "-" gives "a-b-".
    const QString upperText = upperSameLength(text);
    const QString upperOld = upperSameLength(oldPattern);
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    while (true) {
        const qsizetype at = upperText.indexOf(upperOld, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += newPattern;
        from = at + upperOld.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString TextBetween(const QString& text, const QString& start, const QString& end)
{
    if (start.isEmpty() || end.isEmpty())
        return QString();
    const qsizetype p1 = text.indexOf(start, 0, Qt::CaseSensitive);
    const qsizetype p2 = text.indexOf(end, 0, Qt::CaseSensitive);
    if (p1 < 0 || p2 < 0)
        return QString();
    // E.g. text "a[b]c", start "[", end "]": p1 = 1, p2 = 3, length 3 - 1 - 1 = 1, giving "b"; an
    // end found only before or inside the start gives length <= 0 and an empty result.
    const qsizetype length = p2 - p1 - start.size();
    if (length <= 0)
        return QString();
    return text.mid(p1 + start.size(), length);
}

QString CleanCode(const QString& code)
{
    QString out;
    out.reserve(code.size());
    for (QChar c : code) {
        const char16_t u = c.unicode();
        // Only ASCII ranges are tested, so accented letters, punctuation and spaces drop out:
        // "ab-1 2" becomes "AB12".
        if (u >= '0' && u <= '9')
            out.append(c);
        else if (u >= 'A' && u <= 'Z')
            out.append(c);
        else if (u >= 'a' && u <= 'z')
            out.append(QChar(char16_t(u - 'a' + 'A')));
    }
    return out;
}

QString StripCodeChars(const QString& code, const QString& set)
{
    if (set.isEmpty())
        return CleanCode(code);
    QString out = code;
    for (QChar c : set) {
        // The exact character must occur before both cases are removed: set "a" on "A-a" gives
        // "-", but set "a" on "A" leaves "A".
        if (out.contains(c, Qt::CaseSensitive))
            out = ReplaceAllIgnoreCase(out, QString(c), QString());
    }
    return out;
}

QString ReplacePatterns(const QString& text, const QStringList& patterns, const QStringList& replacements)
{
    if (patterns.size() != replacements.size())
        throw std::invalid_argument("ReplacePatterns: the pattern and replacement lists differ in length");
    QString result = text;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        // An empty pattern is skipped and changes nothing.
        if (!patterns[i].isEmpty() && result.contains(patterns[i]))
            result.replace(patterns[i], replacements[i]);
    }
    return result;
}
