/*
 * Reads a deployment's sites file, a JSON object keyed by row number, into SiteSettings and
 * installs it. parse checks the bytes are valid JSON, scans the raw text for repeated keys, parses
 * and checks each row key by key in row order, then checks the captions against the eBay row
 * range. Each content problem is thrown as a Problem at once, so only the first is reported, and
 * ParseSitesFile turns it into a FileError naming the file. LoadSitesFile shows that error as a
 * warning and leaves the built-in table in use.
 */
#include "harvest/SitesFile.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/FolderPath.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The keys of a row besides "host", and where each goes.
const std::pair<const char*, std::optional<QString> SiteRowSetting::*> kRowKeys[] = {
    {"caption", &SiteRowSetting::caption},
    {"searchpage", &SiteRowSetting::searchpage},
    {"getstartline", &SiteRowSetting::getstartline},
    {"getnextstartline", &SiteRowSetting::getnextstartline},
    {"cleancodepartonly", &SiteRowSetting::cleancodepartonly},
    {"getprice", &SiteRowSetting::getprice},
};

// A problem with the file's content; becomes the FileError that names the file.
struct Problem
{
    QString text;
};

// Unwinds the whole parse at the first problem; nothing parsed so far is kept.
[[noreturn]] void refuse(const QString& text)
{
    throw Problem{text};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString rowName(int row)
{
    return QStringLiteral("row %1").arg(row);
}

QString positionOf(const QByteArray& bytes, qsizetype offset)
{
    const QByteArray before = bytes.left(offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("line %1, column %2")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.mid(lineStart)).size() + 1);
}

// The text of a JSON string literal (quotes included), escapes decoded.
QString decodeJsonString(const QByteArray& literal)
{
    // QJsonDocument needs an array or object at the top, so the literal is wrapped in one; the
    // literal comes from JSON already parsed, so this reads it.
    return QJsonDocument::fromJson('[' + literal + ']').array().at(0).toString();
}

// Qt keeps only the last of repeated keys; a row or field given twice is refused instead of
// silently dropping the first. 'json' is already known to be valid.
void refuseRepeatedKeys(const QByteArray& json)
{
    // One entry per open brace or bracket; keys and lastKey are used only on object levels.
    struct Level
    {
        bool object = false;
        bool expectKey = false;
        QString lastKey;
        QSet<QString> keys;
    };
    QList<Level> levels;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            // An object expects a key right after "{"; an array never expects one.
            levels.append(Level{c == '{', c == '{', QString(), {}});
        } else if (c == '}' || c == ']') {
            // The JSON is valid, so every closer has a level to remove.
            levels.removeLast();
        } else if (c == ',' && !levels.isEmpty() && levels.last().object) {
            // After a comma in an object the next string is a key; a string after ":" is a value
            // and is skipped.
            levels.last().expectKey = true;
        } else if (c == '"') {
            const qsizetype start = i;
            // Steps over each escaped character, so an escaped quote does not end the string.
            for (++i; json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            if (levels.isEmpty() || !levels.last().expectKey)
                continue;
            // Deeper values are refused as not being text anyway.
            if (levels.size() > 2)
                continue;
            Level& level = levels.last();
            const QString key = decodeJsonString(json.mid(start, i - start + 1));
            level.expectKey = false;
            if (level.keys.contains(key)) {
                // At the top level the key is a row, named as one only in plain decimal form; "07"
                // is quoted instead.
                if (levels.size() == 1)
                    refuse(
                        QStringLiteral("%1 is given twice")
                            .arg(key == QString::number(key.toInt()) ? rowName(key.toInt()) : quoted(key)));
                // levels.first().lastKey is the row whose object holds the repeated field.
                refuse(QStringLiteral("row %1: %2 is given twice").arg(levels.first().lastKey, quoted(key)));
            }
            level.keys.insert(key);
            level.lastKey = key;
        }
    }
}

int rowNumber(const QString& key)
{
    bool ok = false;
    const int row = key.toInt(&ok);
    // Refuses forms toInt accepts but the file does not, such as "07", which differs from
    // QString::number(7).
    const bool plainDecimal = ok && key == QString::number(row);
    if (!plainDecimal)
        refuse(QStringLiteral("the key %1 is not a row number").arg(quoted(key)));
    if (row < 0 || row >= SiteCount)
        refuse(QStringLiteral("row %1 is outside 0 to %2").arg(row).arg(SiteCount - 1));
    return row;
}

// The two limits a row may set, whole numbers in JSON, and their bounds.
struct LimitKey
{
    const char* name;
    std::optional<int> SiteRowSetting::*field;
    int lowest;
    int highest;
};
const LimitKey kLimitKeys[] = {
    {"maxConnections", &SiteRowSetting::maxConnections, 1, 96},
    {"minIntervalMs", &SiteRowSetting::minIntervalMs, 0, 600000},
};

