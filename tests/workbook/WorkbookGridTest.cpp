/*
 * Saves a small grid with SaveFormattedWorkbook and reads it back through read_cells.py as JSON
 * holding cells and column widths. It then checks placement, the bold header, the borders, value
 * types and widths. FittedColumnWidth is also tested directly, and a failed save must leave an
 * earlier file untouched with no extra file beside it.
 */
#include "WorkbookTestSupport.h"

#include "workbook/FormattedWorkbook.h"
#include "workbook/Workbook.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

using namespace workbooktest;

namespace {

// One header row and three body rows, the last all empty. "12,50" and "0" are expected back as
// numbers, and every other text comes back as text, "01089" included.
const QList<QStringList> kGrid = {
    {QStringLiteral("price"), QStringLiteral("SUPPLIER"), QStringLiteral("manufacturer"),
     QStringLiteral("reference"), QStringLiteral("name")},
    {QStringLiteral("12,50"), QStringLiteral("SHOP-1 [FR]"), QStringLiteral("BOSCH"),
     QStringLiteral("0 986 424 815"), QStringLiteral("Brake pad set, front axle")},
    {QStringLiteral("0"), QStringLiteral("SHOP-22 [DE]"), QStringLiteral("FEBI"), QStringLiteral("01089"),
     QStringLiteral("\u90e8\u54c1")},
    {QString(), QString(), QString(), QString(), QString()},
};

TEST(WorkbookGrid, TheGridLandsAtA1WithABoldFramedHeaderAFramedBodyAndFittedColumns)
{
    fixtures::TempDir dir;
    const QString path = dir.path(QStringLiteral("grid.xlsx"));
    SaveFormattedWorkbook(path, kGrid, 1);
    const PythonRun run = RunPython(QStringLiteral("read_cells.py"), {path});
    ASSERT_EQ(run.exitCode, 0) << Std(run.output);
    const QJsonObject book = QJsonDocument::fromJson(run.output.toUtf8()).object();
    const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
    for (int r = 0; r < kGrid.size(); ++r) {
        for (int c = 0; c < 5; ++c) {
            const QString ref = QChar(u'A' + c) + QString::number(r + 1);
            SCOPED_TRACE(Std(ref));
            const QJsonObject cell = cells.value(ref).toObject();
            // The empty fourth row must still be present, with a thin border.
            ASSERT_FALSE(cell.isEmpty()) << "every cell of the block is framed, the empty ones too";
            EXPECT_EQ(cell.value(QStringLiteral("bold")).toBool(), r == 0);
            EXPECT_EQ(Std(cell.value(QStringLiteral("border")).toString()), r == 0 ? "medium" : "thin");
            const QString text = kGrid[r][c];
            if (text.isEmpty())
                EXPECT_TRUE(cell.value(QStringLiteral("v")).isNull());
            else if (ref == QLatin1String("A2"))
                EXPECT_EQ(cell.value(QStringLiteral("v")).toDouble(), 12.5);
            else if (ref == QLatin1String("A3"))
                EXPECT_EQ(cell.value(QStringLiteral("v")).toDouble(), 0);
            else
                EXPECT_EQ(cell.value(QStringLiteral("v")).toString(), text) << "texts stay texts (01089 too)";
        }
    }
    // Nothing outside the four rows and the five columns A to E is written.
    EXPECT_FALSE(cells.contains(QStringLiteral("A5")));
    EXPECT_FALSE(cells.contains(QStringLiteral("F1")));
    const QJsonObject widths = book.value(QStringLiteral("widths")).toObject();
    for (int c = 0; c < 5; ++c) {
        QStringList column;
        for (const QStringList& row : kGrid)
            column << row[c];
        // A stored width may exceed the fitted width of the whole column, header included, by less
        // than one unit.
        const double wanted = FittedColumnWidth(column, 1);
        const double stored = widths.value(QString(QChar(u'A' + c))).toDouble();
        EXPECT_GE(stored, wanted) << c;
        EXPECT_LT(stored, wanted + 1) << c;
    }
}

TEST(WorkbookGrid, ColumnWidthsFollowTheLongestText)
{
    // These expectations fix the formula: the longest line's length plus 1.5, where wide
    // characters count twice and, when the second argument is 1, the first text's characters count
    // 1.1 each, capped at 255. "abcd" as header gives 4 * 1.1 + 1.5 = 5.9, and body "abcdef" beats
    // header "ab" (2.2) with 6 + 1.5 = 7.5.
    EXPECT_DOUBLE_EQ(FittedColumnWidth({QStringLiteral("abcd")}, 0), 5.5);
    EXPECT_DOUBLE_EQ(FittedColumnWidth({QStringLiteral("abcd")}, 1), 4 * 1.1 + 1.5);
    EXPECT_DOUBLE_EQ(FittedColumnWidth({QStringLiteral("ab"), QStringLiteral("abcdef")}, 1), 7.5);
    EXPECT_DOUBLE_EQ(FittedColumnWidth({QStringLiteral("\u90e8\u54c1")}, 0), 5.5)
        << "wide characters count twice";
    EXPECT_DOUBLE_EQ(FittedColumnWidth({QStringLiteral("one\nlonger line")}, 0), 12.5)
        << "the longest line counts";
    EXPECT_DOUBLE_EQ(FittedColumnWidth({QString(1000, QLatin1Char('x'))}, 0), 255);
    EXPECT_DOUBLE_EQ(FittedColumnWidth({}, 0), 1.5);
}

TEST(WorkbookGrid, AFailedSaveKeepsTheEarlierFile)
{
    fixtures::TempDir dir;
    // A missing parent directory makes the save throw.
    EXPECT_THROW(SaveFormattedWorkbook(dir.path(QStringLiteral("missing/grid.xlsx")), kGrid, 1),
                 WorkbookError);
    ASSERT_TRUE(dir.write(QStringLiteral("grid.xlsx"), "earlier"));
    {
        // A 2048-byte file size limit makes the write fail partway; the earlier grid.xlsx must
        // keep its content, and no temporary file may remain.
        fixtures::FileSizeLimit limit(2048);
        EXPECT_THROW(SaveFormattedWorkbook(dir.path(QStringLiteral("grid.xlsx")), kGrid, 1), WorkbookError);
    }
    EXPECT_EQ(dir.read(QStringLiteral("grid.xlsx")), QByteArray("earlier"));
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
