/*
 * Looks parts up in the catalogue by a typed code and turns each hit into a brand list item. The
 * SQL joins parts to suppliers on the cleaned code, sorted by brand and code. LookupPartItems
 * starts the list with SelectBrandText and adds one item per row, naming the trade group through
 * an optional callback. It closes the query on both success and failure, and rethrows database
 * errors with the cleaned code in the message.
 */
#include "compare/PartLookup.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "harvest/TextHelpers.h"

TradeGroupNames TradeGroupNamesOf(const CatalogueLists& lists)
{
    // The lists are captured by reference, so they must outlive the returned function.
    return [&lists](int gaid) { return lists.tradeGroupName(gaid); };
}

QStringList PartLookupSql(const QString& typedCode)
{
    // CleanCode leaves ASCII letters and digits only, so the code cannot break out of the quotes.
    return {
        QStringLiteral("SELECT DISTINCT"),
        QStringLiteral("   (S.BRAND) AS BRAND, "),
        QStringLiteral("   P.SUPID AS SUPID, "),
        QStringLiteral("   P.CODEPART AS CODE,"),
        QStringLiteral("   P.GAID AS GAID"),
        QStringLiteral("FROM PARTS AS P  "),
        QStringLiteral("     LEFT JOIN SUPPLIERS AS S ON (S.SUPID = P.SUPID)"),
        QStringLiteral("WHERE P.FREECODEPART = '") + CleanCode(typedCode) + QStringLiteral("' "),
        QStringLiteral("ORDER BY BRAND, CODE"),
    };
}

QString BrandListItem(const QString& brand, const QString& code, const QString& tradeGroupName)
{
    // For example, brand "AB", code "123" and group "Filters" give "[AB] >123< - Filters";
    // SplitBrandListItem reads the brand between the brackets and the code between '>' and '<'.
    return QLatin1Char('[') + brand + QStringLiteral("] >") + code + QStringLiteral("< - ") + tradeGroupName;
}

BrandItemParts SplitBrandListItem(const QString& item)
{
    return {TextBetween(item, QStringLiteral("["), QStringLiteral("]")),
            TextBetween(item, QStringLiteral(">"), QStringLiteral("<"))};
}

QStringList LookupPartItems(CatalogueQuery& query, const QString& typedCode, const TradeGroupNames& names)
{
    QStringList items{SelectBrandText};
    try {
        query.run(PartLookupSql(typedCode));
        for (; !query.eof(); query.next()) {
            const int gaid = query.fieldAsInteger(QStringLiteral("GAID"));
            items << BrandListItem(query.fieldAsString(QStringLiteral("BRAND")),
                                   query.fieldAsString(QStringLiteral("CODE")),
                                   names ? names(gaid) : QString());
        }
    } catch (const DatabaseError& error) {
        // The query is closed before the rethrow. The new error keeps the native code and carries
        // the cleaned code, not the raw typed text.
        query.close();
        throw DatabaseError(QStringLiteral("Looking up the part number \"%1\" in the catalogue failed: %2")
                                .arg(CleanCode(typedCode), error.message()),
                            error.nativeCode());
    }
    query.close();
    return items;
}

QStringList LookupPart(CatalogueConnection& connection, const QString& typedCode,
                       const TradeGroupNames& names)
{
    // A closed connection is re-opened before the query is taken from it.
    if (!connection.isOpen())
        connection.Reconnect();
    return LookupPartItems(connection.query(), typedCode, names);
}
