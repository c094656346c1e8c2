/*
 * Opens a spreadsheet package through its relationships and writes copies of it with no macro
 * parts, edited or unedited. The constructor follows the root relationships to the workbook part.
 * It picks the first listed sheet whose relationship is an internal worksheet, and loads the
 * shared strings before that sheet so the reader can check string indices. It keeps the workbook
 * XML, its relationships and their byte spans. saveCopyAs reuses those spans: it decides which
 * parts to drop, splices the content types, workbook relationships and workbook part, and deflates
 * an edited sheet. It then copies every other entry into the new zip still compressed.
 */
#include "platform/SaveBeside.h"
#include "workbook/WorkbookError.h"
#include "workbook/detail/BookData.h"
#include "workbook/detail/Package.h"
#include "workbook/detail/SheetReader.h"
#include "workbook/detail/SheetWriter.h"
#include "workbook/detail/ZipArchive.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>
#include <zip.h>

namespace workbook::detail {

namespace {

// The content type that the workbook part's override is rewritten to when it names a different
// one.
const char kSheetMain[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

bool isVbaContentType(std::string_view type)
{
    // True when the type starts with the VBA project type; a type shorter than that compares its
    // whole text and cannot match.
    return type.substr(0, std::min<size_t>(type.size(), 36)) == "application/vnd.ms-office.vbaProject";
}

// Hands libzip a part that is already deflated, so it is stored without compressing it again.
zip_int64_t deflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    // The state is a DeflatedPart that must stay alive until the archive is closed; opening
    // rewinds its temporary file so every read starts at the first compressed byte.
    auto* part = static_cast<const DeflatedPart*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return std::fseek(part->file.get(), 0, SEEK_SET) == 0 ? 0 : -1;
    case ZIP_SOURCE_READ: {
        // Reads at most length compressed bytes; a zero read at end of file ends the data, and
        // only a zero read with the stream's error flag set reports failure.
        const size_t n = std::fread(data, 1, size_t(length), part->file.get());
        return n == 0 && std::ferror(part->file.get()) ? -1 : zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Declaring size, compressed size, CRC and the deflate method lets libzip store the bytes
        // as they come instead of compressing them.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        st->size = part->size;
        st->comp_size = part->compressedSize;
        st->crc = part->crc;
        st->comp_method = ZIP_CM_DEFLATE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The commands listed here must match the cases handled above; any other command falls to
        // the default and fails.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

class PackageBook final : public BookData
{
public:
    PackageBook(const QString& path, const QString& shownName) : m_zip(path, shownName), m_shown(shownName)
    {
        // Missing root relationships, a missing workbook part or a missing workbook relationships
        // part all read as not a workbook, through readPart.
        const std::vector<Relationship> root =
            ReadRelationships(readPart("_rels/.rels"), QStringLiteral("_rels/.rels"));
        const auto document = std::find_if(root.begin(), root.end(), [](const Relationship& r) {
            return r.typeIs("/officeDocument") && !r.external;
        });
        if (document == root.end())
            notAWorkbook();
        // An empty source part resolves the target against the package root.
        m_workbookPart = ResolvePartName("", document->target);
        // Compared folded, so "Workbook.XML" also passes; any other extension is rejected before
        // the part is read.
        if (!FoldedPartName(m_workbookPart).ends_with(".xml"))
            notAWorkbook();
        m_workbookXml = readPart(m_workbookPart);
        m_workbook = ReadWorkbookPart(m_workbookXml, partLabel(m_workbookPart));
        m_relsPart = RelationshipsPartOf(m_workbookPart);
        m_relsXml = readPart(m_relsPart);
        m_rels = ReadRelationships(m_relsXml, partLabel(m_relsPart));

        // Sheets are tried in workbook order; one whose relationship is missing, external or of
        // another type is skipped, so the first readable worksheet is the one loaded and edited.
        for (const WorkbookSheet& sheet : m_workbook.sheets) {
            const auto rel = std::find_if(m_rels.begin(), m_rels.end(), [&](const Relationship& r) {
                return r.id == sheet.relationshipId;
            });
            if (rel != m_rels.end() && rel->typeIs("/worksheet") && !rel->external) {
                m_sheetPart = ResolvePartName(m_workbookPart, rel->target);
                break;
            }
        }
        if (m_sheetPart.empty())
            throw WorkbookError(QStringLiteral("The workbook %1 has no worksheet.").arg(m_shown));
        // The relationship names a sheet part that the zip lacks: reported as damage, unlike a
        // missing workbook part, which reads as not a workbook.
        m_sheetIndex = m_zip.find(m_sheetPart);
        if (m_sheetIndex < 0)
            damaged();

        // Shared strings are optional: only the first internal sharedStrings relationship whose
        // part exists is read, and without one the pool stays empty, so any shared-string cell
        // fails in ReadSheet.
        for (const Relationship& r : m_rels) {
            const int64_t index = r.typeIs("/sharedStrings") && !r.external
                                      ? m_zip.find(ResolvePartName(m_workbookPart, r.target))
                                      : -1;
            if (index >= 0) {
                ReadSharedStrings(*m_zip.open(index), partLabel(r.target), m_shared);
                break;
            }
        }
        // Must follow the shared strings, since the sheet reader rejects string indices at or
        // above m_shared.size().
        ReadSheet(*m_zip.open(m_sheetIndex), partLabel(m_sheetPart), m_shared.size(), cells, m_layout);
    }

    bool isLocked(int row, int column) const override
    {
        // Cells inside any multi-cell array or data-table range recorded by the sheet reader count
        // as locked; single-cell ranges are never recorded, so such cells stay editable.
        return std::any_of(m_layout.arrayRanges.begin(), m_layout.arrayRanges.end(),
                           [&](const CellRange& r) { return r.contains(row, column); });
    }

    void saveCopyAs(const QString& path) override;

protected:
    // at() throws for an index out of range; the reader has already rejected indices at or above
    // the pool's size.
    std::string_view sharedString(uint32_t index) const override { return m_shared.at(index); }

private:
    [[noreturn]] void notAWorkbook() const
    {
        throw WorkbookError(QStringLiteral("The file %1 is not a workbook.").arg(m_shown));
    }
    [[noreturn]] void damaged() const
    {
        throw WorkbookError(QStringLiteral("The workbook %1 is damaged: a part is missing.").arg(m_shown));
    }
    QString partLabel(std::string_view part) const
    {
        return QStringLiteral("%1 (%2)").arg(m_shown, QString::fromUtf8(part.data(), qsizetype(part.size())));
    }
    // Any part missing here is reported as not a workbook, including the content types read at
    // save.
    std::string readPart(std::string_view part) const
    {
        const int64_t index = m_zip.find(part);
        if (index < 0)
            notAWorkbook();
        return m_zip.read(index);
    }

    ZipArchive m_zip;
    QString m_shown;
    std::string m_workbookPart;
    // The workbook part and its relationships as read at open; saving splices into them.
    std::string m_workbookXml;
    WorkbookPart m_workbook;
    std::string m_relsPart;
    std::string m_relsXml;
    std::vector<Relationship> m_rels;
    std::string m_sheetPart;
    // -1 until the constructor finds the sheet's entry; a negative index is never kept, since the
    // constructor throws.
    int64_t m_sheetIndex = -1;
    StringPool m_shared;
    // Byte offsets, column styles and formula details from ReadSheet, used again by isLocked and
    // WriteEditedSheet.
    SheetLayout m_layout;
};

void PackageBook::saveCopyAs(const QString& path)
{
    // Decides both whether the calculation chain is dropped and whether the sheet and calcPr are
    // rewritten; an unedited copy changes only macro parts and content types.
    const bool edited = cells.edited();
    std::set<std::string> dropParts; // folded
    std::vector<Splice> relsSplices, typesSplices, workbookSplices;

    const std::string typesPart = "[Content_Types].xml";
    const std::string typesXml = readPart(typesPart);
    const std::vector<ContentType> types = ReadContentTypes(typesXml, partLabel(typesPart));

    // Marks a part, its relationships part and each internal target listed there for dropping;
    // this goes one level deep, so parts that those targets refer to are kept.
    const auto dropWithRelationships = [&](const std::string& part) {
        dropParts.insert(FoldedPartName(part));
        const std::string relsOfPart = RelationshipsPartOf(part);
        const int64_t index = m_zip.find(relsOfPart);
        // A part without a relationships part is dropped alone.
        if (index < 0)
            return;
        dropParts.insert(FoldedPartName(relsOfPart));
        for (const Relationship& r : ReadRelationships(m_zip.read(index), partLabel(relsOfPart)))
            if (!r.external)
                dropParts.insert(FoldedPartName(ResolvePartName(part, r.target)));
    };
    for (const Relationship& r : m_rels) {
        // A stale calculation chain makes spreadsheets report damage; they rebuild it on load.
        const bool calcChain = edited && r.typeIs("/calcChain");
        if ((calcChain || r.typeIs("/vbaProject")) && !r.external) {
            dropWithRelationships(ResolvePartName(m_workbookPart, r.target));
            // The relationship element is spliced to nothing, so the workbook relationships no
            // longer name the dropped part.
            relsSplices.push_back({r.span, {}});
        }
    }

    // The copy is an .xlsx: the main part's type says so, and no macro part is declared.
    std::set<std::string> remainingExtensionsWithoutOverride;
    // Override keys are part names with a leading "/", folded here to compare with the zip's
    // folded names.
    std::set<std::string> overridden;
    for (const ContentType& t : types)
        if (!t.isDefault)
            overridden.insert(FoldedPartName(t.key));
    // Collects the extensions of kept entries that have no override and so take their type from a
    // Default; a name without a dot adds nothing. After dropping "xl/vbaProject.bin", "bin" stays
    // in the set only if another kept .bin entry has no override.
    for (int64_t i = 0; i < m_zip.count(); ++i) {
        const std::string& name = m_zip.foldedName(i);
        const size_t dot = name.rfind('.');
        if (!dropParts.count(name) && !overridden.count('/' + name) && dot != std::string::npos)
            remainingExtensionsWithoutOverride.insert(name.substr(dot + 1));
    }
    for (const ContentType& t : types) {
        if (t.isDefault) {
            // A VBA Default is removed only when no kept entry relies on its extension.
            if (isVbaContentType(t.contentType) &&
                !remainingExtensionsWithoutOverride.count(FoldedPartName(t.key)))
                typesSplices.push_back({t.span, {}});
        } else if (dropParts.count(FoldedPartName(t.key.substr(t.key.starts_with('/') ? 1 : 0)))) {
            typesSplices.push_back({t.span, {}});
        } else if (FoldedPartName(t.key) == '/' + FoldedPartName(m_workbookPart) &&
                   t.contentType != kSheetMain) {
            // The workbook part's override keeps its element and attributes; only its content type
            // text inside the original bytes is replaced by kSheetMain.
            std::string tag(typesXml.substr(t.span.start, t.span.end - t.span.start));
            const size_t at = tag.find(t.contentType);
            // If the type text is not found verbatim in the tag, the tag is spliced back
            // unchanged.
            if (at != std::string::npos)
                tag.replace(at, t.contentType.size(), kSheetMain);
            typesSplices.push_back({t.span, tag});
        }
    }

    DeflatedPart sheet;
    if (edited) {
        // Formulas elsewhere may depend on the written cells: ask for a full recalculation on load.
        if (m_workbook.hasCalcPr) {
            std::string tag = m_workbook.calcPrTag;
            const size_t at = tag.find("fullCalcOnLoad=");
            if (at != std::string::npos) {
                // tag[at + 15] is the quote right after "fullCalcOnLoad=", and the next matching
                // quote ends the value, so fullCalcOnLoad='0' becomes fullCalcOnLoad="1".
                const size_t valueEnd = tag.find(tag[at + 15], at + 16);
                tag.replace(at, valueEnd - at + 1, "fullCalcOnLoad=\"1\"");
            } else {
                // Without the attribute it goes before "/>" or ">", so <calcPr calcId="1"/>
                // becomes <calcPr calcId="1" fullCalcOnLoad="1"/>.
                const size_t close = tag.size() - (tag.ends_with("/>") ? 2 : 1);
                tag.insert(close, " fullCalcOnLoad=\"1\"");
            }
            workbookSplices.push_back({m_workbook.calcPr, tag});
        } else {
            // An empty span at calcPrInsertAt inserts a new element there, carrying the workbook's
            // prefix like its sibling elements.
            workbookSplices.push_back({{m_workbook.calcPrInsertAt, m_workbook.calcPrInsertAt},
                                       '<' + m_workbook.prefix + "calcPr fullCalcOnLoad=\"1\"/>"});
        }
        // sheet must outlive zip_close, which reads it through deflatedSource.
        sheet = WriteEditedSheet(*m_zip.open(m_sheetIndex), partLabel(m_sheetPart), cells, m_layout);
    }

    // These strings are the buffers libzip reads at zip_close; zip_source_buffer with a zero free
    // flag does not free them, so the map must live until then.
    std::map<std::string, std::string> replaced; // folded part name -> new bytes
    if (!typesSplices.empty())
        replaced[FoldedPartName(typesPart)] = ApplySplices(typesXml, typesSplices);
    if (!relsSplices.empty())
        replaced[FoldedPartName(m_relsPart)] = ApplySplices(m_relsXml, relsSplices);
    if (!workbookSplices.empty())
        replaced[FoldedPartName(m_workbookPart)] = ApplySplices(m_workbookXml, workbookSplices);

    // Into a file of ours beside the target, so the copy gets the same mode as every other output.
    SaveBeside save(path);
    zip_t* out = nullptr;
    // Discards a half-written archive before throwing; out is cleared once zip_close has freed it,
    // so it is not discarded twice.
    const auto fail = [&](const QString& reason) {
        if (out)
            zip_discard(out);
        throw WorkbookError(
            QStringLiteral("The copy %1 could not be saved (%2).").arg(QFileInfo(path).fileName(), reason));
    };
    QString saveError;
    if (!save.open(&saveError))
        fail(saveError);
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive, whatever the file beside the target already
    // holds.
    out = zip_open(QFile::encodeName(save.path()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!out) {
        zip_error_t ze;
        // zip_open gives only an error code, which is turned into text through a temporary
        // zip_error_t.
        zip_error_init_with_code(&ze, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        fail(reason);
    }
    const std::string sheetKey = FoldedPartName(m_sheetPart);
    // Entries are added in the source's order under their original names; drops and replacements
    // are matched by folded name.
    for (int64_t i = 0; i < m_zip.count(); ++i) {
        const std::string& name = m_zip.name(i);
        const std::string& key = m_zip.foldedName(i);
        if (dropParts.count(key))
            continue;
        zip_source_t* source = nullptr;
        // Only an edited copy has a deflated sheet; an unedited sheet is copied raw like the other
        // entries.
        if (edited && key == sheetKey) {
            source = zip_source_function(out, deflatedSource, &sheet);
        } else if (const auto it = replaced.find(key); it != replaced.end()) {
            source = zip_source_buffer(out, it->second.data(), it->second.size(), 0);
        } else {
            // ZIP_FL_COMPRESSED takes the entry's stored bytes without inflating and recompressing
            // them.
            source = zip_source_zip(out, m_zip.handle(), zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
        }
        if (!source)
            fail(QString::fromUtf8(zip_strerror(out)));
        const zip_int64_t added = zip_file_add(out, name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (added < 0) {
            // zip_file_add leaves the source to the caller when it fails, so it is freed here.
            zip_source_free(source);
            fail(QString::fromUtf8(zip_strerror(out)));
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Keeps each entry's external attributes and modification time when the source has them.
        if (zip_file_get_external_attributes(m_zip.handle(), zip_uint64_t(i), 0, &system, &attributes) == 0)
            zip_file_set_external_attributes(out, zip_uint64_t(added), 0, system, attributes);
        zip_stat_t st;
        if (zip_stat_index(m_zip.handle(), zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
            zip_file_set_mtime(out, zip_uint64_t(added), st.mtime, 0);
    }
    // zip_close writes the whole archive, pulling every source; on success it frees out, hence the
    // reset before commit can fail.
    if (zip_close(out) != 0)
        fail(QString::fromUtf8(zip_strerror(out)));
    out = nullptr;
    // Only a fully written and closed archive is committed to path.
    if (!save.commit(&saveError))
        fail(saveError);
}

} // namespace

std::unique_ptr<BookData> OpenPackageBook(const QString& path, const QString& shownName)
{
    return std::make_unique<PackageBook>(path, shownName);
}

} // namespace workbook::detail