int limitValue(const QJsonValue& value, int row, const LimitKey& key)
{
    // JSON numbers all arrive as doubles: 2.5 fails the floor test, while 1e3 passes as 1000 for
    // minIntervalMs.
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number != std::floor(number) || number < key.lowest || number > key.highest)
        refuse(rowName(row) + QStringLiteral(": \"%1\" must be a whole number from %2 to %3, without quotes")
                                  .arg(QLatin1String(key.name))
                                  .arg(key.lowest)
                                  .arg(key.highest));
    // The bounds were checked above, so the value fits an int exactly.
    return int(number);
}

QString textValue(const QJsonValue& value, int row, const QString& key)
{
    if (!value.isString())
        refuse(rowName(row) + QStringLiteral(": %1 must be a text in double quotes").arg(quoted(key)));
    return value.toString();
}

// "scheme://host[:port]" with nothing else; one final "/" is dropped.
QString checkedHost(QString host, int row)
{
    // The problem text quotes the host as given, before any slash is dropped.
    const QString problem = rowName(row) + QStringLiteral(": \"host\" %1 ").arg(quoted(host));
    // The scheme picks the transport by its exact lower-case text.
    if (!host.startsWith(QLatin1String("http://")) && !host.startsWith(QLatin1String("https://")))
        refuse(problem + QStringLiteral("is not an http:// or https:// address"));
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QUrl url(host, QUrl::StrictMode);
    // Anything but scheme, host and port is refused, such as a path, query, fragment or user name.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment())
        refuse(problem + QStringLiteral("must be a scheme and a host name, with a port when not the default "
                                        "(like https://www.shop.example)"));
    // Returns the text as written, not a QUrl-normalised form.
    return host;
}

void refuseTemplateTags(const QString& value, int row, const QString& key)
{
    // Every tag of kSiteFieldTags, opening or closing, is refused in every text value, host and
    // caption included.
    for (const char* tag : kSiteFieldTags) {
        for (const QString& mark : {QStringLiteral("<#%1>").arg(QLatin1String(tag)),
                                    QStringLiteral("</#%1>").arg(QLatin1String(tag))}) {
            if (value.contains(mark))
                refuse(rowName(row) + QStringLiteral(": %1 holds %2, which no template value can hold")
                                          .arg(quoted(key), quoted(mark)));
        }
    }
}

QString checkedCaption(const QString& caption, int row)
{
    if (row < kFirstCaptionedRow)
        refuse(rowName(row) + QStringLiteral(": \"caption\" is for rows %1 to %2 only; the rows before are "
                                             "captioned MISTER-AUTO")
                                  .arg(kFirstCaptionedRow)
                                  .arg(SiteCount - 1));
    // A caption of only blanks is refused, but a valid caption is kept untrimmed.
    if (caption.trimmed().isEmpty())
        refuse(rowName(row) + QStringLiteral(": \"caption\" is empty"));
    // Any Other_Control character is refused, not only line breaks.
    for (const QChar c : caption)
        if (c.category() == QChar::Other_Control)
            refuse(rowName(row) +
                   QStringLiteral(": \"caption\" holds a line break or another control character"));
    return caption;
}

SiteRowSetting parseRow(const QJsonValue& value, int row)
{
    if (!value.isObject())
        refuse(rowName(row) +
               QStringLiteral(" must be an object such as {\"host\": \"https://www.shop.example\"}"));
    const QJsonObject object = value.toObject();
    SiteRowSetting setting;
    // Checked before the loop, so a row without host is refused whatever else it holds.
    if (!object.contains(QLatin1String("host")))
        refuse(rowName(row) + QStringLiteral(" has no \"host\""));
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        std::optional<QString> SiteRowSetting::*member = nullptr;
        // known is built only to list the allowed keys in the unknown-key message.
        QStringList known{QStringLiteral("host")};
        for (const auto& [name, field] : kRowKeys) {
            known.append(QLatin1String(name));
            if (key == QLatin1String(name))
                member = field;
        }
        const LimitKey* limit = nullptr;
        for (const LimitKey& l : kLimitKeys) {
            known.append(QLatin1String(l.name));
            if (key == QLatin1String(l.name))
                limit = &l;
        }
        // Limits are numbers, so they skip the text and tag checks below.
        if (limit) {
            setting.*(limit->field) = limitValue(it.value(), row, *limit);
            continue;
        }
        if (!member && key != QLatin1String("host"))
            refuse(rowName(row) + QStringLiteral(": unknown key %1 (known: %2)")
                                      .arg(quoted(key), known.join(QStringLiteral(", "))));
        // host is text too, and goes through the same text and tag checks as the template fields.
        const QString text = textValue(it.value(), row, key);
        refuseTemplateTags(text, row, key);
        // At this point member is null only for "host".
        if (!member)
            setting.host = checkedHost(text, row);
        else if (member == &SiteRowSetting::caption)
            setting.caption = checkedCaption(text, row);
        else
            setting.*member = text;
    }
    // Checked once all keys are read, whatever order the object gives them in.
    if (setting.searchpage && !setting.searchpage->startsWith(QLatin1Char('/')))
        refuse(rowName(row) + QStringLiteral(": \"searchpage\" must begin with \"/\" (it follows the host)"));
    // The sort code is appended to an eBay row's search address.
    const bool ebayRow = row >= kFirstEbayRow && row <= kLastEbayRow;
    // Only rows kFirstEbayRow..kLastEbayRow need this ending; other rows' search paths may end in
    // anything.
    if (ebayRow && setting.searchpage && !setting.searchpage->endsWith(QLatin1String("&_sop=")))
        refuse(rowName(row) +
               QStringLiteral(
                   ": \"searchpage\" of an eBay row must end in \"&_sop=\", which the sort code follows"));
    return setting;
}

