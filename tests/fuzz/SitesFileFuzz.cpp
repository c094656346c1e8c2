// libFuzzer target for the sites file reader: any bytes are either refused with a message or give
// rows that the site table takes literally: every field a row gives comes back out of its template
// unchanged, and "EBAY." stays in the captions of the eBay rows and of no other.
#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "sites file fuzz: %s\n", what);
        std::abort();
    }
}

// The eBay rows' sort choice is read from the settings file in this folder: there is none.
const QString kNoFolder = QStringLiteral("/nonexistent-corvinel-fuzz/");

void checkField(const QString& siteTemplate, const char* tag, const std::optional<QString>& given)
{
    if (given)
        check(SiteField(siteTemplate, QLatin1String(tag)) == *given, "a given field reads back changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SiteSettings rows;
    try {
        rows = ParseSitesFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                              QStringLiteral("Sites.json"));
    } catch (const FileError& e) {
        check(e.message().contains(QLatin1String("Sites.json")), "a refusal that does not name the file");
        return 0;
    }
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const int row = it.key();
        const SiteRowSetting& setting = it.value();
        check(row >= 0 && row < SiteCount, "a row outside the table");
        check(setting.host.startsWith(QLatin1String("http://")) ||
                  setting.host.startsWith(QLatin1String("https://")),
              "a host without an http or https scheme");

        const bool ebayRow = row >= kFirstEbayRow && row <= kLastEbayRow;
        check(SupplierCaptionWith(row, &setting).contains(QLatin1String("EBAY.")) == ebayRow,
              "\"EBAY.\" moved to or from an eBay row");

        const QString siteTemplate = SiteTemplateWith(row, &setting, kNoFolder);
        const QString url = SiteField(siteTemplate, QStringLiteral("url"));
        check(url == setting.host || url == setting.host + QLatin1Char('/'), "the host reads back changed");
        if (setting.searchpage) {
            const QString searchpage = SiteField(siteTemplate, QStringLiteral("searchpage"));
            const QString expected = setting.host + *setting.searchpage;
            check(ebayRow ? searchpage.startsWith(expected) : searchpage == expected,
                  "the search address reads back changed");
        }
        checkField(siteTemplate, "getstartline", setting.getstartline);
        checkField(siteTemplate, "getnextstartline", setting.getnextstartline);
        checkField(siteTemplate, "cleancodepartonly", setting.cleancodepartonly);
        checkField(siteTemplate, "getprice", setting.getprice);
    }
    return 0;
}
