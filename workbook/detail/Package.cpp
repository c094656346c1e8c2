/*
 * Reads parts of an OOXML package with XmlReader: relationships, content types and the workbook
 * part. Along with the values it records the byte spans of elements, so edits can later be spliced
 * into the original bytes by ApplySplices rather than by rewriting the XML. ResolvePartName turns
 * a relationship target into a package path, and RelationshipsPartOf gives the .rels part
 * belonging to a part.
 */
#include "workbook/detail/Package.h"

#include "workbook/detail/XmlReader.h"

#include <algorithm>

namespace workbook::detail {

bool Relationship::typeIs(std::string_view suffix) const
{
    // Compares only the end of the Type URI, so a suffix such as "/worksheet" matches whatever
    // namespace comes before it.
    return type.size() >= suffix.size() &&
           std::string_view(type).substr(type.size() - suffix.size()) == suffix;
}

namespace {

// The children of the root that 'take' fills in, each with the span of its whole element.
template <typename T, typename Take>
std::vector<T> readChildren(std::string_view xml, const QString& partName, Take take)
{
    std::vector<T> out;
    XmlReader reader(xml, partName);
    // 'taken' records whether the latest child was kept, so the end tag of a refused child never
    // extends out.back().
    bool taken = false;
    for (auto token = reader.next(); token != XmlReader::Token::Done; token = reader.next()) {
        if (token == XmlReader::Token::Start && reader.depth() == 2) {
            T item;
            taken = take(reader, item);
            if (taken) {
                // The span starts as the start tag. The matching end tag at the same depth widens
                // it to the whole element.
                item.span = {reader.tokenStart(), reader.tokenEnd()};
                out.push_back(std::move(item));
            }
        } else if (token == XmlReader::Token::End && reader.depth() == 2 && taken) {
            out.back().span.end = reader.tokenEnd();
        }
    }
    return out;
}

} // namespace

std::vector<Relationship> ReadRelationships(std::string_view xml, const QString& partName)
{
    std::string mode;
    return readChildren<Relationship>(xml, partName, [&](const XmlReader& reader, Relationship& r) {
        if (reader.localName() != "Relationship")
            return false;
        reader.attribute("Id", r.id);
        reader.attribute("Type", r.type);
        reader.attribute("Target", r.target);
        // 'mode' is shared by all calls. The && makes sure it is compared only when this element
        // actually has TargetMode, so a value from an earlier element is never used.
        r.external = reader.attribute("TargetMode", mode) && mode == "External";
        return true;
    });
}

std::vector<ContentType> ReadContentTypes(std::string_view xml, const QString& partName)
{
    return readChildren<ContentType>(xml, partName, [](const XmlReader& reader, ContentType& t) {
        // Default entries are keyed by Extension and Override entries by PartName; any other
        // element is skipped.
        t.isDefault = reader.localName() == "Default";
        if (!t.isDefault && reader.localName() != "Override")
            return false;
        reader.attribute(t.isDefault ? "Extension" : "PartName", t.key);
        reader.attribute("ContentType", t.contentType);
        return true;
    });
}

WorkbookPart ReadWorkbookPart(std::string_view xml, const QString& partName)
{
    // Children of the workbook that come after calcPr, in the schema's order.
    static const char* const kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                               "smartTagPr",     "smartTagTypes",       "webPublishing",
                                               "fileRecoveryPr", "webPublishObjects",   "extLst"};
    WorkbookPart part;
    XmlReader reader(xml, partName);
    bool inSheets = false;
    bool insertFound = false;
    // calcPrInsertAt becomes the start of the first child that the schema places after calcPr, so
    // a calcPr inserted there keeps the schema's order. Without such a child it is the start of
    // the closing workbook tag.
    for (auto token = reader.next(); token != XmlReader::Token::Done; token = reader.next()) {
        const std::string_view name = reader.localName();
        if (token == XmlReader::Token::Start) {
            if (reader.depth() == 1) {
                if (name != "workbook")
                    reader.fail(QStringLiteral("not a workbook part"));
                // Stored with its colon (for example "x:"), and empty for the default namespace.
                part.prefix = std::string(reader.prefix());
                if (!part.prefix.empty())
                    part.prefix += ':';
            } else if (reader.depth() == 2) {
                // Reset at every child of the root, so only sheet elements directly inside sheets
                // are collected.
                inSheets = name == "sheets";
                if (name == "calcPr") {
                    part.hasCalcPr = true;
                    part.calcPr = {reader.tokenStart(), reader.tokenEnd()};
                    part.calcPrTag = std::string(reader.tokenBytes());
                }
                if (!insertFound && std::any_of(std::begin(kAfterCalcPr), std::end(kAfterCalcPr),
                                                [&](const char* n) { return name == n; })) {
                    part.calcPrInsertAt = reader.tokenStart();
                    insertFound = true;
                }
            } else if (reader.depth() == 3 && inSheets && name == "sheet") {
                WorkbookSheet sheet;
                reader.attribute("name", sheet.name);
                reader.attribute("id", sheet.relationshipId);
                part.sheets.push_back(std::move(sheet));
            }
        } else if (token == XmlReader::Token::End && reader.depth() == 1 && !insertFound) {
            part.calcPrInsertAt = reader.tokenStart();
        }
    }
    return part;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string ResolvePartName(std::string_view sourcePart, std::string_view target)
{
    // Percent escapes are decoded and backslashes become slashes. Then a relative target is joined
    // to the source part's folder, and "." and ".." are folded. Example: "xl/workbook.xml" with
    // target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and the target
    // "/xl/styles.xml" gives "xl/styles.xml".
    std::string decoded;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && hexValue(target[i + 1]) >= 0 &&
            hexValue(target[i + 2]) >= 0) {
            decoded += char(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i] == '\\' ? '/' : target[i];
        }
    }
    std::string base;
    if (decoded.empty() || decoded[0] != '/') {
        const size_t slash = sourcePart.rfind('/');
        base = slash == std::string_view::npos ? std::string() : std::string(sourcePart.substr(0, slash + 1));
    }
    std::vector<std::string> segments;
    const std::string whole = base + decoded;
    size_t start = 0;
    // The <= lets the segment after the last slash be handled. Empty segments from a leading slash
    // or from "//" are dropped, and a ".." at the top is ignored.
    while (start <= whole.size()) {
        size_t slash = whole.find('/', start);
        if (slash == std::string::npos)
            slash = whole.size();
        const std::string segment = whole.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

std::string RelationshipsPartOf(std::string_view part)
{
    const size_t slash = part.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "a.xml" gives
    // "_rels/a.xml.rels".
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

std::string ApplySplices(std::string_view bytes, std::vector<Splice> splices)
{
    // Spans are byte offsets with an exclusive end, and an empty span is an insertion. After
    // sorting, a splice that starts before the end of the one applied last is skipped. Example:
    // "abcdef" with {1, 3, "X"} gives "aXdef".
    std::sort(splices.begin(), splices.end(),
              [](const Splice& a, const Splice& b) { return a.span.start < b.span.start; });
    std::string out;
    out.reserve(bytes.size() + 64);
    uint64_t at = 0;
    for (const Splice& s : splices) {
        if (s.span.start < at)
            continue;
        out.append(bytes.substr(at, s.span.start - at));
        out += s.text;
        at = s.span.end;
    }
    // The min guards against a span end past the end of the bytes.
    out.append(bytes.substr(std::min<uint64_t>(at, bytes.size())));
    return out;
}

} // namespace workbook::detail
