/*
 * Writes an edited worksheet part by streaming its original bytes through an Original reader into
 * a PartDeflater and splicing in only what changed. SheetSplicer walks the rows held in the
 * CellStore in part order. A row with no reason to change is not written on its own; the next copy
 * carries its bytes along. A row that must change is read out whole, then either patched in place
 * or parsed and rebuilt. New rows go before the first stored row with a larger number, or before
 * </sheetData>. Original only moves forward, so each offset passed to copyTo or readTo must not be
 * below the last one; that is why the dimension is handled first and the rows follow in order.
 */
#include "workbook/detail/SheetWriter.h"

#include "workbook/WorkbookError.h"
#include "workbook/detail/CellText.h"
#include "workbook/detail/Formula.h"
#include "workbook/detail/XmlReader.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace workbook::detail {

namespace {

// Reads the original part forward, handing out byte ranges by offset.
class Original
{
public:
    // The reader starts at offset 0 of the part with an empty buffer.
    explicit Original(ByteSource& source) : m_source(source) {}
    // Copies everything from the current offset up to 'offset' into 'out'. An offset at or behind
    // the current position writes nothing, so skipped rows are carried along by the next copy.
    void copyTo(uint64_t offset, PartDeflater& out)
    {
        while (m_offset < offset)
            out.write(take(offset - m_offset));
    }
    // True only when the buffer is drained and one more read of the source yields no bytes. It is
    // used after the last copy to confirm the part is no longer than recorded.
    bool atEnd()
    {
        if (m_at < m_end)
            return false;
        m_at = 0;
        m_end = m_source.read(m_buffer, sizeof m_buffer);
        return m_end == 0;
    }
    // Works like copyTo but collects the bytes in 'into', which is cleared first, so they can be
    // parsed or dropped. The position moves past them either way.
    void readTo(uint64_t offset, std::string& into)
    {
        into.clear();
        while (m_offset < offset)
            into.append(take(offset - m_offset));
    }

private:
    // Returns up to 'wanted' bytes from the buffer, refilling it when it is empty. The view stays
    // valid only until the next refill. A source that ends before a recorded offset means the part
    // no longer matches what was read when it was opened.
    std::string_view take(uint64_t wanted)
    {
        if (m_at == m_end) {
            m_at = 0;
            m_end = m_source.read(m_buffer, sizeof m_buffer);
            if (m_end == 0)
                throw WorkbookError(QStringLiteral("The workbook changed while it was open."));
        }
        // For example, wanted 100000 with 65536 bytes buffered at m_at 0 returns all 65536; the
        // caller's loop then asks again for the rest.
        const size_t n = size_t(std::min<uint64_t>(wanted, m_end - m_at));
        const std::string_view piece(m_buffer + m_at, n);
        m_at += n;
        m_offset += n;
        return piece;
    }
    ByteSource& m_source;
    char m_buffer[64 * 1024];
    size_t m_at = 0;
    size_t m_end = 0;
    uint64_t m_offset = 0;
};

using RowEdits = std::vector<std::pair<int, CellValue>>;

// Holds the state of one write of one sheet: the shared formula groups whose master cell was
// edited, and per-row scratch vectors reused across rows.
class SheetSplicer
{
public:
    SheetSplicer(const QString& partName, const CellStore& cells, const SheetLayout& layout)
        : m_partName(partName), m_cells(cells), m_layout(layout), m_p(layout.prefix)
    {
        // An overwritten master no longer supplies the formula of the other cells in its group.
        // Each such si is therefore marked broken, and the rows of its range are kept so every one
        // of them gets rewritten. at() needs a sharedFormulas entry for each si in sharedMasters.
        for (const auto& [key, si] : layout.sharedMasters)
            if (cells.isEdited(CellStore::keyRow(key), CellStore::keyColumn(key))) {
                m_broken.insert(si);
                const CellRange& range = layout.sharedFormulas.at(si).range;
                m_brokenRows.emplace_back(range.first.row, range.last.row);
            }
    }

