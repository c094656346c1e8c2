/*
 * Pull parser for the UTF-8 XML of workbook parts, reading either from a ByteSource through a
 * growing buffer or from a fixed byte span. next() returns one start tag, end tag or text run at a
 * time and skips comments and processing instructions. It rejects DTDs, mismatched tags, repeated
 * attributes, bad references and text outside the root by throwing WorkbookError. Names, attribute
 * values and text are views into the buffer, so with a ByteSource they may move on a later call.
 * Token offsets and error positions count from the part's start, because m_base keeps the number
 * of bytes dropped from the buffer front.
 */
#include "workbook/detail/XmlReader.h"

#include "workbook/WorkbookError.h"

#include <algorithm>
#include <charconv>

namespace workbook::detail {

namespace {

// Starting buffer size. It doubles only when a single unfinished token fills the buffer, up to
// kMaxTokenBytes.
constexpr size_t kInitialBuffer = 256u << 10;
// Text longer than this is handed out in pieces instead of growing the buffer.
constexpr size_t kTextPiece = 64u << 10;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(unsigned char c)
{
    // Every byte from 0x80 up counts as a name character, so multibyte UTF-8 names pass without
    // decoding. ':' is allowed, so prefixed names stay whole.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// memchr for what is mostly a few bytes away: names, attribute values, text between tags.
const char* findNear(const char* from, const char* end, char c)
{
    // Scans the first 32 bytes by hand, then hands the rest to memchr. Returns nullptr when 'c' is
    // not found before 'end'.
    const char* limit = std::min(end, from + 32);
    for (const char* p = from; p < limit; ++p)
        if (*p == c)
            return p;
    return limit == end ? nullptr : static_cast<const char*>(std::memchr(limit, c, size_t(end - limit)));
}

bool isXmlChar(uint32_t c)
{
    // The XML 1.0 Char range: tab, LF and CR, plus everything else except the remaining C0
    // controls, surrogates, U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string_view localPart(std::string_view name)
{
    // Returns the part after the first colon, so "x:row" gives "row"; an unprefixed name is
    // returned as it is.
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Decodes the reference starting at text[i] == '&'; returns its length, or 0 when it is not valid.
size_t readReference(std::string_view text, size_t i, char32_t& c)
{
    const size_t semi = text.find(';', i);
    // Bounds the scan: a ';' more than 12 bytes after the '&' rejects the reference. Only the five
    // predefined entities and numeric references are accepted.
    if (semi == std::string_view::npos || semi - i > 12)
        return 0;
    const std::string_view body = text.substr(i + 1, semi - i - 1);
    if (body == "lt")
        c = '<';
    else if (body == "gt")
        c = '>';
    else if (body == "amp")
        c = '&';
    else if (body == "quot")
        c = '"';
    else if (body == "apos")
        c = '\'';
    else if (body.size() >= 2 && body[0] == '#') {
        // Only a lowercase 'x' marks hex, so "&#X41;" fails because from_chars cannot read "X41"
        // as decimal. A sign, trailing junk or an overflowing value is also rejected.
        const bool hex = body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        uint32_t value = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !isXmlChar(value))
            return 0;
        c = value;
    } else {
        return 0;
    }
    // The length includes the '&' and ';', for example 5 for "&amp;".
    return semi - i + 1;
}

} // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    // Encodes one code point as one to four bytes; U+00E9 gives C3 A9.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

XmlReader::XmlReader(ByteSource& source, const QString& partName)
    : m_source(&source), m_partName(partName), m_storage(kInitialBuffer)
{
    // Reading starts from an empty buffer. m_buf is reset whenever the storage grows.
    m_buf = m_storage.data();
}

// Span mode treats the whole input as the buffer, with m_eof set so fill() never reads; this is
// how rows are parsed again when a sheet is written.
XmlReader::XmlReader(std::string_view bytes, const QString& partName)
    : m_partName(partName), m_buf(bytes.data()), m_end(bytes.size()), m_eof(true)
{
}

void XmlReader::fail(const QString& what) const
{
    // The position is the part offset of the byte being read.
    throw WorkbookError(
        QStringLiteral("Malformed XML in %1 near byte %2: %3").arg(m_partName).arg(m_base + m_pos).arg(what));
}

std::string_view XmlReader::localName() const
{
    return localPart(m_name);
}

std::string_view XmlReader::prefix() const
{
    const size_t colon = m_name.find(':');
    return colon == std::string_view::npos ? std::string_view() : m_name.substr(0, colon);
}

std::string_view XmlReader::tokenBytes() const
{
    // A token with no bytes of its own, such as the End that follows a self-closing tag, gives an
    // empty view. Offsets map back into the buffer by subtracting m_base.
    if (m_tokenEnd == m_tokenStart)
        return {};
    return std::string_view(m_buf + (m_tokenStart - m_base), m_tokenEnd - m_tokenStart);
}

// Moves the unread bytes to the front and adds the dropped count to m_base. It grows the buffer
// only when unread bytes fill it, then reads once. Returns false at the end of input or in span
// mode.
bool XmlReader::fill()
{
    if (m_eof || !m_source)
        return false;
    if (m_pos > 0) {
        std::memmove(m_storage.data(), m_storage.data() + m_pos, m_end - m_pos);
        m_base += m_pos;
        m_end -= m_pos;
        m_pos = 0;
    }
    // A buffer full of one unfinished token is doubled, from 256 KiB to 512 KiB and on, and capped
    // at kMaxTokenBytes; a token past that cap refuses the part.
    if (m_end == m_storage.size()) {
        if (m_storage.size() >= kMaxTokenBytes)
            fail(QStringLiteral("a tag, comment or CDATA section longer than %1 bytes").arg(kMaxTokenBytes));
        m_storage.resize(std::min(m_storage.size() * 2, kMaxTokenBytes));
        m_buf = m_storage.data();
    }
    const size_t n = m_source->read(m_storage.data() + m_end, m_storage.size() - m_end);
    if (n == 0) {
        m_eof = true;
        return false;
    }
    m_end += n;
    return true;
}

XmlReader::Token XmlReader::next()
{
    // A self-closing tag is reported as Start, then as End on the next call. That End has an empty
    // byte range at the tag's end and the element's own depth.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_token = Token::End;
        m_selfClosing = false;
        m_tokenStart = m_tokenEnd;
        m_depth = int(m_open.size());
        m_open.pop_back();
        return m_token;
    }
    if (!m_started) {
        // On the first call, up to 4 bytes are checked for a UTF-16 byte order mark or a zero
        // byte, which UTF-16 and UTF-32 text would show. A UTF-8 BOM is skipped.
        while (available() < 4 && fill()) {
        }
        const std::string_view head(m_buf + m_pos, std::min<size_t>(available(), 4));
        if (head.substr(0, 2) == "\xFE\xFF" || head.substr(0, 2) == "\xFF\xFE" ||
            (head.size() >= 2 && (head[0] == 0 || head[1] == 0)))
            fail(QStringLiteral("only UTF-8 is supported"));
        if (head.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos += 3;
        m_started = true;
    }
    for (;;) {
        if (available() == 0 && !fill()) {
            // The end of input is accepted only with every element closed and a root seen.
            if (!m_open.empty())
                fail(QStringLiteral("the part ends inside <%1>").arg(QString::fromStdString(m_open.back())));
            if (!m_rootSeen)
                fail(QStringLiteral("no root element"));
            m_token = Token::Done;
            return m_token;
        }
        // Skipped markup and blank text outside the root come back as Done from the helpers, and
        // the loop moves on to the next token.
        const Token token = m_buf[m_pos] == '<' ? readMarkup() : readText();
        if (token != Token::Done)
            return m_token = token;
    }
}

// Returns Done for markup that is skipped (comments, processing instructions).
XmlReader::Token XmlReader::readMarkup()
{
    // Nine bytes cover the longest prefix tested, "<![CDATA[".
    while (available() < 9 && fill()) {
    }
    const std::string_view head(m_buf + m_pos, std::min<size_t>(available(), 9));
    if (head.size() < 2)
        fail(QStringLiteral("the part ends inside a tag"));
    if (head.substr(0, 4) == "<!--") {
        skipUntil("-->", false);
        return Token::Done;
    }
    if (head.substr(0, 9) == "<![CDATA[") {
        if (m_open.empty())
            fail(QStringLiteral("CDATA outside the root element"));
        skipUntil("]]>", true);
        return Token::Text;
    }
    if (head.substr(0, 2) == "<!") {
        if (head.substr(0, 9) == "<!DOCTYPE")
            fail(QStringLiteral("a DOCTYPE is not allowed in a workbook"));
        fail(QStringLiteral("unknown markup"));
    }
    // Processing instructions are skipped. Only one at offset 0, or right after a leading BOM, is
    // treated as the declaration, and its encoding must name UTF-8.
    if (head[1] == '?') {
        const uint64_t start = m_base + m_pos;
        skipUntil("?>", false);
        if (start == 0 || (start == 3 && m_base == 0 && std::string_view(m_buf, 3) == "\xEF\xBB\xBF")) {
            // The declaration: the bytes are still in the buffer right before m_pos.
            const std::string_view decl(m_buf + (start - m_base), m_base + m_pos - start);
            const size_t enc = decl.find("encoding");
            if (enc != std::string_view::npos) {
                // The up to 20 bytes after "encoding" are lowercased and searched for "utf-8" or
                // "utf8". A declaration without an encoding is accepted.
                std::string value(decl.substr(enc + 8, 20));
                std::transform(value.begin(), value.end(), value.begin(), ::tolower);
                if (value.find("utf-8") == std::string::npos && value.find("utf8") == std::string::npos)
                    fail(QStringLiteral("only UTF-8 is supported"));
            }
        }
        return Token::Done;
    }
    // A tag, parsed in place; when it runs past the buffer, read more and parse it again.
    const bool endTag = head[1] == '/'; // 'head' does not survive fill()
    // Done from a tag reader means the tag runs past the buffer. m_pos has not moved, so after
    // fill() the tag is parsed again from its start.
    for (;;) {
        const Token token = endTag ? readEndTag() : readStartTag();
        if (token != Token::Done)
            return token;
        if (!fill())
            fail(QStringLiteral("the part ends inside a tag"));
    }
}

// Skips to just past 'terminator'; for CDATA the content becomes the current text.
void XmlReader::skipUntil(std::string_view terminator, bool isCdata)
{
    // The search starts past "<!" or "<?".
    size_t searchFrom = 2;
    for (;;) {
        const std::string_view window(m_buf + m_pos, available());
        const size_t at = window.find(terminator, searchFrom);
        if (at != std::string_view::npos) {
            if (isCdata) {
                // CDATA content is the raw bytes between "<![CDATA[" and "]]>". appendText only
                // normalises its line ends.
                m_text = window.substr(9, at - 9);
                m_textIsCdata = true;
                m_depth = int(m_open.size());
                m_tokenStart = m_base + m_pos;
                m_tokenEnd = m_tokenStart + at + terminator.size();
            }
            m_pos += at + terminator.size();
            return;
        }
        // Offsets from m_pos survive the compaction in fill().
        searchFrom = std::max<size_t>(
            2, window.size() >= terminator.size() ? window.size() - terminator.size() + 1 : 0);
        if (!fill())
            fail(QStringLiteral("the part ends inside a comment, CDATA or processing instruction"));
    }
}

// Returns Done when the tag does not end within the buffer.
XmlReader::Token XmlReader::readEndTag()
{
    const char* start = m_buf + m_pos;
    const char* gt = findNear(start, m_buf + m_end, '>');
    if (!gt)
        return Token::Done;
    // The name runs from "</" to '>' with trailing spaces dropped. It must equal the innermost
    // open name exactly, prefix included. The End token reports the depth the element had.
    const char* nameStart = start + 2;
    const char* nameEnd = gt;
    while (nameEnd > nameStart && isSpace(nameEnd[-1]))
        --nameEnd;
    m_name = std::string_view(nameStart, size_t(nameEnd - nameStart));
    if (m_open.empty() || m_open.back() != m_name)
        fail(QStringLiteral("</%1> does not close the open element").arg(QString::fromUtf8(m_name)));
    m_tokenStart = m_base + m_pos;
    m_pos = size_t(gt - m_buf) + 1;
    m_tokenEnd = m_base + m_pos;
    m_depth = int(m_open.size());
    m_open.pop_back();
    m_selfClosing = false;
    return Token::End;
}

// Returns Done when the tag does not end within the buffer.
XmlReader::Token XmlReader::readStartTag()
{
    // Parses the tag in place. Wherever the buffer ends, it returns Done without moving m_pos, and
    // the reparse after fill() rebuilds the name and attributes.
    const char* const start = m_buf + m_pos;
    const char* const end = m_buf + m_end;
    const char* p = start + 1;
    if (!isNameStart(static_cast<unsigned char>(*p)))
        fail(QStringLiteral("a tag without a valid name"));
    while (p < end && isNameChar(static_cast<unsigned char>(*p)))
        ++p;
    if (p == end)
        return Token::Done;
    m_name = std::string_view(start + 1, size_t(p - start - 1));
    m_attributes.clear();
    for (;;) {
        const char* spaceStart = p;
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            return Token::Done;
        if (*p == '>' || *p == '/') {
            m_selfClosing = *p == '/';
            if (m_selfClosing) {
                if (p + 1 == end)
                    return Token::Done;
                if (p[1] != '>')
                    fail(QStringLiteral("a stray '/' in a tag"));
                ++p;
            }
            break;
        }
        // An attribute must be separated from the name or the previous attribute by whitespace; p
        // == spaceStart means there was none.
        if (p == spaceStart || !isNameStart(static_cast<unsigned char>(*p)))
            fail(QStringLiteral("a malformed attribute"));
        const char* nameStart = p;
        while (p < end && isNameChar(static_cast<unsigned char>(*p)))
            ++p;
        const std::string_view name(nameStart, size_t(p - nameStart));
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            return Token::Done;
        if (*p != '=')
            fail(QStringLiteral("an attribute without a value"));
        ++p;
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            return Token::Done;
        if (*p != '"' && *p != '\'')
            fail(QStringLiteral("an attribute value without quotes"));
        const char quote = *p++;
        // The value ends at the next matching quote. It is kept raw and is only validated by
        // checkAttribute.
        const char* q = findNear(p, end, quote);
        if (!q)
            return Token::Done;
        const std::string_view value(p, size_t(q - p));
        p = q + 1;
        checkAttribute(name, value);
        m_attributes.push_back({name, value});
    }
    // These checks and the push run only once the whole tag is in the buffer, so a reparse never
    // pushes twice.
    if (m_open.empty() && m_rootSeen)
        fail(QStringLiteral("a second root element"));
    if (int(m_open.size()) >= kMaxDepth)
        fail(QStringLiteral("elements nested deeper than %1").arg(kMaxDepth));
    m_rootSeen = true;
    m_open.emplace_back(m_name);
    m_depth = int(m_open.size());
    // A self-closing element stays on m_open until its pending End is reported.
    m_pendingEnd = m_selfClosing;
    m_tokenStart = m_base + m_pos;
    m_pos = size_t(p - m_buf) + 1;
    m_tokenEnd = m_base + m_pos;
    return Token::Start;
}

void XmlReader::checkAttribute(std::string_view name, std::string_view value) const
{
    // References are validated here, so decoding an attribute later cannot fail. The repeat check
    // compares full names, so "a" and "x:a" can both appear.
    if (value.find('<') != std::string_view::npos)
        fail(QStringLiteral("'<' in an attribute value"));
    for (size_t amp = value.find('&'); amp != std::string_view::npos; amp = value.find('&', amp + 1)) {
        char32_t c;
        if (!readReference(value, amp, c))
            fail(QStringLiteral("an unknown entity or bad character reference"));
    }
    for (const Attribute& a : m_attributes)
        if (a.name == name)
            fail(QStringLiteral("a repeated attribute"));
}

XmlReader::Token XmlReader::readText()
{
    // Text runs up to the next '<'. When none is buffered, more is read, unless at least
    // kTextPiece bytes are already there; then that piece is handed out, so one text node may
    // arrive as several Text tokens.
    for (;;) {
        const char* start = m_buf + m_pos;
        const char* lt = findNear(start, m_buf + m_end, '<');
        size_t length;
        if (lt) {
            length = size_t(lt - start);
        } else if (m_eof) {
            length = available();
        } else if (available() >= kTextPiece) {
            // Hand out what is here, but not a reference or CR LF cut in two.
            length = available();
            // The cut is pulled back before an '&' in the last 16 bytes that has no ';' after it,
            // and before a trailing CR. This keeps a reference or a CR LF pair within one piece.
            const std::string_view tail(start + length - 16, 16);
            const size_t amp = tail.rfind('&');
            if (amp != std::string_view::npos && tail.find(';', amp) == std::string_view::npos)
                length -= 16 - amp;
            if (start[length - 1] == '\r')
                --length;
        } else {
            fill();
            continue;
        }
        m_text = std::string_view(start, length);
        m_textIsCdata = false;
        m_tokenStart = m_base + m_pos;
        m_tokenEnd = m_tokenStart + length;
        m_pos += length;
        // Outside the root, only whitespace is allowed, and it is skipped.
        if (m_open.empty()) {
            if (!textIsBlank())
                fail(QStringLiteral("text outside the root element"));
            return Token::Done;
        }
        // References are validated when the text is read, even if the caller never decodes it.
        for (size_t amp = m_text.find('&'); amp != std::string_view::npos; amp = m_text.find('&', amp + 1)) {
            char32_t c;
            if (!readReference(m_text, amp, c))
                fail(QStringLiteral("an unknown entity or bad character reference"));
        }
        m_depth = int(m_open.size());
        return Token::Text;
    }
}

bool XmlReader::textIsBlank() const
{
    return std::all_of(m_text.begin(), m_text.end(), isSpace);
}

void XmlReader::appendText(std::string& out) const
{
    // CDATA decodes no references, but CR LF and a lone CR still become LF, as in other text.
    if (m_textIsCdata) {
        for (size_t i = 0; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (c == '\r') {
                out += '\n';
                if (i + 1 < m_text.size() && m_text[i + 1] == '\n')
                    ++i;
            } else {
                out += c;
            }
        }
        return;
    }
    decodeInto(m_text, out);
}

void XmlReader::decodeInto(std::string_view raw, std::string& out) const
{
    // Copies the runs between '&' and CR bytes, turning CR LF or a lone CR into LF and each
    // reference into UTF-8. For example, "a&amp;b\r\nc" becomes "a&b\nc".
    size_t i = 0;
    while (i < raw.size()) {
        size_t j = i;
        while (j < raw.size() && raw[j] != '&' && raw[j] != '\r')
            ++j;
        out.append(raw.data() + i, j - i);
        if (j == raw.size())
            break;
        if (raw[j] == '\r') {
            out += '\n';
            i = j + 1;
            if (i < raw.size() && raw[i] == '\n')
                ++i;
            continue;
        }
        char32_t c = 0;
        const size_t length = readReference(raw, j, c);
        if (!length)
            fail(QStringLiteral("an unknown entity or bad character reference"));
        AppendUtf8(out, c);
        i = j + length;
    }
}

std::optional<std::string_view> XmlReader::rawAttribute(std::string_view name) const
{
    // Matches by local name, so "r" also finds "x:r", and the first match wins. The value is
    // returned undecoded as a view into the buffer.
    for (const Attribute& a : m_attributes)
        if (localPart(a.name) == name)
            return a.value;
    return std::nullopt;
}

bool XmlReader::attribute(std::string_view name, std::string& value) const
{
    // 'value' is cleared even when the attribute is absent, in which case the result is false.
    const auto raw = rawAttribute(name);
    value.clear();
    if (!raw)
        return false;
    decodeInto(*raw, value);
    return true;
}

} // namespace workbook::detail
