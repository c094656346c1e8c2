/*
 * Builds the supplier site templates and captions from the built-in row table, with a test
 * override and a deployment's installed rows laid over it, and keeps each eBay row's sort choice
 * in the settings file. Lookups try the override first, then the row's installed setting, then the
 * built-in row; RowFields assembles the fields, and MakeSiteTemplate and ParseSiteTemplate convert
 * between fields and tagged text. Both installed objects are shared pointers behind one mutex, so
 * readers take a copy and work without the lock. eBay rows get a sort code after their search
 * address, read from the settings file on every call.
 */
#include "harvest/SiteTable.h"

#include "harvest/SiteHosts.h"
#include "harvest/TextHelpers.h"
#include "harvest/detail/SiteRows.h"
#include "platform/Blanks.h"
#include "platform/ShellOpen.h"
#include "settings/SettingsStore.h"

#include <QUrl>

#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

using harvest::detail::kSiteRows;
using harvest::detail::Scheme;
using harvest::detail::SiteRow;
using harvest::detail::Warning;

namespace {

const char16_t* const kEbayKeys[] = {u"SotfForEbayCom", u"SotfForEbayAt", u"SotfForEbayBe",
                                     u"SotfForEbayDe",  u"SotfForEbayIe", u"SotfForEbayIt",
                                     u"SotfForEbayNl",  u"SotfForEbayCh", u"SotfForEbayCoUk"};
// Ties the key table to the eBay row range, so a row added to the range without a key does not
// compile.
static_assert(std::size(kEbayKeys) == kLastEbayRow - kFirstEbayRow + 1);

// Indexed by the stored choice.
const char16_t* const kEbaySortChoices[] = {u"Best Match",
                                            u"Time: Ending Soonest",
                                            u"Time: Newly Listed",
                                            u"Price: Lowest First",
                                            u"Price: Highest First",
                                            u"Price + Shipping: Lowest First",
                                            u"Price + Shipping: Highest First",
                                            u"Distance: Nearest First"};
// Positions match kEbaySortChoices, so a stored choice indexes both tables.
constexpr int kEbaySortCodes[] = {12, 1, 10, 2, 3, 15, 16, 7};
// What EbaySortCode gives for a stored choice outside the table.
constexpr int BestMatchCode = 12;
static_assert(std::size(kEbaySortChoices) == std::size(kEbaySortCodes));

QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// A null entry in the row table marks a field the row does not have, as distinct from an empty
// one.
std::optional<QString> OptionalText(const char16_t* text)
{
    if (!text)
        return std::nullopt;
    return Text(text);
}

// Tagged("url", "x") gives <#url>x</#url>; the value is inserted as it is, with nothing escaped.
QString Tagged(const QString& tag, const QString& value)
{
    return QLatin1String("<#") + tag + QLatin1Char('>') + value + QLatin1String("</#") + tag +
           QLatin1Char('>');
}

// Copied under the lock and called outside it, so a slow override never blocks a swap.
std::mutex g_overrideMutex;
// Both are null while nothing is installed and change only by exchange under g_overrideMutex.
std::shared_ptr<const SiteTableOverride> g_override;
std::shared_ptr<const SiteSettings> g_settings;

// Copies the pointer under the lock; the copy keeps the object alive even if a Set call swaps it
// out while the caller uses it.
template <typename T> std::shared_ptr<const T> current(const std::shared_ptr<const T>& shared)
{
    std::lock_guard lock(g_overrideMutex);
    return shared;
}

// The installed setting of a row; 'keep' holds the set alive while the caller uses it.
const SiteRowSetting* installedSetting(int index, std::shared_ptr<const SiteSettings>& keep)
{
    keep = current(g_settings);
    if (!keep)
        return nullptr;
    const auto it = keep->constFind(index);
    // The pointer points into *keep and is valid only while keep holds that set.
    return it == keep->constEnd() ? nullptr : &*it;
}

// An installed value wins even when it is an empty string; only an unset optional falls back to
// the built-in text.
QString given(const std::optional<QString>& setting, const char16_t* builtIn)
{
    return setting ? *setting : Text(builtIn);
}

std::optional<QString> givenOptional(const std::optional<QString>& setting, const char16_t* builtIn)
{
    // An unset setting over a null built-in stays absent, so MakeSiteTemplate leaves the tag out.
    return setting ? setting : OptionalText(builtIn);
}

} // namespace