    DeflatedPart run(ByteSource& source)
    {
        Original original(source);
        PartDeflater out;
        std::string row, xml;
        writeDimension(original, out);

        // Rows not in the part, in order.
        std::vector<int> newRows;
        // Checking only the last pushed row removes duplicates, which relies on addedCells being
        // ordered by row first (collectEdits relies on the same order). A rowIndex below zero
        // means the part has no such row.
        for (const auto& [key, value] : m_cells.addedCells()) {
            const int r = CellStore::keyRow(key);
            if ((newRows.empty() || newRows.back() != r) && m_cells.rowIndex(r) < 0)
                newRows.push_back(r);
        }
        size_t nextNew = 0;
        bool inserted = false;
        // A self-closing <sheetData/> has no close tag to insert before. The whole element is
        // therefore dropped and replaced by an open and close pair holding all new rows. nextNew
        // moves to the end so no later step writes those rows again.
        if (m_layout.sheetDataSelfClosing && !newRows.empty()) {
            original.copyTo(m_layout.sheetDataStart, out);
            std::string skipped;
            original.readTo(m_layout.sheetDataEnd, skipped);
            out.write("<" + m_p + "sheetData>");
            for (int r : newRows)
                writeNewRow(r, out);
            out.write("</" + m_p + "sheetData>");
            nextNew = newRows.size();
        }
        for (size_t i = 0; i < m_cells.rowCount(); ++i) {
            const CellStore::Row& r = m_cells.row(i);
            // New rows numbered below this row go right before its start tag. With stored rows 2
            // and 5 and new rows 3 and 7, row 3 is written before row 5's bytes, and row 7 is
            // written before </sheetData>.
            while (nextNew < newRows.size() && newRows[nextNew] < int(r.number)) {
                original.copyTo(r.xmlStart, out);
                writeNewRow(newRows[nextNew++], out);
                inserted = true;
            }
            // A row without r takes the number after the previous row, so once a row has been
            // inserted such rows are rewritten to get an explicit r. Rows inside a broken
            // shared-formula group are rewritten even without edits, so their dependents can get
            // their own formulas.
            const bool rewrite = r.edited || inBrokenGroup(int(r.number)) || (inserted && !r.hasReference);
            if (!rewrite)
                continue;
            original.copyTo(r.xmlStart, out);
            original.readTo(r.xmlStart + r.xmlLength, row);
            xml.clear();
            // The cheaper in-place replacement is tried only for a row that has an r attribute and
            // no broken dependents. When it returns false, the row is fully rewritten from the
            // same bytes.
            if (!(r.hasReference && !inBrokenGroup(int(r.number)) && replaceCellsInPlace(row, i, xml)))
                rewriteRow(row, i, xml);
            out.write(xml);
        }
        // New rows past the last stored row go right before </sheetData>.
        if (nextNew < newRows.size()) {
            original.copyTo(m_layout.sheetDataCloseStart, out);
            while (nextNew < newRows.size())
                writeNewRow(newRows[nextNew++], out);
        }
        // After the rest of the part is copied, the source must be at its end; otherwise the part
        // grew since it was read.
        original.copyTo(m_layout.partBytes, out);
        if (!original.atEnd())
            throw WorkbookError(QStringLiteral("The workbook changed while it was open."));
        return out.finish();
    }

private:
    // Does a linear scan over the row spans of the broken groups. Spans may overlap and include
    // both ends.
    bool inBrokenGroup(int row) const
    {
        return std::any_of(m_brokenRows.begin(), m_brokenRows.end(),
                           [row](const auto& span) { return row >= span.first && row <= span.second; });
    }

