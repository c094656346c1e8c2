/*
 * Tests the part lookup against a small test catalogue. PartLookupSql builds the statement as a
 * list of lines from a cleaned part number. LookupPartItems runs it on an open query and turns
 * each row into a list item under the SelectBrandText heading. LookupPart first opens a closed
 * connection. SplitBrandListItem and BrandListItem convert between an item's text and its brand
 * and number. Tests compare the items, the statements the catalogue records, and the DatabaseError
 * thrown when the server refuses.
 */
#include "compare/PartLookup.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "tests/catalogue/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace cataloguetest;

namespace {

// One brand under two written forms of the number, a second brand, a part whose brand is
// missing from SUPPLIERS, a trade group without a name, and parts of other numbers.
TestCatalogue PartsCatalogue()
{
    // Rows 1 and 6 give the same brand and CODEPART, so DISTINCT keeps one of them. Row 4's SUPID
    // 3 has no SUPPLIERS row, so the LEFT JOIN yields no brand. Its GAID 99 has no entry in Names.
    TestCatalogue c = CreateCatalogue("lookup");
    c.exec({
        "INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1, 'BOSCH'), (2, 'ATE'), (4, 'FEBI')",
        "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) VALUES "
        "(1, 1, 10, '0986424815', '0986424815'), "
        "(2, 2, 20, '09.8642-4815', '0986424815'), "
        "(3, 1, 10, '0 986 424 815', '0986424815'), "
        "(4, 3, 99, '0986 424815', '0986424815'), "
        "(5, 4, 10, '0 986 424 816', '0986424816'), "
        "(6, 1, 10, '0986424815', '0986424815')",
    });
    return c;
}

// Ids other than 10 and 20, such as 99, get an empty QString from value(), so the item ends right
// after "< - ".
const TradeGroupNames Names = [](int gaid) {
    static const QHash<int, QString> names{{10, QStringLiteral("Brake pad set")},
                                           {20, QStringLiteral("Brake disc")}};
    return names.value(gaid);
};

// SentStatements reports a sent statement as one text, so the expected statement joins the lines
// with newlines in the same way.
QString JoinedSql(const QString& code)
{
    return PartLookupSql(code).join(QLatin1Char('\n'));
}

} // namespace

TEST(PartLookup, StatementLinesWithTheCleanCode)
{
    // Of the typed "0 986-424.815", the blank, hyphen and dot vanish, and only the WHERE line
    // carries the code. Every other line is fixed text, trailing blanks included.
    const QStringList expected{
        "SELECT DISTINCT",
        "   (S.BRAND) AS BRAND, ",
        "   P.SUPID AS SUPID, ",
        "   P.CODEPART AS CODE,",
        "   P.GAID AS GAID",
        "FROM PARTS AS P  ",
        "     LEFT JOIN SUPPLIERS AS S ON (S.SUPID = P.SUPID)",
        "WHERE P.FREECODEPART = '0986424815' ",
        "ORDER BY BRAND, CODE",
    };
    EXPECT_EQ(PartLookupSql("0 986-424.815"), expected);

    // Index 7 is the WHERE line. Only ASCII letters and digits survive, with letters upper-cased,
    // so "x' OR '1'='1" ends as XOR11 with no quote left to close the literal. The non-ASCII
    // characters vanish too, and separators alone leave an empty literal.
    const struct
    {
        const char* typed;
        const char* line;
    } cases[] = {
        {"  -. /", "WHERE P.FREECODEPART = '' "},
        {"x' OR '1'='1", "WHERE P.FREECODEPART = 'XOR11' "},
        {"ab\\'; DROP TABLE PARTS; --", "WHERE P.FREECODEPART = 'ABDROPTABLEPARTS' "},
        {"\xc3\xa4\xc3\xb6 12", "WHERE P.FREECODEPART = '12' "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PartLookupSql(QString::fromUtf8(c.typed)).at(7), QString::fromLatin1(c.line));
    }
}

