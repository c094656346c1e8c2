/*
 * Parses a worksheet part and a shared string table from XmlReader's token stream, using element
 * depth to tell where each token sits. SheetParser fills the CellStore row by row and cell by
 * cell, demanding rising row and column numbers. It records in SheetLayout the byte offsets of
 * dimension and sheetData, column styles, multi-cell array ranges and shared formula masters. Text
 * is gathered only while m_collect names a buffer, and only at the depth of the element that began
 * collecting. ReadSharedStrings adds one string per si in order, so a shared index is a position
 * in the pool.
 */
#include "workbook/detail/SheetReader.h"

#include "workbook/WorkbookError.h"
#include "workbook/detail/XmlReader.h"

#include <charconv>

namespace workbook::detail {

namespace {

template <typename T> bool parseInteger(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Accepts only non-empty text that from_chars consumes whole: "12" parses, while "12a", " 12"
    // and "+12" fail.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool parseDouble(std::string_view text, double& value)
{
    // Trims spaces, newlines and tabs at both ends, so " 3.5\n" gives 3.5; a carriage return is
    // not trimmed.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.remove_suffix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Names the buffer text goes into: Value and Inline both use m_value, Formula uses m_formula, None
// drops text.
enum class Collect { None, Value, Formula, Inline };

class SheetParser
{
public:
    SheetParser(XmlReader& xml, size_t sharedCount, CellStore& cells, SheetLayout& layout)
        : m_xml(xml), m_sharedCount(sharedCount), m_cells(cells), m_layout(layout)
    {
    }

    void run()
    {
        for (;;) {
            switch (m_xml.next()) {
            case XmlReader::Token::Start:
                start();
                break;
            case XmlReader::Token::End:
                end();
                break;
            case XmlReader::Token::Text:
                // Text in elements nested inside the collected one is skipped.
                if (m_collect != Collect::None && m_collectDepth == m_xml.depth())
                    m_xml.appendText(m_collect == Collect::Formula ? m_formula : m_value);
                break;
            case XmlReader::Token::Done:
                m_layout.partBytes = m_xml.bytesRead();
                // partBytes is recorded before this check; a worksheet without sheetData fails.
                if (!m_layout.hasSheetData)
                    m_xml.fail(QStringLiteral("the worksheet has no sheetData"));
                return;
            }
        }
    }

private:
    void start()
    {
        const int depth = m_xml.depth();
        const std::string_view name = m_xml.localName();
        if (depth == 1) {
            if (name != "worksheet")
                m_xml.fail(QStringLiteral("not a worksheet"));
            // A prefix such as "x" is kept as "x:", ready to put before element names; no prefix
            // stays empty.
            m_layout.prefix = std::string(m_xml.prefix());
            if (!m_layout.prefix.empty())
                m_layout.prefix += ':';
        } else if (depth == 2) {
            // Every depth-2 element sets m_section, so col and row below are recognised by their
            // parent's name.
            m_section = name;
            if (name == "dimension")
                dimension();
            else if (name == "sheetData") {
                m_layout.hasSheetData = true;
                m_layout.sheetDataStart = m_xml.tokenStart();
                m_layout.sheetDataSelfClosing = m_xml.selfClosing();
                // For a self-closing sheetData, the close start and end both sit just after the
                // element; for an open one, end() replaces them with the closing tag's bounds.
                m_layout.sheetDataCloseStart = m_xml.tokenEnd();
                m_layout.sheetDataEnd = m_xml.tokenEnd();
            }
        } else if (depth == 3 && m_section == "cols" && name == "col") {
            column();
        } else if (depth == 3 && m_section == "sheetData") {
            // Elements inside sheetData other than row are ignored.
            if (name == "row")
                row();
        } else if (depth == 4 && m_inRow && name == "c") {
            cell();
        } else if (depth == 5 && m_inCell) {
            // Inside a cell, v text is the value, f may begin a shared formula master, and is
            // begins inline text.
            if (name == "v")
                collect(Collect::Value, depth);
            else if (name == "f")
                formula();
            else if (name == "is")
                m_inInline = true;
        } else if (m_inInline && name == "t" && (depth == 6 || (depth == 7 && m_inRun))) {
            // Inline text is t directly in is (depth 6) or t inside a run r (depth 7); other t
            // elements are skipped.
            collect(Collect::Inline, depth);
        } else if (m_inInline && depth == 6 && name == "r") {
            m_inRun = true;
        }
    }

    void end()
    {
        const int depth = m_xml.depth();
        // The element that began collecting has closed, so its text buffer is complete.
        if (m_collect != Collect::None && depth == m_collectDepth)
            m_collect = Collect::None;
        if (depth == 2) {
            if (m_section == "dimension")
                m_layout.dimensionEnd = m_xml.tokenEnd();
            else if (m_section == "sheetData" && !m_layout.sheetDataSelfClosing) {
                m_layout.sheetDataCloseStart = m_xml.tokenStart();
                m_layout.sheetDataEnd = m_xml.tokenEnd();
            }
            m_section.clear();
        } else if (depth == 3 && m_inRow) {
            // The row's end offset is the byte after its closing tag.
            m_cells.setRowEnd(m_xml.tokenEnd());
            m_inRow = false;
        } else if (depth == 4 && m_inCell) {
            finishCell();
        } else if (depth == 5) {
            // Any element closing at depth 5 ends inline text, v and f included.
            m_inInline = false;
        } else if (depth == 6) {
            m_inRun = false;
        }
    }

    void collect(Collect what, int depth)
    {
        m_collect = what;
        m_collectDepth = depth; // text tokens report the depth of their element
    }

    void dimension()
    {
        m_layout.hasDimension = true;
        m_layout.dimensionStart = m_xml.tokenStart();
        m_layout.dimensionEnd = m_xml.tokenEnd();
        if (const auto ref = m_xml.rawAttribute("ref"))
            m_layout.dimensionValid = ParseRangeReference(*ref, m_layout.dimension);
    }

    void column()
    {
        int first = 0, last = 0;
        const auto min = m_xml.rawAttribute("min");
        const auto max = m_xml.rawAttribute("max");
        const auto style = m_xml.rawAttribute("style");
        // A col without min, max or style, or with a bad range, adds no style; min="2" max="4"
        // style="5" styles columns 2 to 4.
        if (min && max && style && parseInteger(*min, first) && parseInteger(*max, last) && first >= 1 &&
            last >= first)
            m_layout.columnStyles.push_back({first, last, std::string(*style)});
    }

    void row()
    {
        const auto r = m_xml.rawAttribute("r");
        // A row without r takes the number after the previous one, so after row 7 it is row 8.
        int number = m_rowNumber + 1;
        if (r && !parseInteger(*r, number))
            m_xml.fail(QStringLiteral("a row number that is not a number"));
        if (number < 1 || number > WorkbookLimits::kMaxRow)
            m_xml.fail(QStringLiteral("row %1 is outside the sheet").arg(number));
        // addRow refuses a number that does not follow the previous row, which fails the part.
        if (!m_cells.addRow(number, m_xml.tokenStart(), r.has_value()))
            m_xml.fail(QStringLiteral("row %1 comes after row %2").arg(number).arg(m_rowNumber));
        m_rowNumber = number;
        m_column = 0;
        m_inRow = true;
    }

    void cell()
    {
        // A cell without r takes the next column; "B3" in row 3 gives column 2, and the column
        // must exceed the previous cell's.
        int column = m_column + 1;
        if (const auto r = m_xml.rawAttribute("r")) {
            CellPosition position;
            if (!ParseCellReference(*r, position))
                m_xml.fail(QStringLiteral("the cell reference \"%1\" is not valid or outside the sheet")
                               .arg(QString::fromUtf8(*r)));
            if (position.row != m_rowNumber)
                m_xml.fail(
                    QStringLiteral("cell %1 is in row %2").arg(QString::fromUtf8(*r)).arg(m_rowNumber));
            column = position.column;
        }
        if (column > WorkbookLimits::kMaxColumn)
            m_xml.fail(QStringLiteral("a cell right of the last column"));
        if (column <= m_column)
            m_xml.fail(QStringLiteral("cells out of order in row %1").arg(m_rowNumber));
        m_column = column;
        const auto t = m_xml.rawAttribute("t");
        m_type = t ? std::string(*t) : std::string();
        m_value.clear();
        m_inCell = true;
    }

    void formula()
    {
        std::string type, si, ref;
        m_xml.attribute("t", type);
        m_xml.attribute("si", si);
        const bool hasRef = m_xml.attribute("ref", ref);
        CellRange range;
        if (type == "array" || type == "dataTable") {
            // Only ranges covering more than one cell are kept, for isLocked.
            if (hasRef && ParseRangeReference(ref, range) &&
                (range.first.row != range.last.row || range.first.column != range.last.column))
                m_layout.arrayRanges.push_back(range);
        } else if (type == "shared" && hasRef) {
            uint32_t index = 0;
            if (parseInteger(std::string_view(si), index) && ParseRangeReference(ref, range)) {
                m_formulaGroup = index;
                m_formulaRange = range;
                m_formula.clear();
                collect(Collect::Formula, m_xml.depth());
                m_masterPending = true;
            }
        }
    }

    void finishCell()
    {
        m_inCell = false;
        // Every c element is noted present, including empty ones that add no value below.
        m_cells.notePresent(m_rowNumber, m_column);
        if (m_masterPending) {
            m_masterPending = false;
            // A master whose f has no text is not recorded.
            if (!m_formula.empty()) {
                m_layout.sharedFormulas[m_formulaGroup] = {
                    {m_rowNumber, m_column}, m_formulaRange, m_formula};
                m_layout.sharedMasters[CellStore::key(m_rowNumber, m_column)] = m_formulaGroup;
            }
        }
        CellValue value;
        if (m_type == "s") {
            uint32_t index = 0;
            // A shared-string cell without a v has no value.
            if (m_value.empty())
                return;
            if (!parseInteger(std::string_view(m_value), index) || index >= m_sharedCount)
                m_xml.fail(QStringLiteral("a shared string that does not exist"));
            value = {CellKind::Shared, index};
        } else if (m_type == "inlineStr") {
            // Inline text is added even when empty, since the empty check comes after it.
            UnescapeCellText(m_value);
            value = {CellKind::Text, m_cells.addText(m_value)};
        } else if (m_value.empty()) {
            // For other types, an empty value adds no cell.
            return;
        } else if (m_type == "b") {
            // Only "1" or "true" is true; any other text is false.
            value = {CellKind::Bool, m_value == "1" || m_value == "true" ? 1u : 0u};
        } else if (m_type == "e") {
            value = {CellKind::Error, m_cells.addText(m_value)};
        } else if (m_type.empty() || m_type == "n") {
            double number = 0;
            // A number that does not parse is kept as text rather than failing the part.
            if (parseDouble(m_value, number))
                value = m_cells.addNumber(number);
            else
                value = {CellKind::Text, m_cells.addText(m_value)};
        } else {
            // "str" (a formula's text), "d" (an ISO date) and anything unknown read as text.
            value = {CellKind::Text, m_cells.addText(m_value)};
        }
        m_cells.addCell(m_column, value);
    }

    XmlReader& m_xml;
    size_t m_sharedCount;
    CellStore& m_cells;
    SheetLayout& m_layout;

    std::string m_section;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_inRun = false;
    int m_rowNumber = 0;
    int m_column = 0;
    std::string m_type;
    std::string m_value;
    std::string m_formula;
    Collect m_collect = Collect::None;
    int m_collectDepth = 0;
    bool m_masterPending = false;
    uint32_t m_formulaGroup = 0;
    CellRange m_formulaRange;
};

} // namespace

void ReadSheet(ByteSource& source, const QString& partName, size_t sharedCount, CellStore& cells,
               SheetLayout& layout)
{
    XmlReader xml(source, partName);
    SheetParser(xml, sharedCount, cells, layout).run();
}

void ReadSharedStrings(ByteSource& source, const QString& partName, StringPool& strings)
{
    XmlReader xml(source, partName);
    std::string text;
    // inItem holds inside si, inRun inside r, and collecting inside a t whose text counts.
    bool inItem = false, inRun = false, collecting = false;
    for (;;) {
        switch (xml.next()) {
        case XmlReader::Token::Start: {
            const std::string_view name = xml.localName();
            const int depth = xml.depth();
            if (depth == 1 && name != "sst")
                xml.fail(QStringLiteral("not a shared string table"));
            if (depth == 2 && name == "si") {
                inItem = true;
                // Cleared per item so consecutive strings do not run together.
                text.clear();
            } else if (inItem && depth == 3 && name == "r") {
                inRun = true;
            } else if (inItem && name == "t" && (depth == 3 || (depth == 4 && inRun))) {
                collecting = true;
            }
            break;
        }
        case XmlReader::Token::End: {
            const int depth = xml.depth();
            if (collecting && (depth == 3 || depth == 4))
                collecting = false;
            // Any element closing at depth 3 ends a run.
            if (depth == 3)
                inRun = false;
            // Every si adds one string, even an empty one, which keeps indices aligned with
            // positions.
            if (depth == 2 && inItem) {
                inItem = false;
                UnescapeCellText(text);
                strings.add(text);
            }
            break;
        }
        case XmlReader::Token::Text:
            // Unlike the sheet parser, this appends text at any depth while collecting.
            if (collecting)
                xml.appendText(text);
            break;
        case XmlReader::Token::Done:
            return;
        }
    }
}

} // namespace workbook::detail