    // The row's edits by column, in m_edits.
    void collectEdits(int rowNumber, long rowIndex)
    {
        // Edited stored cells come from the row's slice of the store, and added cells come from
        // addedCells. A rowIndex of -1 takes only added cells. Sorting by column lets callers walk
        // the edits alongside the row's cells.
        RowEdits& edits = m_edits;
        edits.clear();
        if (rowIndex >= 0)
            for (size_t i = m_cells.rowBegin(size_t(rowIndex)); i < m_cells.rowEnd(size_t(rowIndex)); ++i)
                if (m_cells.cell(i).edited)
                    edits.emplace_back(int(m_cells.cell(i).column), m_cells.cell(i).value());
        const auto& added = m_cells.addedCells();
        // lower_bound at column 0 finds the row's first added cell.
        for (auto it = added.lower_bound(CellStore::key(rowNumber, 0));
             it != added.end() && CellStore::keyRow(it->first) == rowNumber; ++it)
            edits.emplace_back(CellStore::keyColumn(it->first), it->second);
        std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    void writeDimension(Original& original, PartDeflater& out)
    {
        // The dimension is only rewritten when the part has one and something was edited. Only
        // added cells widen it, and a missing or invalid ref starts from A1. For example, A1:C10
        // plus an added cell at E12 becomes A1:E12.
        if (!m_layout.hasDimension || !m_cells.edited())
            return;
        CellRange range = m_layout.dimensionValid ? m_layout.dimension : CellRange{{1, 1}, {1, 1}};
        const CellRange before = range;
        const auto widen = [&range](int row, int column) {
            range.first.row = std::min(range.first.row, row);
            range.first.column = std::min(range.first.column, column);
            range.last.row = std::max(range.last.row, row);
            range.last.column = std::max(range.last.column, column);
        };
        for (const auto& [key, value] : m_cells.addedCells())
            widen(CellStore::keyRow(key), CellStore::keyColumn(key));
        // When the range is unchanged, the original element is not touched and is copied with the
        // rest of the part.
        if (range.first.row == before.first.row && range.first.column == before.first.column &&
            range.last.row == before.last.row && range.last.column == before.last.column)
            return;
        original.copyTo(m_layout.dimensionStart, out);
        std::string skipped;
        original.readTo(m_layout.dimensionEnd, skipped);
        // A one-cell range is written as a single reference, "A1" rather than "A1:A1".
        std::string ref = CellReference(range.first.row, range.first.column);
        if (range.last.row != range.first.row || range.last.column != range.first.column)
            ref += ':' + CellReference(range.last.row, range.last.column);
        out.write("<" + m_p + "dimension ref=\"" + ref + "\"/>");
    }

    std::string columnStyle(int column) const
    {
        // The first <col> span that covers the column wins. The result is empty when none does,
        // which appendCell writes as no style.
        for (const auto& c : m_layout.columnStyles)
            if (column >= c.first && column <= c.last)
                return c.style;
        return {};
    }

    void appendCell(std::string& out, int row, int column, std::string_view style, CellValue value) const
    {
        out += '<' + m_p + "c r=\"" + CellReference(row, column) + '"';
        // Style "0" is the default index and is left out.
        if (!style.empty() && style != "0")
            out += " s=\"" + std::string(style) + '"';
        // Numbers go in <v>, and an Integer keeps its value in value.index. Every other kind is
        // written as an inline string, whose text is looked up by index in the cell store.
        if (value.kind == CellKind::Number || value.kind == CellKind::Integer) {
            out += "><" + m_p + "v>";
            out += value.kind == CellKind::Integer ? std::to_string(value.index)
                                                   : NumberXml(m_cells.number(value));
            out += "</" + m_p + "v></" + m_p + "c>";
            return;
        }
        const std::string_view text = m_cells.text(value.index);
        const std::string escaped = EscapeCellText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        // Text with a leading or trailing space, a newline or a tab gets xml:space="preserve" so
        // readers keep that whitespace.
        const bool keepSpaces = !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                                  text.find_first_of("\n\t") != std::string_view::npos);
        out += " t=\"inlineStr\"><" + m_p + "is><" + m_p + (keepSpaces ? "t xml:space=\"preserve\">" : "t>") +
               escaped + "</" + m_p + "t></" + m_p + "is></" + m_p + "c>";
    }

