// Cutting SQL scripts into statements as the mariadb command-line client does.
#include "tests/fixtures/QtPrinters.h"

#include "catalogue/DumpLoader.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct Case
{
    QByteArray script;
    QList<QByteArray> statements;
};

const QList<Case>& Cases()
{
    static const QList<Case> cases{
        {"SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1;SELECT 2; SELECT 3;", {"SELECT 1", "SELECT 2", "SELECT 3"}},
        // The last statement needs no ";".
        {"SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
        {";;  ; SELECT 1;;\n", {"SELECT 1"}},
        // Quotes of all three kinds hold ";".
        {"INSERT INTO t VALUES ('a;b'),(\"c;d\");", {"INSERT INTO t VALUES ('a;b'),(\"c;d\")"}},
        {"SELECT `a;b` FROM t; SELECT 2;", {"SELECT `a;b` FROM t", "SELECT 2"}},
        // Backslash escapes inside '…' and "…", not inside `…`.
        {"SELECT 'it\\'s; x', \"q\\\"; y\"; SELECT 2;", {"SELECT 'it\\'s; x', \"q\\\"; y\"", "SELECT 2"}},
        {"SELECT 'a\\\\'; SELECT 2;", {"SELECT 'a\\\\'", "SELECT 2"}},
        {"SELECT `a\\`; SELECT 2;", {"SELECT `a\\`", "SELECT 2"}},
        {"SELECT 'it''s;'; SELECT 2;", {"SELECT 'it''s;'", "SELECT 2"}},
        // Comment markers inside quotes are text.
        {"INSERT INTO t VALUES ('a\n-- no\n# no /* no */');",
         {"INSERT INTO t VALUES ('a\n-- no\n# no /* no */')"}},
        // "-- " comments, to the end of the line.
        {"SELECT 1; -- comment; not a statement\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"-- \n-- CREATING DATABASE\n-- \n \nSELECT 1; ", {"SELECT 1"}},
        {"SELECT 1 --\n;", {"SELECT 1"}},
        {"SELECT 1 --\tx;\n;", {"SELECT 1"}},
        {"SELECT 1--1;", {"SELECT 1--1"}},
        {"SELECT 5 --- x\n;", {"SELECT 5 -"}},
        {"SELECT 1 - 1;", {"SELECT 1 - 1"}},
        {"INSERT INTO t\n-- a line of its own\nVALUES (1);", {"INSERT INTO t\n\nVALUES (1)"}},
        // "#" comments.
        {"SELECT 1; # a ; b\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1 # x;\n;", {"SELECT 1"}},
        // Block comments become one blank; a statement of comments only is none.
        {"SELECT /* ; */ 1;", {"SELECT   1"}},
        {"SELECT/**/1;", {"SELECT 1"}},
        {"SELECT/***/1;", {"SELECT 1"}},
        {"SELECT 1/2, 3 * 4 / 5;", {"SELECT 1/2, 3 * 4 / 5"}},
        {"/* only a comment */;\n/* multi\nline ; */ SELECT 1;", {"SELECT 1"}},
        {"/*M not executable */ SELECT 1;", {"SELECT 1"}},
        // Executable comments are statement text.
        {"/*!40101 SET NAMES utf8mb4 */;", {"/*!40101 SET NAMES utf8mb4 */"}},
        {"/*M!100616 SET @x=1 */;", {"/*M!100616 SET @x=1 */"}},
        {"/*!40000 ALTER TABLE `t` DISABLE KEYS */;\nINSERT INTO `t` VALUES (1);",
         {"/*!40000 ALTER TABLE `t` DISABLE KEYS */", "INSERT INTO `t` VALUES (1)"}},
        // CR LF line ends; a statement over several lines keeps its line breaks.
        {"SELECT 1;\r\nSELECT\r\n  2;\r\n", {"SELECT 1", "SELECT\r\n  2"}},
        {"-- c\r\nSELECT 1;\r\n", {"SELECT 1"}},
        // Unclosed quotes and comments end with the input.
        {"SELECT 'abc", {"SELECT 'abc"}},
        {"SELECT 1; /* open", {"SELECT 1"}},
        {"SELECT 1 -", {"SELECT 1 -"}},
        {"SELECT 1 /", {"SELECT 1 /"}},
        {"SELECT 1 --", {"SELECT 1"}},
        {"", {}},
        {" \r\n\t", {}},
        // Bytes above ASCII pass through.
        {"INSERT INTO t VALUES ('\xC3\x96l; \xF0\x9F\x9A\x97');",
         {"INSERT INTO t VALUES ('\xC3\x96l; \xF0\x9F\x9A\x97')"}},
    };
    return cases;
}

} // namespace

TEST(StatementSplitter, CutsScriptsAsTheCommandLineClientDoes)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.script.toStdString());
        EXPECT_EQ(StatementSplitter::split(c.script), c.statements);
    }
}

TEST(StatementSplitter, GivesTheSameStatementsWhateverTheBlocksTheInputComesIn)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.script.toStdString());
        for (int block : {1, 2, 3, 7}) {
            QList<QByteArray> statements;
            StatementSplitter splitter([&](const QByteArray& s, qint64) { statements << s; });
            for (qsizetype i = 0; i < c.script.size(); i += block)
                splitter.feed(c.script.mid(i, block));
            splitter.finish();
            EXPECT_EQ(statements, c.statements) << "blocks of " << block;
        }
    }
}

TEST(StatementSplitter, CountsCommentsAfterAStatementAsDoneWithIt)
{
    const QByteArray script = "-- head\nSELECT 1;\n-- between\nSELECT 2; /* tail */\r\n";
    QList<std::pair<QByteArray, qint64>> handed;
    StatementSplitter splitter([&](const QByteArray& s, qint64 done) { handed.append({s, done}); });
    splitter.skip(3); // a byte-order mark
    splitter.feed(script);
    splitter.finish();
    const QList<std::pair<QByteArray, qint64>> expected{
        {"SELECT 1", 3 + script.indexOf("SELECT 2")},
        {"SELECT 2", 3 + script.size()},
    };
    EXPECT_EQ(handed, expected);
}
