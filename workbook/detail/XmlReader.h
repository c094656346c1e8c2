#pragma once

#include "workbook/detail/ByteSource.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::detail {

// A strict, non-validating pull reader for the XML parts of a workbook, reading from a stream in
// chunks so a part never has to be in memory whole. It reports byte offsets so callers can copy
// the original bytes around what they change. Refuses a DOCTYPE (so no entity is ever defined or
// fetched), entity references other than the five XML ones and character references, mismatched
// or unclosed elements, encodings other than UTF-8, nesting deeper than kMaxDepth and a tag or
// comment longer than kMaxTokenBytes: all of them throw WorkbookError naming the part.
// Long text arrives as several Text tokens in a row.
class XmlReader
{
public:
    enum class Token { Start, End, Text, Done };
    static constexpr size_t kMaxTokenBytes = 8u << 20;
    static constexpr int kMaxDepth = 256;

    XmlReader(ByteSource& source, const QString& partName);
    // Reads straight from bytes in memory (no copy); they must outlive the reader.
    XmlReader(std::string_view bytes, const QString& partName);

    Token next();

    // Start and End: the element's name as written, and without its prefix.
    std::string_view name() const { return m_name; }
    std::string_view localName() const;
    std::string_view prefix() const; // "x" for <x:c>, empty without a prefix
    // Start of an empty-element tag (<c/>); its End comes next, with no bytes of its own.
    bool selfClosing() const { return m_selfClosing; }
    // Depth of the current element: 1 for the root. For Text, that of the enclosing element.
    int depth() const { return m_depth; }

    // Raw value of the attribute with this local name (any prefix), as written between the quotes.
    std::optional<std::string_view> rawAttribute(std::string_view localName) const;
    // Same, with references replaced; false when the attribute is missing.
    bool attribute(std::string_view localName, std::string& value) const;

    // Text: appends the text with references replaced and line ends made LF, as XML reads it.
    void appendText(std::string& out) const;
    bool textIsBlank() const;

    // Byte offsets in the whole part of the current token: [tokenStart, tokenEnd).
    uint64_t tokenStart() const { return m_tokenStart; }
    uint64_t tokenEnd() const { return m_tokenEnd; }
    // Bytes read so far; the part's length once next() returned Done.
    uint64_t bytesRead() const { return m_base + m_end; }
    // The current token's bytes (valid until the next call of next()).
    std::string_view tokenBytes() const;

    [[noreturn]] void fail(const QString& what) const;

private:
    struct Attribute
    {
        std::string_view name;
        std::string_view value;
    };

    bool fill();
    size_t available() const { return m_end - m_pos; }
    Token readMarkup();
    Token readStartTag();
    Token readEndTag();
    Token readText();
    void skipUntil(std::string_view terminator, bool isCdata);
    void checkAttribute(std::string_view name, std::string_view value) const;
    void decodeInto(std::string_view raw, std::string& out) const;

    ByteSource* m_source = nullptr;
    QString m_partName;
    std::vector<char> m_storage;
    const char* m_buf = nullptr;
    size_t m_pos = 0;
    size_t m_end = 0;
    uint64_t m_base = 0; // offset in the part of m_buf[0]
    bool m_eof = false;

    Token m_token = Token::Done;
    std::string_view m_name;
    bool m_selfClosing = false;
    bool m_pendingEnd = false;
    bool m_textIsCdata = false;
    std::string_view m_text;
    std::vector<Attribute> m_attributes;
    std::vector<std::string> m_open;
    int m_depth = 0;
    bool m_rootSeen = false;
    bool m_started = false;
    uint64_t m_tokenStart = 0;
    uint64_t m_tokenEnd = 0;
};

// Appends the code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

} // namespace workbook::detail