    void writeNewRow(int rowNumber, PartDeflater& out)
    {
        // A new row gets only r (no spans), and each of its cells takes its column's style.
        std::string xml = '<' + m_p + "row r=\"" + std::to_string(rowNumber) + "\">";
        collectEdits(rowNumber, -1);
        for (const auto& [column, value] : m_edits)
            appendCell(xml, rowNumber, column, columnStyle(column), value);
        xml += "</" + m_p + "row>";
        out.write(xml);
    }

    // The common case without parsing the row again: every edit replaces a cell that is written
    // with its reference first (<c r="E2" ...>). The row was checked as XML when it was read, and
    // nothing inside a cell is named c, so its end is the first </c> after it. False when the row
    // needs the full rewrite.
    bool replaceCellsInPlace(std::string_view bytes, size_t rowIndex, std::string& out)
    {
        // Comments, CDATA and processing instructions may hold anything, "<c r=" included.
        if (bytes.find("<!") != std::string_view::npos || bytes.find("<?") != std::string_view::npos)
            return false;
        const int rowNumber = int(m_cells.row(rowIndex).number);
        collectEdits(rowNumber, long(rowIndex));
        // On failure, out is cut back to outStart so the caller's rewriteRow starts from the same
        // output.
        const size_t outStart = out.size();
        size_t at = 0;
        // Each search starts after the previous replaced cell, so this works only when edited
        // cells appear in column order. If an edited cell is missing, lacks a reference, or sits
        // out of order, the whole row falls back to a rewrite.
        for (const auto& [column, value] : m_edits) {
            const std::string open = '<' + m_p + "c r=\"" + CellReference(rowNumber, column) + '"';
            const size_t start = bytes.find(open, at);
            if (start == std::string_view::npos) {
                out.resize(outStart);
                return false;
            }
            // A reader over the rest of the row parses just this start tag, to learn where it
            // ends, whether it is self-closing, and its s attribute.
            XmlReader tag(bytes.substr(start), m_partName);
            tag.next();
            size_t end = start + size_t(tag.tokenEnd());
            if (!tag.selfClosing()) {
                const std::string close = "</" + m_p + "c>";
                end = bytes.find(close, end);
                if (end == std::string_view::npos) {
                    out.resize(outStart);
                    return false;
                }
                end += close.size();
            }
            out.append(bytes.substr(at, start - at));
            // The replaced cell keeps its own style.
            appendCell(out, rowNumber, column, tag.rawAttribute("s").value_or(std::string_view()), value);
            at = end;
        }
        out.append(bytes.substr(at));
        return true;
    }

    // Describes one direct child of a row: its byte range, and for a cell its column, reference
    // and style. For a dependent of a broken shared formula it also holds the range of its <f> and
    // its ca attribute. Offsets are relative to the row's bytes, since the reader parses from the
    // row start.
    struct CellSpan
    {
        int column = 0;
        bool isCell = false;
        bool hasReference = false;
        uint64_t start = 0, end = 0;
        std::string_view style;
        bool brokenDependent = false;
        uint32_t group = 0;
        uint64_t formulaStart = 0, formulaEnd = 0;
        std::string_view formulaCa;
    };

