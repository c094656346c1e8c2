/*
 * Implements Workbook on top of a BookData. open picks a reader from the file's first bytes and
 * its suffix, and every later call forwards to the BookData it built. Compound files and
 * .xls/.xlsb/.ods names are first converted by an office program into a temporary folder, and that
 * folder is handed to the BookData so the converted copy lives as long as the workbook. Zip
 * packages are read directly, and .csv/.tsv/.txt files are read as text tables. The setters check
 * the position, the value and the array-formula lock before touching the cell store, so a rejected
 * write leaves the cells unchanged.
 */
#include "workbook/Workbook.h"

#include "workbook/detail/BookData.h"
#include "workbook/detail/OfficeConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// These suffixes are consulted only after the content tests in open, so a .csv that starts with
// the zip signature is still read as a package.
const QStringList kTableSuffixes = {QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("txt")};
const QStringList kConvertedSuffixes = {QStringLiteral("xls"), QStringLiteral("xlsb"), QStringLiteral("ods")};

const QByteArray kZipMagic("PK\x03\x04", 4);
const QByteArray kCompoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// An encrypted .xlsx is a compound file with a stream of this name.
bool holdsEncryptedPackage(QFile& file)
{
    // The name is matched as raw bytes, and it can straddle two reads, so the last name.size()
    // bytes of each block are carried into the next one.
    static const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    // open has already read the 8-byte head, so the search starts again from the beginning.
    file.seek(0);
    QByteArray tail;
    while (!file.atEnd()) {
        const QByteArray block = tail + file.read(1 << 20);
        if (block.contains(name))
            return true;
        tail = block.right(name.size());
        // Stops when a read added nothing beyond the carried tail, for example a read of 0 bytes,
        // so the loop cannot spin without progress.
        if (block.size() <= tail.size())
            break;
    }
    return false;
}

void checkPosition(int row, int column)
{
    // Same bounds that cellText applies, but a write outside the sheet throws, while a read there
    // returns empty text.
    if (row < 1 || row > Workbook::kMaxRow || column < 1 || column > Workbook::kMaxColumn)
        throw WorkbookError(
            QStringLiteral("The cell at row %1, column %2 is outside the sheet.").arg(row).arg(column));
}

// As a spreadsheet refuses to change part of an array formula.
void checkUnlocked(const workbook::detail::BookData& data, int row, int column)
{
    if (data.isLocked(row, column))
        throw WorkbookError(QStringLiteral("The cell at row %1, column %2 is part of an array formula.")
                                .arg(row)
                                .arg(column));
}

} // namespace

Workbook::Workbook(std::unique_ptr<workbook::detail::BookData> data) : m_data(std::move(data)) {}

Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::open(const QString& path, const std::function<bool()>& keepWaiting)
{
    const QFileInfo info(path);
    const QString shown = info.fileName();
    QFile file(path);
    // A folder, a missing path and an unreadable file all get the same message.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("The file %1 cannot be opened.").arg(shown));
    const QByteArray head = file.read(8);
    const QString suffix = info.suffix().toLower();

    std::unique_ptr<workbook::detail::BookData> data;
    const bool isZip = head.startsWith(kZipMagic);
    const bool isCompound = head.startsWith(kCompoundMagic);
    // Checked before any conversion, so an encrypted package is never handed to the office
    // program.
    if (isCompound && holdsEncryptedPackage(file))
        throw WorkbookError(QStringLiteral("The workbook %1 is protected by a password.").arg(shown));
    file.close();
    // Content wins over the name: a compound file is converted whatever it is called, and a
    // .xls/.xlsb/.ods name is converted even when it starts with the zip signature.
    if (isCompound || kConvertedSuffixes.contains(suffix)) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvinel-convert-XXXXXX"));
        if (!folder->isValid())
            throw WorkbookError(QStringLiteral("No temporary folder for converting %1.").arg(shown));
        // The conversion gets a two-minute limit, and keepWaiting is passed on so the caller can
        // end it early.
        const QString converted = workbook::detail::ConvertWithOffice(info.absoluteFilePath(), folder->path(),
                                                                      std::chrono::minutes(2), keepWaiting);
        data = workbook::detail::OpenPackageBook(converted, shown);
        // Moving the folder into the book keeps the converted file until the book is destroyed; if
        // OpenPackageBook throws, the folder is still a local unique_ptr and is removed on the way
        // out.
        data->conversion = std::move(folder);
    } else if (isZip) {
        data = workbook::detail::OpenPackageBook(info.absoluteFilePath(), shown);
    } else if (kTableSuffixes.contains(suffix)) {
        data = workbook::detail::OpenCsvBook(info.absoluteFilePath());
    } else {
        throw WorkbookError(QStringLiteral("The file %1 is not a workbook.").arg(shown));
    }
    // This is the path the user gave, not the converted copy, so saveCopyAs compares targets
    // against the real source.
    data->sourcePath = info.absoluteFilePath();
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Workbook>(new Workbook(std::move(data)));
}

bool Workbook::officeConversionAvailable()
{
    return !workbook::detail::OfficeProgram().isEmpty();
}

int Workbook::lastRow() const
{
    return m_data->cells.lastRow();
}

int Workbook::lastColumn() const
{
    return m_data->cells.lastColumn();
}

QString Workbook::cellText(int row, int column) const
{
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
        return {};
    return m_data->text(m_data->cells.value(row, column));
}

void Workbook::setCellText(int row, int column, const QString& text)
{
    checkPosition(row, column);
    // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts twice toward the 32,767 limit.
    if (text.size() > 32767)
        throw WorkbookError(
            QStringLiteral("A text of %1 characters does not fit in a cell.").arg(text.size()));
    checkUnlocked(*m_data, row, column);
    const QByteArray utf8 = text.toUtf8();
    // Every write appends a new string to the pool, and text from an earlier write to the same
    // cell stays there.
    const uint32_t index = m_data->cells.addText(std::string_view(utf8.constData(), size_t(utf8.size())));
    m_data->cells.setValue(row, column, {workbook::detail::CellKind::Text, index});
}

void Workbook::setCellNumber(int row, int column, double value)
{
    checkPosition(row, column);
    // NaN and infinities are refused because NumberText would show them as "#NUM!" or "#DIV/0!".
    if (!std::isfinite(value))
        throw WorkbookError(
            QStringLiteral("The value for row %1, column %2 is not a number.").arg(row).arg(column));
    checkUnlocked(*m_data, row, column);
    // addNumber decides the kind: 7.0 is stored inline as Integer 7, while 7.5 goes into the
    // numbers table.
    m_data->cells.setValue(row, column, m_data->cells.addNumber(value));
}

void Workbook::saveCopyAs(const QString& path)
{
    // canonicalFilePath is empty for a file that does not exist yet, so a new target skips the
    // check; for an existing one, links and relative paths that name the source still compare
    // equal.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && target == QFileInfo(m_data->sourcePath).canonicalFilePath())
        throw WorkbookError(QStringLiteral("The copy of %1 cannot be saved over the workbook itself.")
                                .arg(QFileInfo(m_data->sourcePath).fileName()));
    // BookData::saveCopyAs expects an absolute path.
    m_data->saveCopyAs(QFileInfo(path).absoluteFilePath());
}
