#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace workbook::detail {

// A stream of bytes read front to back, such as an inflating zip entry.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Copies up to 'max' bytes into 'into'; 0 means the end. Throws WorkbookError on a failure.
    virtual size_t read(char* into, size_t max) = 0;
};

// Bytes already in memory; they must outlive the source.
class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
    size_t read(char* into, size_t max) override
    {
        const size_t n = std::min(max, m_bytes.size() - m_pos);
        std::memcpy(into, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
};

} // namespace workbook::detail
