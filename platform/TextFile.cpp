/*
 * Encodes lines as CRLF text, in ANSI or in UTF-8 with a leading signature, and writes the bytes
 * atomically. Short names go through QSaveFile, while names with no room for its suffix go through
 * SaveBeside. SplitLines is the reverse split: it accepts any of CR, LF or CRLF as a line end.
 */
#include "TextFile.h"

#include "AnsiText.h"
#include "SaveBeside.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QByteArray EncodeTextLines(const QStringList& lines, TextFileEncoding encoding)
{
    // Every line gets a terminator, the last one included: {"a", "b"} becomes "a\r\nb\r\n".
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    if (encoding == TextFileEncoding::Ansi)
        return EncodeAnsi(text);
    // The UTF-8 form is prefixed with three fixed bytes.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

namespace {

// QSaveFile writes NAME.XXXXXX, which a name near the longest allowed cannot take: such a file is
// written under a short name beside it instead, and renamed just the same.
bool SaveLongNamedFile(const QString& path, const QByteArray& bytes, QString* error)
{
    SaveBeside save(path);
    QString reason;
    if (!save.open(&reason)) {
        if (error)
            *error = QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
        return false;
    }
    QFile file(save.path());
    // Unbuffered, so write reports how much actually reached the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString());
        // The SaveBeside destructor removes the half-written file beside the target.
        return false;
    }
    file.close();
    if (!save.commit(&reason)) {
        if (error)
            *error = QStringLiteral("Cannot save file \"%1\". %2").arg(path, reason);
        return false;
    }
    return true;
}

} // namespace

bool SaveFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // A 250-byte name plus 7 bytes is 257, over 255, so it takes the SaveBeside path.
    if (QFile::encodeName(QFileInfo(path).fileName()).size() + kWriterSuffixRoom > kMaxFileNameBytes)
        return SaveLongNamedFile(path, bytes, error);
    QSaveFile file(path);
    // Unbuffered, so a short write (disk full) shows up here and not as a silent short flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString());
        // Discards the temporary file so the failed content never replaces the target.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot save file \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool SaveTextFile(const QString& path, const QStringList& lines, TextFileEncoding encoding, QString* error)
{
    return SaveFileAtomically(path, EncodeTextLines(lines, encoding), error);
}

// CR, LF and CRLF each end one line, and text after the last terminator is a line of its own. For
// example "a\r\nb\n" gives {"a", "b"}, "a\n\n" gives {"a", ""}, "a\r\rb" gives {"a", "", "b"}, and
// empty text gives an empty list.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}
