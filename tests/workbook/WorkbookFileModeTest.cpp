#include "WorkbookTestSupport.h"

#include "platform/TextFile.h"
#include "workbook/FormattedWorkbook.h"
#include "workbook/Workbook.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace workbooktest;
using fixtures::FileMode;
using fixtures::OctalMode;

namespace {

// A folder shared with a colleague or a web server must be able to read the copies as it reads
// the parts tables: every writer gives a new file 0666 less the umask, and a replaced file keeps
// its permissions, as QSaveFile does for the text outputs (the last writer here).
TEST(WorkbookFileMode, CopiesGetTheModeEveryOtherOutputGets)
{
    struct Writer
    {
        const char* name;
        std::function<void(const QString& path)> save;
    };
    const auto copyOf = [](const char* source) {
        return [source](const QString& path) {
            const auto book = Workbook::open(DataPath(QString::fromLatin1(source)));
            book->setCellNumber(2, 3, 12.5);
            book->saveCopyAs(path);
        };
    };
    const Writer writers[] = {
        {"copy of an .xlsx", copyOf("openpyxl.xlsx")},
        {"copy of a parts table", copyOf("parts-table.csv")},
        {"formatted workbook",
         [](const QString& path) {
             SaveFormattedWorkbook(path, {{"price"}, {"12.5"}}, 1);
         }},
        {"text file",
         [](const QString& path) {
             EXPECT_TRUE(SaveTextFile(path, {QStringLiteral("x")}, TextFileEncoding::Utf8Bom));
         }},
    };
    for (const mode_t mask : {mode_t(022), mode_t(007)}) {
        for (const Writer& writer : writers) {
            for (const bool replaces : {false, true}) {
                SCOPED_TRACE(writer.name + std::string(replaces ? ", replacing a 0640 file" : ", new") +
                             ", umask " + OctalMode(mask));
                fixtures::TempDir dir;
                const QString path = dir.path(QStringLiteral("prices.changed.xlsx"));
                if (replaces) {
                    ASSERT_TRUE(dir.write(QStringLiteral("prices.changed.xlsx"), "earlier copy"));
                    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
                }
                {
                    fixtures::Umask umask(mask);
                    writer.save(path);
                }
                EXPECT_EQ(FileMode(path), OctalMode(replaces ? 0640 : 0666 & ~mask));
                EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden).size(), 1)
                    << "a temporary file was left";
            }
        }
    }
}

} // namespace
