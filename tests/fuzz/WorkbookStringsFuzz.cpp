// libFuzzer target for the shared string reader. Besides not crashing or hanging: every string it
// reads, escaped as the writer escapes cell texts and read again, is the same string.
#include "workbook/Workbook.h"
#include "workbook/detail/CellText.h"
#include "workbook/detail/SheetReader.h"

#include <cstdio>
#include <cstdlib>

using namespace workbook::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StringPool strings;
    try {
        MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
        ReadSharedStrings(source, QStringLiteral("fuzz"), strings);
    } catch (const WorkbookError&) {
        return 0;
    }
    for (uint32_t i = 0; i < strings.size(); ++i) {
        const std::string_view text = strings.at(i);
        const QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
        const std::string xml = "<sst><si><t xml:space=\"preserve\">" + EscapeCellText(q) + "</t></si></sst>";
        StringPool again;
        MemorySource source(xml);
        ReadSharedStrings(source, QStringLiteral("fuzz again"), again);
        // Invalid UTF-8 and CR (read as LF by XML) do not survive by design; compare as text.
        QString expected = q;
        expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QString got = QString::fromUtf8(again.at(0).data(), qsizetype(again.at(0).size()));
        if (again.size() != 1 || (got != q && got != expected)) {
            std::fprintf(stderr, "strings fuzz: \"%s\" came back as \"%s\"\n", qPrintable(q),
                         qPrintable(got));
            std::abort();
        }
    }
    return 0;
}
