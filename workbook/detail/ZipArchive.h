#pragma once

#include "workbook/detail/ByteSource.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace workbook::detail {

// A part name in the form names are compared in: ASCII letters in lower case.
std::string FoldedPartName(std::string_view name);

// A zip package opened read-only, with the bounds that keep a hostile archive from exhausting
// memory or time: a part is only inflated when it is at most WorkbookLimits::kMaxPartBytes and, above
// 1 MiB, at most kMaxRatio times its compressed size; a part that inflates past its declared size
// or fails its checksum ends the read. Throws WorkbookError for a file that is not a zip archive,
// is damaged or encrypted, or names a part twice.
class ZipArchive
{
public:
    static constexpr uint64_t kMaxRatio = 1000;

    // 'shownName' names the workbook in error messages (the user's file, not a converted copy).
    ZipArchive(const QString& path, const QString& shownName);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    zip* handle() const { return m_zip; }
    int64_t count() const { return int64_t(m_names.size()); }
    // Entry names as stored (raw bytes).
    const std::string& name(int64_t index) const { return m_names[size_t(index)]; }
    const std::string& foldedName(int64_t index) const { return m_folded[size_t(index)]; }
    // Index of a part by name, ignoring letter case as package part names do; -1 when missing.
    int64_t find(std::string_view partName) const;

    // A stream over the inflated part, with the bounds above.
    std::unique_ptr<ByteSource> open(int64_t index) const;
    // The whole inflated part, for the small ones (relationships, content types, workbook).
    std::string read(int64_t index) const;

private:
    QString m_shown;
    zip* m_zip = nullptr;
    std::vector<std::string> m_names;
    std::vector<std::string> m_folded;
};

} // namespace workbook::detail