TEST(PartLookup, ItemsInBrandAndNumberOrder)
{
    const TestCatalogue catalogue = PartsCatalogue();
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    connection.Open();

    const QStringList items = LookupPartItems(connection.query(), "0 986-424.815", Names);

    // DISTINCT folds the two rows of one brand and number; the missing brand sorts first.
    const QStringList expected{
        "select BRAND",
        "[] >0986 424815< - ",
        "[ATE] >09.8642-4815< - Brake disc",
        "[BOSCH] >0 986 424 815< - Brake pad set",
        "[BOSCH] >0986424815< - Brake pad set",
    };
    EXPECT_EQ(items, expected);
    // A single statement reached the catalogue, carrying the cleaned number rather than the typed
    // one.
    EXPECT_EQ(SentStatements(catalogue), QStringList{JoinedSql("0986424815")});
}

TEST(PartLookup, NothingFoundAndNoNamesLoaded)
{
    const TestCatalogue catalogue = PartsCatalogue();
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    connection.Open();

    // Input that cleans to nothing, or matches no part, still returns the heading item alone.
    EXPECT_EQ(LookupPartItems(connection.query(), " -- ", Names), QStringList{SelectBrandText});
    EXPECT_EQ(LookupPartItems(connection.query(), "111", Names), QStringList{SelectBrandText});
    // No trade group list loaded: items end after "< - ".
    EXPECT_EQ(LookupPartItems(connection.query(), "0986424816", TradeGroupNames()),
              (QStringList{SelectBrandText, "[FEBI] >0 986 424 816< - "}));
}

TEST(PartLookup, ReconnectsAClosedConnectionFirst)
{
    const TestCatalogue catalogue = PartsCatalogue();
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    RecordingStatusLine status;
    status.attach(connection);
    ASSERT_FALSE(connection.isOpen());

    // The two items are the heading and the single FEBI row. The count shows the query ran after
    // LookupPart opened the connection.
    EXPECT_EQ(LookupPart(connection, "0986424816", Names).size(), 2);
    EXPECT_TRUE(connection.isOpen());
    ASSERT_FALSE(status.history().isEmpty());
    // The status line's last entry is the connected text, so the open happened inside LookupPart.
    EXPECT_EQ(status.history().last(), CatalogueConnection::ConnectedText);
}

TEST(PartLookup, FailedQueryThrowsTheServersMessage)
{
    const TestCatalogue catalogue = PartsCatalogue();
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    connection.Open();
    // Dropping PARTS behind the open connection makes the next query fail on the server. The
    // caught DatabaseError carries the server's message, which names the table.
    catalogue.exec({"DROP TABLE PARTS"});

    try {
        LookupPartItems(connection.query(), "0986424815", Names);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("PARTS"))) << e.message().toStdString();
    }

    // No server: the re-connect fails and the lookup reports it.
    CatalogueConnection unreachable;
    PointAt(unreachable, catalogue);
    // With a wrong password the open inside LookupPart fails, and that failure arrives as a
    // DatabaseError, not as an empty item list.
    unreachable.setPassword("wrong");
    EXPECT_THROW(LookupPart(unreachable, "0986424815", Names), DatabaseError);
}

TEST(PartLookup, ItemsTakenApart)
{
    const struct
    {
        const char* item;
        const char* brand;
        const char* code;
    } cases[] = {
        {"[BOSCH] >0 986 424 815< - Brake pad set", "BOSCH", "0 986 424 815"},
        {"select BRAND", "", ""},
        {"[] >0986 424815< - ", "", "0986 424815"},
        {"[MEYLE] >16-0 1< - Cable [rear] <left>", "MEYLE", "16-0 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // The brand and number come back unchanged even when the trade group name holds square
        // brackets and angle marks. The heading item yields two empty strings.
        const BrandItemParts parts = SplitBrandListItem(QString::fromUtf8(c.item));
        EXPECT_EQ(parts.brand, QString::fromUtf8(c.brand));
        EXPECT_EQ(parts.partNumber, QString::fromUtf8(c.code));
    }
    // The item format is "[brand] >number< - name", which SplitBrandListItem takes apart again.
    EXPECT_EQ(BrandListItem("BOSCH", "0 986 424 815", "Brake pad set"),
              QStringLiteral("[BOSCH] >0 986 424 815< - Brake pad set"));
}