// Writes the fields in template order and the optional ones only when set, so ParseSiteTemplate
// gives back the same present and absent fields.
QString MakeSiteTemplate(const SiteFields& fields)
{
    QString text = Tagged(QStringLiteral("url"), fields.url) +
                   Tagged(QStringLiteral("searchpage"), fields.searchpage) +
                   Tagged(QStringLiteral("getstartline"), fields.getstartline);
    if (fields.getnextstartline)
        text += Tagged(QStringLiteral("getnextstartline"), *fields.getnextstartline);
    if (fields.cleancodepartonly)
        text += Tagged(QStringLiteral("cleancodepartonly"), *fields.cleancodepartonly);
    text += Tagged(QStringLiteral("getprice"), fields.getprice);
    return text;
}

namespace {

SiteFields RowFields(int index, const SiteRowSetting* setting, const QString& folder)
{
    const SiteRow& row = kSiteRows[index];
    const SiteRowSetting none;
    // With no setting, a SiteRowSetting whose fields are all unset makes every field fall back to
    // the built-in row.
    const SiteRowSetting& set = setting ? *setting : none;
    const QString origin =
        setting ? setting->host
                : (row.scheme == Scheme::Https ? QLatin1String("https://") : QLatin1String("http://")) +
                      SiteHost(index);

    SiteFields fields;
    // For a urlSlash row the url is the origin with "/" appended.
    fields.url = row.urlSlash ? origin + QLatin1Char('/') : origin;
    fields.searchpage = origin + given(set.searchpage, row.searchPath);
    // Only rows with a sort key get a code; stored choice 3 appends kEbaySortCodes[3], and a
    // choice outside the table appends BestMatchCode.
    if (!EbaySortKey(index).isEmpty())
        fields.searchpage += QString::number(EbaySortCode(ReadEbaySortChoice(index, folder)));
    fields.getstartline = given(set.getstartline, row.startLine);
    fields.getnextstartline = givenOptional(set.getnextstartline, row.nextStartLine);
    fields.cleancodepartonly = givenOptional(set.cleancodepartonly, row.cleanCodePartOnly);
    fields.getprice = given(set.getprice, row.price);
    return fields;
}

} // namespace

QString SiteTemplateWith(int index, const SiteRowSetting* setting, const QString& folder)
{
    if (index < 0 || index >= SiteCount)
        return QString();
    return MakeSiteTemplate(RowFields(index, setting, folder));
}

SiteFields SiteRowFields(int index, const QString& folder)
{
    if (index < 0 || index >= SiteCount)
        return {};
    // The override's text is parsed, so the fields match what SiteTemplate gives for the row.
    if (const auto override = current(g_override))
        return ParseSiteTemplate((*override)(index));
    // keep must outlive RowFields, because the setting pointer points into the set it holds.
    std::shared_ptr<const SiteSettings> keep;
    return RowFields(index, installedSetting(index, keep), folder);
}

SiteFields ParseSiteTemplate(const QString& siteTemplate)
{
    // SiteField returns empty both for a missing tag and for an empty value; checking for the
    // opening tag tells the two apart.
    const auto optional = [&](const QString& tag) -> std::optional<QString> {
        if (!siteTemplate.contains(QLatin1String("<#") + tag + QLatin1Char('>')))
            return std::nullopt;
        return SiteField(siteTemplate, tag);
    };
    SiteFields fields;
    fields.url = SiteField(siteTemplate, QStringLiteral("url"));
    fields.searchpage = SiteField(siteTemplate, QStringLiteral("searchpage"));
    fields.getstartline = SiteField(siteTemplate, QStringLiteral("getstartline"));
    fields.getnextstartline = optional(QStringLiteral("getnextstartline"));
    fields.cleancodepartonly = optional(QStringLiteral("cleancodepartonly"));
    fields.getprice = SiteField(siteTemplate, QStringLiteral("getprice"));
    return fields;
}

QString BuiltInSiteTemplate(int index, const QString& folder)
{
    // A null setting skips the installed rows, and the override is never consulted here.
    return SiteTemplateWith(index, nullptr, folder);
}

QString SiteTemplate(int index, const QString& folder)
{
    if (index < 0 || index >= SiteCount)
        return QString();
    if (const auto override = current(g_override))
        return (*override)(index);
    std::shared_ptr<const SiteSettings> keep;
    return SiteTemplateWith(index, installedSetting(index, keep), folder);
}

SiteSettings SetSiteSettings(SiteSettings settings)
{
    // An empty map is stored as null, so installedSetting returns nullptr without a lookup.
    auto next = settings.isEmpty() ? nullptr : std::make_shared<const SiteSettings>(std::move(settings));
    std::shared_ptr<const SiteSettings> previous;
    {
        std::lock_guard lock(g_overrideMutex);
        previous = std::exchange(g_settings, std::move(next));
    }
    // Returns a copy of the previous set; readers holding the shared one keep it alive until they
    // finish.
    return previous ? *previous : SiteSettings();
}