// The eBay sort list is keyed on "EBAY." in the captions of rows 32..40 and of no other row.
void refuseMovedEbayCaptions(const SiteSettings& settings)
{
    // Only installed rows are checked; rows the file does not name keep their built-in captions.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const int row = it.key();
        // Built exactly as SupplierCaptionWith will show it, country and warning included, so
        // "EBAY." anywhere in it counts.
        const QString caption = SupplierCaptionWith(row, &it.value());
        const bool ebayRow = row >= kFirstEbayRow && row <= kLastEbayRow;
        if (caption.contains(QLatin1String("EBAY.")) == ebayRow)
            continue;
        if (ebayRow)
            refuse(rowName(row) +
                   QStringLiteral(": the caption %1 lacks \"EBAY.\", which the eBay rows %2 to %3 "
                                  "need for their sort order (give a \"caption\" that holds it)")
                       .arg(quoted(caption))
                       .arg(kFirstEbayRow)
                       .arg(kLastEbayRow));
        refuse(rowName(row) +
               QStringLiteral(": the caption %1 holds \"EBAY.\", which only the eBay rows %2 to %3 "
                              "may hold")
                   .arg(quoted(caption))
                   .arg(kFirstEbayRow)
                   .arg(kLastEbayRow));
    }
}

SiteSettings parse(QByteArray bytes)
{
    // A byte-order mark, as some editors write, is no content.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        refuse(QStringLiteral("it is not valid JSON (%1 at %2)")
                   .arg(error.errorString(), positionOf(bytes, error.offset)));
    if (!document.isObject())
        refuse(QStringLiteral("it must hold one JSON object whose keys are row numbers"));
    // Runs only once the bytes are known to be valid JSON, which the raw scan relies on.
    refuseRepeatedKeys(bytes);

    const QJsonObject object = document.object();
    QList<std::pair<int, QJsonValue>> rows;
    for (auto it = object.begin(); it != object.end(); ++it)
        rows.append({rowNumber(it.key()), it.value()});
    // Keys sort as text; problems are reported in row order.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    SiteSettings settings;
    for (const auto& [row, value] : std::as_const(rows))
        settings.insert(row, parseRow(value, row));
    // Runs only after every row has parsed, on the whole set.
    refuseMovedEbayCaptions(settings);
    return settings;
}

FileError fileError(const QString& path, const QString& problem)
{
    return FileError(QStringLiteral("The sites file %1 cannot be used: %2.")
                         .arg(quoted(QDir::toNativeSeparators(path)), problem));
}

} // namespace

QString SitesFilePath()
{
    return ShippedFile(QLatin1String(kSitesFileName));
}

QString SitesFilePath(const QString& folder)
{
    return PathInFolder(folder, QLatin1String(kSitesFileName));
}

SiteSettings ParseSitesFile(const QByteArray& bytes, const QString& path)
{
    // Problem never leaves this file; callers see only FileError.
    try {
        return parse(bytes);
    } catch (const Problem& problem) {
        throw fileError(path, problem.text);
    }
}

std::optional<SiteSettings> ReadSitesFile(const QString& path)
{
    QFile file(path);
    // A missing file is not an error; nullopt leaves whatever set is installed.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(path, QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    // One byte past the limit is enough to tell an oversize file without reading it all.
    const QByteArray bytes = file.read(kSitesFileMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw fileError(path, QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    if (bytes.size() > kSitesFileMaxBytes)
        throw fileError(path, QStringLiteral("it is larger than %1 bytes").arg(kSitesFileMaxBytes));
    return ParseSitesFile(bytes, path);
}

bool LoadSitesFile(const QString& path)
{
    try {
        // A missing file installs nothing and still returns true.
        if (std::optional<SiteSettings> settings = ReadSitesFile(path))
            SetSiteSettings(std::move(*settings));
        return true;
    } catch (const AppError& error) {
        UserDialogs().show(error.message() +
                               QStringLiteral("\n\nThe built-in supplier sites are used instead."),
                           Dialogs::Icon::Warning);
        return false;
    }
}