    // Parses the row once to list its children and matches edits to cells by column. It then
    // writes the corrected start tag, followed by each child replaced, patched or copied, with new
    // cells placed by column.
    void rewriteRow(std::string_view bytes, size_t rowIndex, std::string& out)
    {
        const int rowNumber = int(m_cells.row(rowIndex).number);
        XmlReader xml(bytes, m_partName);
        if (xml.next() != XmlReader::Token::Start || xml.localName() != "row")
            throw WorkbookError(QStringLiteral("The workbook changed while it was open."));
        std::string startTag(xml.tokenBytes());
        const bool selfClosing = xml.selfClosing();
        const bool hasReference = xml.rawAttribute("r").has_value();
        const auto customFormat = xml.rawAttribute("customFormat");
        // Only a row with customFormat set lends its s to new cells; otherwise a new cell takes
        // its column's style.
        const std::string_view rowStyle = customFormat && (*customFormat == "1" || *customFormat == "true")
                                              ? xml.rawAttribute("s").value_or(std::string_view())
                                              : std::string_view();
        const size_t nameLength = xml.name().size();
        const std::string_view spans = xml.rawAttribute("spans").value_or(std::string_view());
        const uint64_t contentStart = xml.tokenEnd();

        std::vector<CellSpan>& children = m_children;
        children.clear();
        // A cell without r takes the column after the previous cell, so <c r="C1"/><c/> gives
        // columns 3 and 4.
        int column = 0;
        for (auto t = xml.next(); t != XmlReader::Token::Done; t = xml.next()) {
            if (t == XmlReader::Token::Start && xml.depth() == 2) {
                CellSpan span;
                span.start = xml.tokenStart();
                span.isCell = xml.localName() == "c";
                if (span.isCell) {
                    const auto r = xml.rawAttribute("r");
                    CellPosition position{rowNumber, column + 1};
                    if (r)
                        ParseCellReference(*r, position);
                    span.column = column = position.column;
                    span.hasReference = r.has_value();
                    span.style = xml.rawAttribute("s").value_or(std::string_view());
                }
                children.push_back(span);
            } else if (t == XmlReader::Token::Start && xml.depth() == 3 && xml.localName() == "f") {
                // A shared <f> without ref is a dependent. When its si is broken, its <f> is later
                // replaced by the master's formula shifted to this cell.
                const auto type = xml.rawAttribute("t");
                const auto si = xml.rawAttribute("si");
                uint32_t index = 0;
                if (type && *type == "shared" && si && !xml.rawAttribute("ref") &&
                    std::from_chars(si->data(), si->data() + si->size(), index).ec == std::errc() &&
                    m_broken.count(index)) {
                    children.back().brokenDependent = true;
                    children.back().group = index;
                    children.back().formulaStart = xml.tokenStart();
                    children.back().formulaCa = xml.rawAttribute("ca").value_or(std::string_view());
                }
            } else if (t == XmlReader::Token::End && xml.depth() == 3 && xml.localName() == "f" &&
                       children.back().brokenDependent) {
                children.back().formulaEnd = xml.tokenEnd();
            } else if (t == XmlReader::Token::End && xml.depth() == 2) {
                children.back().end = xml.tokenEnd();
            }
        }

        collectEdits(rowNumber, long(rowIndex));
        const RowEdits& edits = m_edits;
        std::vector<bool>& matched = m_matched;
        matched.assign(edits.size(), false);
        bool addsCells = false;
        {
            // Walks edits and cells together by column. An edit below the current cell's column,
            // or one left after the last cell, becomes a new cell; an edit at an equal column
            // replaces the cell. With cells at columns 2 and 5 and edits at 2, 3 and 7, column 2
            // is matched while 3 and 7 add cells.
            size_t e = 0;
            for (const CellSpan& c : children) {
                if (!c.isCell)
                    continue;
                while (e < edits.size() && edits[e].first < c.column)
                    addsCells = true, ++e;
                if (e < edits.size() && edits[e].first == c.column)
                    matched[e++] = true;
            }
            addsCells = addsCells || e < edits.size();
        }

        // A row without r gets one, inserted right after "<" and the element name.
        if (!hasReference)
            startTag.insert(1 + nameLength, " r=\"" + std::to_string(rowNumber) + '"');
        // spans lists the columns the row covers, and new cells may fall outside it, so the
        // attribute is removed together with its leading space. The erase runs from that space
        // through the closing quote, whichever quote character was used.
        if (addsCells && !spans.empty()) {
            const size_t at = startTag.find("spans=");
            if (at != std::string::npos) {
                const size_t quoteEnd = startTag.find(startTag[at + 6], at + 7);
                startTag.erase(at - 1, quoteEnd - at + 2);
            }
        }
        // A self-closing row that gains cells becomes an open tag with the spaces before ">"
        // trimmed. Its close tag is written at the end.
        if (selfClosing && addsCells) {
            startTag.erase(startTag.size() - 2, 1); // "/>" -> ">"
            while (startTag.size() > 1 && startTag[startTag.size() - 2] == ' ')
                startTag.erase(startTag.size() - 2, 1);
        }
        out += startTag;

        size_t e = 0;
        // Writes the unmatched edits below 'limit' and advances e, which it shares with the loop
        // below.
        const auto newCellsBefore = [&](int limit) {
            for (; e < edits.size() && edits[e].first < limit; ++e)
                if (!matched[e]) {
                    const std::string style =
                        rowStyle.empty() ? columnStyle(edits[e].first) : std::string(rowStyle);
                    appendCell(out, rowNumber, edits[e].first, style, edits[e].second);
                }
        };
        // New cells go between the cells by column, and before anything else that follows the
        // last cell (an extension list).
        size_t cellsEnd = 0;
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].isCell)
                cellsEnd = i + 1;
        // 'at' follows the end of the last written child, so the bytes between children are kept.
        uint64_t at = contentStart;
        for (size_t i = 0; i < children.size(); ++i) {
            const CellSpan& c = children[i];
            if (c.isCell)
                newCellsBefore(c.column);
            else if (i >= cellsEnd)
                newCellsBefore(WorkbookLimits::kMaxColumn + 1);
            out.append(bytes.substr(at, c.start - at));
            const std::string_view original = bytes.substr(c.start, c.end - c.start);
            // A replaced cell keeps its own s.
            if (c.isCell && e < edits.size() && edits[e].first == c.column) {
                appendCell(out, rowNumber, c.column, c.style, edits[e].second);
                ++e;
            } else if (c.isCell && (c.brokenDependent || !c.hasReference)) {
                std::string cell(original);
                // The formula is the master's text shifted by this cell's offset from the master;
                // a master at B2 and this cell at B5 shift rows by 3. The new <f> has no t or si,
                // so it stands alone; it keeps ca, and the cell's other content is left as it was.
                if (c.brokenDependent) {
                    const SharedFormula& master = m_layout.sharedFormulas.at(c.group);
                    const std::string shifted = ShiftFormula(master.text, rowNumber - master.master.row,
                                                             c.column - master.master.column);
                    std::string f = '<' + m_p + 'f';
                    if (!c.formulaCa.empty())
                        f += " ca=\"" + std::string(c.formulaCa) + '"';
                    f += '>';
                    AppendEscapedXml(f, shifted);
                    f += "</" + m_p + "f>";
                    cell.replace(c.formulaStart - c.start, c.formulaEnd - c.formulaStart, f);
                }
                // The reference is inserted after '<', the prefix and 'c'. Any <f> replacement
                // lies past this point, so the index still holds.
                if (!c.hasReference)
                    cell.insert(1 + m_p.size() + 1, " r=\"" + CellReference(rowNumber, c.column) + '"');
                out += cell;
            } else {
                out.append(original);
            }
            at = c.end;
        }
        // Remaining new cells go after all children.
        newCellsBefore(WorkbookLimits::kMaxColumn + 1);
        // A self-closing row without new cells stays as its start tag alone. With new cells it
        // gets a close tag built from the row's qualified name.
        if (selfClosing) {
            if (addsCells)
                out += "</" + std::string(bytes.substr(1, nameLength)) + '>';
        } else {
            out.append(bytes.substr(at));
        }
    }

    QString m_partName;
    const CellStore& m_cells;
    const SheetLayout& m_layout;
    std::string m_p;
    std::set<uint32_t> m_broken;
    std::vector<std::pair<int, int>> m_brokenRows;
    // Reused from row to row.
    RowEdits m_edits;
    std::vector<CellSpan> m_children;
    std::vector<bool> m_matched;
};

} // namespace

DeflatedPart WriteEditedSheet(ByteSource& original, const QString& partName, const CellStore& cells,
                              const SheetLayout& layout)
{
    // Each call builds a fresh splicer, because its broken groups and scratch state belong to one
    // sheet's edits.
    return SheetSplicer(partName, cells, layout).run(original);
}

} // namespace workbook::detail
