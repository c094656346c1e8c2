#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::detail {

// One element of a part with its bytes [start, end), so it can be dropped or replaced.
struct ElementSpan
{
    uint64_t start = 0;
    uint64_t end = 0;
};

struct Relationship
{
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
    ElementSpan span;
    bool typeIs(std::string_view suffix) const; // compares the end of the type ("/worksheet")
};

struct ContentType
{
    bool isDefault = false;
    std::string key; // the extension of a Default, the part name of an Override
    std::string contentType;
    ElementSpan span;
};

struct WorkbookSheet
{
    std::string name;
    std::string relationshipId;
};

struct WorkbookPart
{
    std::vector<WorkbookSheet> sheets;
    std::string prefix; // "x:" when the elements carry a prefix
    bool hasCalcPr = false;
    ElementSpan calcPr;          // the calcPr start tag (or the whole empty element)
    std::string calcPrTag;       // its bytes
    uint64_t calcPrInsertAt = 0; // where a calcPr would go when there is none
};

std::vector<Relationship> ReadRelationships(std::string_view xml, const QString& partName);
std::vector<ContentType> ReadContentTypes(std::string_view xml, const QString& partName);
WorkbookPart ReadWorkbookPart(std::string_view xml, const QString& partName);

// The part a relationship target names, relative to the part that holds the relationship
// ("xl/workbook.xml" + "worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml"); percent escapes
// undone, "." and ".." resolved, a leading "/" meaning the package root.
std::string ResolvePartName(std::string_view sourcePart, std::string_view target);
// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string RelationshipsPartOf(std::string_view part);

// The bytes with each span replaced by its text (spans sorted, not overlapping).
struct Splice
{
    ElementSpan span;
    std::string text;
};
std::string ApplySplices(std::string_view bytes, std::vector<Splice> splices);

} // namespace workbook::detail
