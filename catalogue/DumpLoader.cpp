/*
 * Restores an SQL script by streaming its bytes through a state machine that cuts them into
 * statements and runs each one as soon as it is known complete. feed gives every byte its absolute
 * input offset and passes it to process. process either appends the byte to the current statement,
 * holds a '-' or '/' until the next bytes show whether a comment opens, or drops comment text. A
 * ';' parks the finished statement, which goes to the handler only when the next statement's first
 * non-blank byte arrives or finish runs. RestoreScript feeds 1 MiB blocks; its handler checks,
 * executes and reports progress.
 */
#include "catalogue/DumpLoader.h"

#include "catalogue/DatabaseError.h"
#include "platform/Error.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

namespace {
bool isBlank(char c)
{
    // The cast keeps bytes of 0x80 and above non-blank; compared as a signed char they would be
    // negative and would count as blanks inside UTF-8 text.
    return static_cast<unsigned char>(c) <= ' ';
}

constexpr qint64 kReadBlock = 1 << 20;
} // namespace

void StatementSplitter::feed(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        process(data[i], m_offset + i);
    m_offset += size;
}

void StatementSplitter::process(char c, qint64 at)
{
    switch (m_state) {
    case State::Normal:
        switch (c) {
        case ';':
            endStatement();
            return;
        case '\'':
            m_state = State::SingleQuote;
            break;
        case '"':
            m_state = State::DoubleQuote;
            break;
        case '`':
            m_state = State::Backtick;
            break;
        case '#':
            m_state = State::LineComment;
            return;
        case '-':
        case '/':
            m_state = c == '-' ? State::Dash : State::Slash;
            m_held = QByteArray(1, c);
            m_heldAt = at;
            return;
        default:
            break;
        }
        append(c, at);
        return;
    case State::SingleQuote:
    case State::DoubleQuote:
        append(c, at);
        if (m_escaped)
            m_escaped = false;
        else if (c == '\\')
            m_escaped = true;
        else if (c == (m_state == State::SingleQuote ? '\'' : '"'))
            m_state = State::Normal;
        return;
    case State::Backtick:
        append(c, at);
        if (c == '`')
            m_state = State::Normal;
        return;
    case State::Dash:
        if (c == '-') {
            m_held += c;
            m_state = State::DashDash;
            return;
        }
        break;
    case State::DashDash:
        if (isBlank(c)) {
            m_held.clear();
            m_state = State::LineComment;
            // The blank is processed again as comment text, so a line break ends the comment at
            // once and stays in the statement as its line break.
            process(c, at);
            return;
        }
        if (c == '-') {
            // "---": the first dash is text, the other two may still open a comment.
            append('-', m_heldAt);
            // Example: dashes at offsets 10, 11 and 12 append the one at 10, and the held pair
            // becomes 11 and 12; a following 'x' then flushes both as text.
            m_held.remove(0, 1);
            m_heldAt += 1;
            m_held += c;
            return;
        }
        break;
    case State::Slash:
        if (c == '*') {
            m_held += c;
            m_state = State::SlashStar;
            return;
        }
        break;
    case State::SlashStar:
        if (c == 'M') {
            m_held += c;
            m_state = State::SlashStarM;
            return;
        }
        [[fallthrough]];
    case State::SlashStarM:
        if (c == '!') {
            // An executable comment is statement text.
            m_held += c;
            flushHeld();
            m_state = State::Normal;
            return;
        }
        m_held.clear();
        m_state = State::BlockComment;
        process(c, at);
        return;
    case State::LineComment:
        if (c == '\n') {
            m_state = State::Normal;
            append(c, at);
        }
        return;
    case State::BlockComment:
        if (c == '*')
            m_state = State::BlockCommentStar;
        return;
    case State::BlockCommentStar:
        if (c == '/') {
            m_state = State::Normal;
            append(' ', at);
        } else if (c != '*') {
            m_state = State::BlockComment;
        }
        return;
    }
    // What was held turned out to be plain text; the new character starts afresh.
    flushHeld();
    m_state = State::Normal;
    // Reached from Dash, DashDash and Slash when the new byte does not continue a comment opener;
    // for example '--x' appends '--' and then 'x' in Normal state.
    process(c, at);
}

void StatementSplitter::flushHeld()
{
    for (qsizetype i = 0; i < m_held.size(); ++i)
        append(m_held[i], m_heldAt + i);
    m_held.clear();
}

void StatementSplitter::append(char c, qint64 at)
{
    // Leading blanks are never stored, so a statement's start is its first non-blank byte, and an
    // empty statement means that nothing but blanks came since the last ';'.
    if (m_statement.isEmpty()) {
        if (isBlank(c))
            return;
        // The next statement begins, so the one before is done with everything up to here.
        if (m_complete)
            handOver(at);
        m_statementStart = at;
    }
    m_statement += c;
}

