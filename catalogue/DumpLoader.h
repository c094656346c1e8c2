#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// Cuts SQL script bytes into statements as the mariadb command-line client does: a ";" ends a
// statement outside '…', "…" and `…` (a backslash escapes the next byte inside the first two);
// "-- " (two dashes and a blank, a control character or the end) and "#" comment to the end of
// the line, "/* … */" comments up to their end. Comments are left out (a line comment leaves its
// line break, a block comment one blank); "/*!" and "/*M!" executable comments stay in their
// statement. Statements are trimmed of blanks; empty ones are dropped; the last one needs no ";".
//
// Works on bytes, so text in any ASCII-compatible encoding passes through unchanged; only the
// statement being read is held. Not thread-safe; one splitter reads one script.
class StatementSplitter
{
public:
    // A statement and how much of the input is done once it has run: the offset of the first
    // byte of the next statement, or the whole input after the last one, so that a script ends
    // at 100 % and comments between statements count with the statement before them.
    using Handler = std::function<void(const QByteArray& statement, qint64 processedBytes)>;

    explicit StatementSplitter(Handler handler) : m_handler(std::move(handler)) {}

    // The next bytes of the input. The handler runs for each statement that is known complete;
    // it may throw, which leaves the splitter unusable.
    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }
    // The end of the input: hands over what is still pending.
    void finish();
    // Bytes at the start that are no statement text (a byte-order mark) but count as input.
    void skip(qint64 bytes) { m_offset += bytes; }

    // During the handler: the input offset of the first byte of the statement handed over.
    qint64 statementStart() const { return m_handedStart; }

    // Every statement of a whole text, for tests and small scripts.
    static QList<QByteArray> split(const QByteArray& script);

private:
    enum class State {
        Normal,
        SingleQuote,
        DoubleQuote,
        Backtick,
        Dash,       // "-": a comment if another dash and a blank follow
        DashDash,   // "--"
        Slash,      // "/": a comment if "*" follows
        SlashStar,  // "/*": executable if "!" or "M!" follows
        SlashStarM, // "/*M"
        LineComment,
        BlockComment,
        BlockCommentStar, // "*" inside a block comment: its end if "/" follows
    };
    void process(char c, qint64 at);
    void append(char c, qint64 at);
    void flushHeld();
    void endStatement();
    void handOver(qint64 processedBytes);

    Handler m_handler;
    State m_state = State::Normal;
    QByteArray m_statement;
    // The characters of a Dash, DashDash, Slash or SlashStar state and the offset of the first.
    QByteArray m_held;
    qint64 m_heldAt = 0;
    bool m_escaped = false;
    // A complete statement waits until the next one begins or the input ends.
    bool m_complete = false;
    QByteArray m_completeStatement;
    qint64 m_statementStart = 0;
    qint64 m_completeStart = 0;
    qint64 m_handedStart = 0;
    qint64 m_offset = 0;
};

// Runs an SQL script file on an open MySQL connection: read as a stream (UTF-8, a byte-order mark
// allowed), split by StatementSplitter, each statement sent as it stands with one plain query on
// that connection, so session statements (USE, LOCK TABLES, SET) hold for the ones after. After
// each statement 'progress' gets the part of the file done, in whole percent rounded down.
// Throws FileOpenError when the file cannot be opened or read, ConvertError at a statement that
// is not UTF-8 (sent as it stands it would store other text than the file holds), DatabaseError
// at the first statement the server rejects, naming the file and the statement's first line; the
// statements before stay applied. A statement larger than the server's max_allowed_packet is not sent:
// a DatabaseError says so. Runs on the thread of 'connection'.
void RestoreScript(QSqlDatabase& connection, const QString& path,
                   const std::function<void(int percent)>& progress);
