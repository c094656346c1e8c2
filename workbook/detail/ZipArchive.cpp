/*
 * Opens a zip package read-only with libzip and lists its entries. The constructor rejects
 * archives that are not zips, are damaged, encrypted, or name a part twice ignoring ASCII case.
 * find() looks parts up by folded name, and open() hands back an EntrySource stream after checking
 * the part's inflated size and ratio. read() drains such a stream into a string. Each failure
 * throws WorkbookError with the shown name, never the path.
 */
#include "workbook/detail/ZipArchive.h"

#include "workbook/WorkbookError.h"

#include <QFile>

#include <algorithm>
#include <unordered_set>
#include <zip.h>

namespace workbook::detail {

// Only bytes 'A' to 'Z' change, so "XL/Workbook.xml" becomes "xl/workbook.xml" and non-ASCII bytes
// stay as they are.
std::string FoldedPartName(std::string_view name)
{
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

namespace {

// Owns the libzip file handle it is given and closes it when destroyed.
class EntrySource final : public ByteSource
{
public:
    EntrySource(zip_file_t* file, uint64_t declared, QString what)
        : m_file(file), m_declared(declared), m_what(std::move(what))
    {
    }
    ~EntrySource() override { zip_fclose(m_file); }
    size_t read(char* into, size_t max) override
    {
        const zip_int64_t n = zip_fread(m_file, into, max);
        if (n < 0)
            throw WorkbookError(QStringLiteral("The workbook %1 is damaged (%2).")
                                    .arg(m_what, QString::fromUtf8(zip_file_strerror(m_file))));
        // The total counts across all calls, so a stream that inflates past the size the archive
        // declared throws on the read that crosses it.
        m_total += uint64_t(n);
        if (m_total > m_declared)
            throw WorkbookError(
                QStringLiteral("The workbook %1 is damaged: a part is longer than it says.").arg(m_what));
        return size_t(n);
    }

private:
    zip_file_t* m_file;
    uint64_t m_declared;
    uint64_t m_total = 0;
    QString m_what;
};

} // namespace

ZipArchive::ZipArchive(const QString& path, const QString& shownName) : m_shown(shownName)
{
    const QString& what = m_shown;
    int error = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        // A missing or unreadable file is reported as unreadable, not as damaged; any other open
        // error counts as damage.
        if (error == ZIP_ER_NOZIP)
            throw WorkbookError(QStringLiteral("The file %1 is not a workbook.").arg(what));
        if (error == ZIP_ER_OPEN || error == ZIP_ER_READ || error == ZIP_ER_NOENT)
            throw WorkbookError(QStringLiteral("The file %1 cannot be read (%2).").arg(what, reason));
        throw WorkbookError(QStringLiteral("The workbook %1 is damaged (%2).").arg(what, reason));
    }
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    std::unordered_set<std::string> seen;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // ZIP_FL_ENC_RAW keeps the name's stored bytes unconverted, so names compare byte for
        // byte.
        const char* raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        // A constructor that throws never runs the destructor, so each throw here first frees
        // m_zip itself.
        if (!raw || zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0) {
            zip_discard(m_zip);
            throw WorkbookError(QStringLiteral("The workbook %1 is damaged.").arg(what));
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            zip_discard(m_zip);
            throw WorkbookError(QStringLiteral("The workbook %1 is encrypted.").arg(what));
        }
        m_names.emplace_back(raw);
        m_folded.push_back(FoldedPartName(m_names.back()));
        // Names are compared folded, so "xl/A.xml" and "xl/a.xml" count as the same part; this
        // keeps find() unambiguous.
        if (!seen.insert(m_folded.back()).second) {
            zip_discard(m_zip);
            throw WorkbookError(
                QStringLiteral("The workbook %1 is damaged: it names a part twice.").arg(what));
        }
    }
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

// A linear scan; the constructor guarantees at most one match.
int64_t ZipArchive::find(std::string_view partName) const
{
    const std::string key = FoldedPartName(partName);
    for (size_t i = 0; i < m_folded.size(); ++i)
        if (m_folded[i] == key)
            return int64_t(i);
    return -1;
}

std::unique_ptr<ByteSource> ZipArchive::open(int64_t index) const
{
    const QString& what = m_shown;
    zip_stat_t st;
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw WorkbookError(QStringLiteral("The workbook %1 is damaged.").arg(what));
    // Without a known compressed size the ratio is 1, so only the size limit can refuse the part.
    const uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : st.size;
    // Parts up to 1 MiB skip the ratio test. A 2 MiB part stored in 1 KiB gives 2097152 / 1024 =
    // 2048 > 1000 and is refused; max(…, 1) avoids dividing by zero.
    if (st.size > uint64_t(WorkbookLimits::kMaxPartBytes) ||
        (st.size > (1u << 20) && st.size / std::max<uint64_t>(compressed, 1) > kMaxRatio))
        throw WorkbookError(
            QStringLiteral("The workbook %1 is refused: its part %2 would inflate to %3 bytes.")
                .arg(what, QString::fromStdString(m_names[size_t(index)]))
                .arg(st.size));
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        throw WorkbookError(QStringLiteral("The workbook %1 is damaged (%2).")
                                .arg(what, QString::fromUtf8(zip_strerror(m_zip))));
    // The declared size goes to EntrySource so a stream longer than it is stopped while reading.
    return std::make_unique<EntrySource>(file, st.size, what);
}

std::string ZipArchive::read(int64_t index) const
{
    const auto source = open(index);
    std::string out;
    char buffer[64 * 1024];
    // Ends when read returns 0, at the end of the entry.
    while (const size_t n = source->read(buffer, sizeof buffer))
        out.append(buffer, n);
    return out;
}

} // namespace workbook::detail