void StatementSplitter::endStatement()
{
    qsizetype end = m_statement.size();
    while (end > 0 && isBlank(m_statement[end - 1]))
        --end;
    if (end == 0) {
        m_statement.clear();
        return;
    }
    m_statement.truncate(end);
    // At most one statement is parked, because the next one can only start by appending a
    // non-blank byte, and that hands the parked one over first.
    m_completeStatement.swap(m_statement);
    m_statement.clear();
    m_completeStart = m_statementStart;
    m_complete = true;
}

void StatementSplitter::handOver(qint64 processedBytes)
{
    m_complete = false;
    const QByteArray statement = std::move(m_completeStatement);
    m_completeStatement = QByteArray();
    m_handedStart = m_completeStart;
    m_handler(statement, processedBytes);
}

void StatementSplitter::finish()
{
    switch (m_state) {
    case State::Dash:
    case State::Slash:
        flushHeld();
        break;
    default:
        // "--" at the very end is a comment; an unclosed comment or quote ends with the input.
        m_held.clear();
        break;
    }
    m_state = State::Normal;
    endStatement();
    if (m_complete)
        handOver(m_offset);
}

QList<QByteArray> StatementSplitter::split(const QByteArray& script)
{
    QList<QByteArray> statements;
    StatementSplitter splitter([&statements](const QByteArray& s, qint64) { statements << s; });
    splitter.feed(script);
    splitter.finish();
    return statements;
}

namespace {
// The line (from 1) of the byte at 'offset' of the file, read anew: only a failure needs it.
qint64 lineAt(const QString& path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 line = 1;
    for (qint64 done = 0; done < offset;) {
        const QByteArray block = file.read(qMin<qint64>(kReadBlock, offset - done));
        if (block.isEmpty())
            break;
        line += block.count('\n');
        done += block.size();
    }
    return line;
}
} // namespace

void RestoreScript(QSqlDatabase& connection, const QString& path,
                   const std::function<void(int percent)>& progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    QSqlQuery query(connection);
    // A statement above the server's limit would only end in "Server has gone away".
    qint64 maxPacket = 0;
    if (query.exec(QStringLiteral("SELECT @@max_allowed_packet")) && query.next())
        maxPacket = query.value(0).toLongLong();
    query.finish();
    // The handler is built before the splitter exists, so where() reaches it through this pointer,
    // which is set before the first feed.
    StatementSplitter* splitterRef = nullptr;
    const auto where = [&] {
        return QStringLiteral("line %1 of the file \"%2\"")
            .arg(lineAt(path, splitterRef->statementStart()))
            .arg(path);
    };
    StatementSplitter splitter([&](const QByteArray& statement, qint64 processedBytes) {
        // A fresh stateless decoder for each statement is enough, because a ';' byte never occurs
        // inside a UTF-8 multibyte sequence, so statements split on whole characters.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(statement);
        // Replacing bytes that are not UTF-8 would store something else than the file holds.
        if (utf8.hasError())
            throw ConvertError(
                QStringLiteral("The file \"%1\" is not UTF-8 text (in the statement before byte %2)")
                    .arg(path)
                    .arg(processedBytes));
        // The server counts the command byte in front of the statement too.
        if (maxPacket > 0 && statement.size() + 1 > maxPacket)
            throw DatabaseError(QStringLiteral("The statement at %1 is %2 bytes, more than the server's "
                                               "max_allowed_packet of %3 bytes")
                                    .arg(where())
                                    .arg(statement.size())
                                    .arg(maxPacket));
        if (!query.exec(text)) {
            const DatabaseError error(query.lastError());
            throw DatabaseError(error.message() + QStringLiteral(" (%1)").arg(where()), error.nativeCode());
        }
        progress(size > 0 ? int(processedBytes * 100 / size) : 100);
    });
    splitterRef = &splitter;

    QByteArray block = file.read(kReadBlock);
    if (block.startsWith("\xEF\xBB\xBF")) {
        // The three skipped bytes still count, so statement offsets stay file offsets for lineAt
        // and for progress.
        splitter.skip(3);
        block.remove(0, 3);
    }
    while (!block.isEmpty()) {
        splitter.feed(block);
        block = file.read(kReadBlock);
    }
    // An empty read means either the end or an error; this check tells them apart before finish,
    // so a failed read never runs a cut-off last statement.
    if (file.error() != QFileDevice::NoError)
        throw FileOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    splitter.finish();
}