SiteTableOverride SetSiteTableOverride(SiteTableOverride override)
{
    // An empty std::function is stored as null, so current(g_override) tests false and lookups
    // fall through.
    auto next = override ? std::make_shared<const SiteTableOverride>(std::move(override)) : nullptr;
    std::shared_ptr<const SiteTableOverride> previous;
    {
        std::lock_guard lock(g_overrideMutex);
        previous = std::exchange(g_override, std::move(next));
    }
    return previous ? *previous : SiteTableOverride();
}

QString SiteField(const QString& siteTemplate, const QString& tag)
{
    // The field runs from the opening tag to the closing tag of the same name, so a value that
    // held one of these tags would be cut short.
    return TextBetween(siteTemplate, QLatin1String("<#") + tag + QLatin1Char('>'),
                       QLatin1String("</#") + tag + QLatin1Char('>'));
}

QString SupplierCaptionWith(int index, const SiteRowSetting* setting)
{
    if (index < 0 || index >= SiteCount)
        return QString();
    const SiteRow& row = kSiteRows[index];
    QString caption;
    // The first kFirstCaptionedRow rows share a fixed caption and ignore any installed caption.
    if (index < kFirstCaptionedRow)
        caption = QStringLiteral("MISTER-AUTO");
    else if (!setting)
        caption = SiteHost(index).toUpper();
    else if (setting->caption)
        caption = *setting->caption;
    else
        caption = QUrl(setting->host).host().toUpper();
    // Country and warning come from the built-in row whether or not a setting is installed.
    if (row.country)
        caption += QLatin1String(" [") + Text(row.country) + QLatin1Char(']');
    if (row.warning != Warning::None)
        caption += QLatin1Char(' ') + harvest::detail::WarningText(row.warning);
    return caption;
}

ShopLimits SiteShopLimits(int index)
{
    std::shared_ptr<const SiteSettings> keep;
    const SiteRowSetting* setting = installedSetting(index, keep);
    // Returns a value-initialised ShopLimits; an installed row with a limit unset gives 0 for that
    // limit.
    if (!setting)
        return {};
    return {setting->maxConnections.value_or(0),
            std::chrono::milliseconds(setting->minIntervalMs.value_or(0))};
}

QString SupplierCaption(int index)
{
    std::shared_ptr<const SiteSettings> keep;
    return SupplierCaptionWith(index, installedSetting(index, keep));
}

QStringList SupplierCaptions()
{
    QStringList captions;
    captions.reserve(SiteCount);
    for (int i = 0; i < SiteCount; ++i)
        captions.append(SupplierCaption(i));
    return captions;
}

QString SiteHomePage(int index, const QString& folder)
{
    // Goes through SiteTemplate, so the override and an installed host decide the address.
    return SiteField(SiteTemplate(index, folder), QStringLiteral("url"));
}

bool OpenSiteHomePage(int index, const QString& folder)
{
    const QString url = SiteHomePage(index, folder);
    // An address of only blanks counts as missing, as TrimBlanks leaves it empty.
    if (TrimBlanks(url).isEmpty())
        return false;
    ShellOpen(url);
    return true;
}

bool IsEbaySite(int index)
{
    // Decides by caption, not by row range; SitesFile refuses any installed caption that would
    // make the two disagree.
    return SupplierCaption(index).contains(QLatin1String("EBAY."));
}

QString EbaySortKey(int index)
{
    // Index 34 gives slot 2; any index outside the eBay range gives an empty key.
    const int slot = index - kFirstEbayRow;
    if (slot < 0 || slot >= int(std::size(kEbayKeys)))
        return QString();
    return Text(kEbayKeys[slot]);
}

QStringList EbaySortChoices()
{
    QStringList choices;
    for (const char16_t* choice : kEbaySortChoices)
        choices.append(Text(choice));
    return choices;
}

int EbaySortCode(int storedChoice)
{
    // Negative and too-large choices both fall back to best match.
    if (storedChoice < 0 || storedChoice >= int(std::size(kEbaySortCodes)))
        return BestMatchCode;
    return kEbaySortCodes[storedChoice];
}

int ReadEbaySortChoice(int index, const QString& folder)
{
    const QString key = EbaySortKey(index);
    if (key.isEmpty())
        return 0;
    // The file is opened on each read, so a choice stored elsewhere is seen at once.
    const SettingsStore settings(SettingsFilePath(folder));
    return settings.ReadInteger(Text(EbaySettingsSection), key, 0);
}

void StoreEbaySortChoice(int index, int choice, const QString& folder)
{
    const QString key = EbaySortKey(index);
    if (key.isEmpty())
        return;
    SettingsStore settings(SettingsFilePath(folder));
    settings.WriteInteger(Text(EbaySettingsSection), key, choice);
    // Saved at once, so a following ReadEbaySortChoice reads the new value from the file.
    settings.UpdateFile();
}
