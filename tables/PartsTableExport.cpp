/*
 * Writes one CSV table per brand from the catalogue query, splitting a brand over numbered files
 * when a row limit is reached and removing numbered files an earlier run left beyond the last one
 * written. run() sets the window labels, joins the trade group ids into a comma list, then calls
 * exportBrand for each brand in turn. exportBrand fills and opens the query, reserves a file stem
 * and streams rows through TableFile, which buffers UTF-8 text and puts each file in place through
 * QSaveFile. m_usedNames is shared across all brands of a run, so reserveName never hands out a
 * name twice; m_written and m_removed collect the paths created and deleted. A stop request seen
 * through the window ends the run with StopExportData.
 */
#include "tables/PartsTableExport.h"

#include "catalogue/CatalogueQuery.h"
#include "harvest/TextHelpers.h"
#include "platform/Error.h"
#include "platform/FolderPath.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <utility>

namespace {

// Each label keeps its prefix; updates append the value after the "::".
const QString kTotalPrefix = QStringLiteral("TOTAL PROCESSING BRANDS :: ");
const QString kBrandPrefix = QStringLiteral("ACTIVE BRAND :: ");
const QString kCountPrefix = QStringLiteral("COUNT ROWS FOR ACTIVE BRAND :: ");
const QString kProgressPrefix = QStringLiteral("PROGRESS FOR ACTIVE BRAND :: ");

// appendLine flushes once the buffer holds at least this much, so every write but the last is at
// least 256 KB.
constexpr qsizetype kFlushBytes = 256 * 1024;

// With the empty separator (the "none" item) only a quote, CR or LF forces quoting.
bool needsQuoting(QStringView value, QStringView separator)
{
    for (const QChar c : value) {
        if (c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return !separator.isEmpty() && value.contains(separator);
}

// Inner quotes are doubled: a"b becomes "a""b".
void appendQuoted(QString& out, QStringView value)
{
    out += u'"';
    for (const QChar c : value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

// The part number as the formula ="value", so spreadsheets keep its leading zeros and blanks.
void appendReference(QString& out, QStringView value, QStringView separator)
{
    // A plain value such as 0012 becomes the unquoted field ="0012".
    if (!needsQuoting(value, separator)) {
        out += u"=\"";
        out += value;
        out += u'"';
        return;
    }
    // Quotes doubled once for the formula's string and once more for the CSV field.
    QString formula = QStringLiteral("=");
    // Example: a"b becomes the formula ="a""b", and that becomes the field "=""a""""b""".
    appendQuoted(formula, value);
    appendQuoted(out, formula);
}

// One table file of a brand, written beside its final name and put in place when finished, so
// a failed write never replaces an earlier table with half a one.
class TableFile
{
public:
    // Throws FileError when the file cannot be opened; otherwise the buffer starts with the UTF-8
    // BOM and the header, so every finished table has at least its header line.
    TableFile(const QString& path, const QString& header) : m_file(path)
    {
        // Unbuffered: the file's own buffer would hide a failed write until the commit.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw FileError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), m_file.errorString()));
        // m_open means finish() is still due; the destructor checks it.
        m_open = true;
        m_buffer.reserve(kFlushBytes + 4096);
        m_buffer.append("\xEF\xBB\xBF");
        appendLine(header);
    }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // A run ended by an error keeps the lines written so far; nothing here may throw over it.
    ~TableFile()
    {
        // Already finished, or abandoned after a failed write: nothing is left to commit.
        if (!m_open)
            return;
        try {
            finish();
        } catch (const AppError&) {
            // The error that ended the run is the one reported.
        }
    }

    void appendLine(const QString& line)
    {
        // Every line ends in CR LF; firstRowNamesBrand takes the first CR LF as the end of the
        // header.
        m_buffer.append(line.toUtf8());
        m_buffer.append("\r\n", 2);
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }

    // Writes what is left and puts the file in place.
    void finish()
    {
        flush();
        // Cleared before the commit, so a failing commit is not tried again by the destructor.
        m_open = false;
        if (!m_file.commit())
            throw FileError(QStringLiteral("Cannot save file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    }

private:
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        // A short write cancels the save: the target keeps its earlier contents, and m_open is
        // cleared so the destructor does nothing more.
        if (m_file.write(m_buffer) != m_buffer.size()) {
            m_open = false;
            const QString reason = m_file.errorString();
            m_file.cancelWriting();
            throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(m_file.fileName()), reason));
        }
        m_buffer.resize(0); // keeps the capacity
    }

    QSaveFile m_file;
    QByteArray m_buffer;
    bool m_open = false;
};

// True when the table at 'path' is one of ours whose first row names 'brandName': its
// manufacturer field follows the artid, between the separators of either item or none.
bool firstRowNamesBrand(const QString& path, const QString& brandName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 64 KB are read; a header without CR LF in that span counts as not ours.
    const QByteArray head = file.read(64 * 1024);
    const qsizetype headerEnd = head.indexOf("\r\n");
    if (headerEnd < 0)
        return false;
    // Everything after the header; only the start of the first row is examined.
    const QString row = QString::fromUtf8(head.mid(headerEnd + 2));
    // PartsTableLine writes the artid as plain digits, so a row of ours starts with at least one
    // digit.
    qsizetype digits = 0;
    while (digits < row.size() && row[digits] >= u'0' && row[digits] <= u'9')
        ++digits;
    if (digits == 0)
        return false;
    QString quoted;
    appendQuoted(quoted, brandName);
    const QStringView rest = QStringView(row).mid(digits);
    // Example: brand ACME with ";" matches a row starting 42;"ACME"; and with no separator one
    // starting 42"ACME".
    for (const QString& separator :
         {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("\t"), QString()}) {
        if (rest.startsWith(separator + quoted + separator))
            return true;
    }
    return false;
}

} // namespace

// Any item other than 0, 1 or 2 gives the empty separator, and fields are then joined with nothing
// between them.
QString PartsTableSeparator(int item)
{
    switch (item) {
    case 0:
        return QStringLiteral(";");
    case 1:
        return QStringLiteral(",");
    case 2:
        return QStringLiteral("\t");
    default:
        return QString();
    }
}

// Text that is not a settings integer gives kDefaultMaxRows; a parsed 0 or negative value is kept,
// and exportBrand then never splits.
int PartsTableMaxRows(const QString& text)
{
    int value = 0;
    return ParseSettingsInteger(text, value) ? value : kDefaultMaxRows;
}

// gaidList goes into the SQL as given, so it must be the comma-joined numbers that run() builds;
// an empty list leaves out the group filter. Rows come ordered by CODEPART.
QStringList PartsTableQuery(int supid, const QString& gaidList)
{
    QStringList lines{QStringLiteral("SELECT DISTINCT "),
                      QStringLiteral("     P.ARTID AS ARTID, "),
                      QStringLiteral("     P.GAID AS GAID, "),
                      QStringLiteral("     (S.BRAND) AS NAMEBRAND, "),
                      QStringLiteral("     P.CODEPART AS CODEPART "),
                      QStringLiteral("FROM PARTS AS P"),
                      QStringLiteral("     LEFT JOIN SUPPLIERS AS S ON (S.SUPID = P.SUPID)"),
                      QStringLiteral("WHERE (P.SUPID = %1) ").arg(supid)};
    if (!gaidList.isEmpty())
        lines << QStringLiteral("   AND P.GAID IN (") + gaidList + QLatin1Char(')');
    lines << QStringLiteral("ORDER BY CODEPART ");
    return lines;
}

QString PartsTableHeader(const QString& separator)
{
    const QStringList names{QStringLiteral("\"artid\""), QStringLiteral("\"manufacturer\""),
                            QStringLiteral("\"reference\""), QStringLiteral("\"name\""),
                            QStringLiteral("\"price\"")};
    return names.join(separator);
}

QString PartsTableLine(int artid, const QString& brand, const QString& partNumber, const QString& groupName,
                       const QString& separator)
{
    QString line;
    line.reserve(24 + brand.size() + partNumber.size() + groupName.size() + 4 * separator.size());
    line += QString::number(artid);
    line += separator;
    appendQuoted(line, brand);
    line += separator;
    appendReference(line, partNumber, separator);
    line += separator;
    appendQuoted(line, groupName);
    line += separator;
    // The price column is always 0.
    line += u'0';
    return line;
}

PartsTableExport::PartsTableExport(CatalogueQuery& query, RunWindow& window, PartsTableSettings settings)
    : m_query(query), m_window(window), m_settings(std::move(settings))
{
}

void PartsTableExport::run()
{
    m_window.setLabel(RunLabel::Total, kTotalPrefix + TextBetween(m_settings.brandsTitle, QStringLiteral("["),
                                                                  QStringLiteral("]")));
    m_window.setLabel(RunLabel::ActiveItem, kBrandPrefix);
    m_window.setLabel(RunLabel::Count, kCountPrefix);
    m_window.setLabel(RunLabel::Progress, kProgressPrefix);
    m_window.setLabel(RunLabel::Status, QStringLiteral("Preparating tables ..."));

    // With the trailing separator, file names are appended to m_folder directly.
    m_folder = WithTrailingSeparator(m_settings.folder);
    QStringList gaids;
    for (const int gaid : std::as_const(m_settings.tradeGroups))
        gaids << QString::number(gaid);
    // Example: groups 3 and 17 give "3,17"; no groups give "", so every group of the brand is
    // exported.
    m_gaidList = gaids.join(QLatin1Char(','));

    for (const PartsTableBrand& brand : std::as_const(m_settings.brands)) {
        m_window.setLabel(RunLabel::ActiveItem, kBrandPrefix + brand.name);
        m_window.setLabel(RunLabel::Status, QStringLiteral("Loading data about brand ..."));
        // Gives the window the chance to register a stop before the check.
        m_window.processPendingEvents();
        // A stop answered while a brand loads counts at once, not only at the brand's first row.
        throwIfStopped();
        exportBrand(brand);
    }
}

void PartsTableExport::throwIfStopped() const
{
    if (m_window.stopRequested())
        throw StopExportData();
}

// The name is cached per gaid, an empty one too, so tradeGroupName is asked at most once per group
// in a run; without a callback every name is empty.
QString PartsTableExport::groupName(int gaid)
{
    const auto it = m_groupNames.constFind(gaid);
    if (it != m_groupNames.constEnd())
        return *it;
    const QString name = m_settings.tradeGroupName ? m_settings.tradeGroupName(gaid) : QString();
    m_groupNames.insert(gaid, name);
    return name;
}

// The first candidate not yet used wins; when all are used, the last one gets "_2", "_3" and so on
// until free. Example: ACME and ACME_12 used gives ACME_12_2.
QString PartsTableExport::reserveName(const QStringList& candidates)
{
    for (const QString& name : candidates) {
        if (!m_usedNames.contains(name)) {
            m_usedNames.insert(name);
            return name;
        }
    }
    for (int n = 2;; ++n) {
        const QString name = candidates.last() + QLatin1Char('_') + QString::number(n);
        if (!m_usedNames.contains(name)) {
            m_usedNames.insert(name);
            return name;
        }
    }
}

void PartsTableExport::removeStaleParts(const QString& stem, int firstStale, const QString& brandName)
{
    // Split files come numbered without gaps, so the first missing number ends an earlier run's.
    for (int n = firstStale;; ++n) {
        const QString name = stem + QLatin1Char('_') + QString::number(n);
        const QString path = m_folder + name + QStringLiteral(".csv");
        const QFileInfo info(path);
        // The scan ends at the first missing number, at anything that is not a plain file, or at a
        // symbolic link, which is never removed.
        if (!info.isFile() || info.isSymLink())
            return;
        // A name this run wrote itself is passed over, not removed, and the scan goes on.
        if (m_usedNames.contains(name))
            continue;
        // Another brand's table may carry the name (a stem taken twice gets "_" + its SUPID).
        if (!firstRowNamesBrand(path, brandName))
            return;
        if (!QFile::remove(path))
            throw FileError(
                QStringLiteral("Cannot remove the older table \"%1\".").arg(QDir::toNativeSeparators(path)));
        // Every removed path is recorded in m_removed.
        m_removed << path;
    }
}

void PartsTableExport::exportBrand(const PartsTableBrand& brand)
{
    // Closes the query on every way out of exportBrand, returns and exceptions included.
    struct QueryCloser
    {
        CatalogueQuery& query;
        ~QueryCloser() { query.close(); }
    } closer{m_query};
    m_query.close();
    m_query.clearSql();
    for (const QString& line : PartsTableQuery(brand.supid, m_gaidList))
        m_query.addSql(line);
    m_query.open();
    m_query.first();
    // A brand without rows writes no file, reserves no name and removes no older parts.
    if (m_query.eof())
        return;

    qint64 counter = 0;
    // The label shows this brand's exact count however it ends, a stop before its first row included.
    struct ProgressLabel
    {
        RunWindow& window;
        // A reference, so the destructor shows the count as it stands when the brand ends.
        const qint64& counter;
        ~ProgressLabel() { window.setLabel(RunLabel::Progress, kProgressPrefix + QString::number(counter)); }
    } finalLabel{m_window, counter};

    m_window.setLabel(RunLabel::Count, kCountPrefix + QString::number(m_query.recordCount()));
    m_window.setLabel(RunLabel::Status, QStringLiteral("Saving data ..."));
    m_window.processPendingEvents();
    throwIfStopped();

    QString stem = CleanCode(brand.name);
    const QString supid = QString::number(brand.supid);
    // A name without letters or digits would give ".csv", a hidden file.
    if (stem.isEmpty())
        stem = supid;
    // A second brand with the same cleaned name gets the stem plus "_" and its SUPID.
    stem = reserveName({stem, stem + QLatin1Char('_') + supid});

    const QString header = PartsTableHeader(m_settings.separator);
    const QString& separator = m_settings.separator;
    const int maxRows = m_settings.maxRows;
    // Optional so a finished file can be destroyed and the next part built in its place.
    std::optional<TableFile> file;
    file.emplace(m_folder + stem + QStringLiteral(".csv"), header);
    // Each table path is recorded as soon as its file is created.
    m_written << m_folder + stem + QStringLiteral(".csv");

    // An earlier run may have split this brand into more files than this one writes.
    const QString brandName = m_query.fieldAsString(QStringLiteral("NAMEBRAND"));
    EventPacer pacer(m_settings.eventInterval);
    int part = 1;
    while (!m_query.eof()) {
        // Example: with maxRows 1000, row 1001 goes to stem_2.csv and row 2001 to stem_3.csv;
        // counter > 0 keeps the first file from being closed before it has a row.
        if (maxRows >= 1 && counter > 0 && counter % maxRows == 0) {
            file->finish();
            file.reset();
            ++part;
            // A single candidate: when stem_2 is already taken, reserveName gives stem_2_2.
            const QString name = reserveName({stem + QLatin1Char('_') + QString::number(part)});
            file.emplace(m_folder + name + QStringLiteral(".csv"), header);
            m_written << m_folder + name + QStringLiteral(".csv");
        }
        ++counter;
        file->appendLine(PartsTableLine(m_query.fieldAsInteger(QStringLiteral("ARTID")),
                                        m_query.fieldAsString(QStringLiteral("NAMEBRAND")),
                                        m_query.fieldAsString(QStringLiteral("CODEPART")),
                                        groupName(m_query.fieldAsInteger(QStringLiteral("GAID"))),
                                        separator));
        // Progress and event handling happen only when the pacer says so, not at every row.
        if (pacer.due()) {
            m_window.setLabel(RunLabel::Progress, kProgressPrefix + QString::number(counter));
            m_window.processPendingEvents();
        }
        m_query.next();
        // Checked after each row: the current file is put in place with the rows so far and older
        // parts beyond it are removed before the run stops.
        if (m_window.stopRequested()) {
            file->finish();
            // Numbers above the last part written can only come from an earlier run.
            removeStaleParts(stem, part + 1, brandName);
            throw StopExportData();
        }
    }
    file->finish();
    removeStaleParts(stem, part + 1, brandName);
}
