#include "export/PriceExportRun.h"

#include "export/ExportFileList.h"
#include "harvest/PriceJob.h"
#include "harvest/SiteTable.h"
#include "history/ChangeReport.h"
#include "history/HistorySink.h"
#include "platform/EventPacer.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

const QString kChangedSuffix = QStringLiteral(".changed.xlsx");
const QString kInterruptedSuffix = QStringLiteral(".interrupted.xlsx");
const QString kFilePrefix = QStringLiteral("ACTIVE FILE :: ");
const QString kCountPrefix = QStringLiteral("COUNT ROWS FOR ACTIVE FILE :: ");
const QString kProgressPrefix = QStringLiteral("PROGRESS FOR ACTIVE FILE :: ");
// One pass of the batch wait: long enough to cost nothing, short enough to answer Escape at once.
constexpr std::chrono::milliseconds kWaitPass{30};

} // namespace

struct PriceExportRun::FileColumns
{
    int manufacturer = 0;
    int reference = 0;
    int price = 0;
};

int ExportThreadCount(const QString& threadsText)
{
    bool ok = false;
    const qlonglong n = threadsText.toLongLong(&ok);
    if (!ok || n < 1)
        return PriceExportRun::kDefaultThreads;
    return int(std::min<qlonglong>(n, PriceExportRun::kMaxThreads));
}

PriceExportRun::PriceExportRun(PriceSheetOpener opener, std::chrono::milliseconds deadline)
    : m_opener(std::move(opener)), m_deadline(deadline)
{
}

PriceExportRun::~PriceExportRun()
{
    stopWorkers();
}

void PriceExportRun::prepareWorkerSlots(const QString& threadsText)
{
    stopWorkers();
    m_slots.resize(size_t(ExportThreadCount(threadsText)));
}

void PriceExportRun::stopWorkers()
{
    PreparationTables::StopExportWorkers(m_slots);
    // The session closes with the run, not at the next one; a worker still in a request keeps its own.
    m_session.reset();
    m_lot.reset();
}

FetchCounts PriceExportRun::counts() const
{
    FetchCounts counts;
    for (const RowResult& r : m_rowResults)
        counts.add(r.fetch.outcome);
    return counts;
}

FetchCounts PriceExportRun::fileCounts(const QString& fileName) const
{
    FetchCounts counts;
    for (const RowResult& r : m_rowResults)
        if (r.file == fileName)
            counts.add(r.fetch.outcome);
    return counts;
}

int PriceExportRun::workerCount() const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(), [](const auto& w) { return w != nullptr; }));
}

QString PriceExportRun::copyName(const QString& fileName, const QString& suffix)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + suffix;
}

void PriceExportRun::saveCopy(PriceSheet& sheet, const QString& suffix)
{
    const QString path = uniqueCopyPath(m_currentFile, suffix);
    sheet.saveCopyAs(path);
    m_copyNames.insert(QFileInfo(path).fileName());
    m_writtenCopies << path;
}

QString PriceExportRun::uniqueCopyPath(const QString& fileName, const QString& suffix) const
{
    // prices.xls and prices.xlsx would share a copy, the later one silently replacing the
    // earlier one's prices: a name already written in this run takes the full source name.
    QString name = copyName(fileName, suffix);
    if (m_copyNames.contains(name))
        name = fileName + suffix;
    const QString base = name.left(name.size() - suffix.size());
    for (int n = 2; m_copyNames.contains(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n) + suffix;
    return m_folder + name;
}

void PriceExportRun::run(RunWindow& window, const std::shared_ptr<InternetSession>& session,
                         const Inputs& inputs)
{
    m_session = session;
    m_lot = std::make_shared<ParkingLot>();
    m_handed = 0;
    m_writtenCopies.clear();
    m_copyNames.clear();
    m_rowResults.clear();
    m_folder = WorkingFolderPath(inputs.folderText);
    m_factor = ParsePriceText(inputs.factorText).value_or(1.0);
    m_searchPage = SiteField(inputs.siteTemplate, QStringLiteral("searchpage"));
    m_startLine = SiteField(inputs.siteTemplate, QStringLiteral("getstartline"));
    m_nextStartLine = SiteField(inputs.siteTemplate, QStringLiteral("getnextstartline"));
    m_pricePattern = SiteField(inputs.siteTemplate, QStringLiteral("getprice"));
    m_stripSet = SiteField(inputs.siteTemplate, QStringLiteral("cleancodepartonly"));
    m_editOnlyZeroPrices = inputs.editOnlyZeroPrices;
    m_history = inputs.history;
    m_supplierRow = inputs.supplierRow;
    m_supplierCaption = inputs.supplierCaption;
    m_historyRunStart = true;
    if (m_slots.empty())
        m_slots.resize(kDefaultThreads);

    window.setLabel(RunLabel::Total, QStringLiteral("NUMBER OF REMAINING REQUESTS :: "));
    window.setLabel(RunLabel::ActiveItem, kFilePrefix);
    window.setLabel(RunLabel::Count, kCountPrefix);
    window.setLabel(RunLabel::Progress, kProgressPrefix);
    window.setLabel(RunLabel::Status, QStringLiteral("Exporting prices ..."));
    window.processPendingEvents();

    for (const QString& fileName : inputs.checkedFiles) {
        if (!QFileInfo(m_folder + fileName).isFile())
            continue;
        runFile(window, fileName);
    }
}

void PriceExportRun::runFile(RunWindow& window, const QString& fileName)
{
    m_currentFile = fileName;
    m_fileStartMs = HistoryNowMs();
    m_fileObservations.clear();
    window.setLabel(RunLabel::Status,
                    QStringLiteral("Wait, openning file [") + fileName + QStringLiteral("] ..."));
    window.processPendingEvents();

    std::unique_ptr<PriceSheet> sheet;
    FileColumns columns;
    int lastRow = 0;
    // A conversion may take minutes: meanwhile the window repaints and answers Escape.
    const auto keepWaiting = [&window] {
        window.processPendingEvents();
        return !window.stopRequested();
    };
    try {
        sheet = m_opener(m_folder + fileName, keepWaiting);
        lastRow = sheet->lastRow();
        if (lastRow <= 1)
            return;
        const int lastColumn = sheet->lastColumn();
        for (int c = 1; c <= lastColumn; ++c) {
            // Exact words, letter case included; the rightmost of equal headers wins.
            const QString header = sheet->cellText(1, c);
            if (header == QLatin1String("manufacturer"))
                columns.manufacturer = c;
            else if (header == QLatin1String("reference"))
                columns.reference = c;
            else if (header == QLatin1String("price"))
                columns.price = c;
        }
        if (columns.manufacturer == 0 || columns.reference == 0)
            return;
        if (columns.price == 0) {
            columns.price = lastColumn + 1;
            sheet->setCellText(1, columns.price, QStringLiteral("price"));
        }
    } catch (...) {
        // Nothing of this file is priced yet, so a stop during its open leaves no copy of it.
        if (window.stopRequested())
            throw StopExportData();
        // Not processable: passed over without a copy and without a word.
        return;
    }

    window.setLabel(RunLabel::ActiveItem, kFilePrefix + fileName);
    window.setLabel(RunLabel::Count, kCountPrefix + QString::number(lastRow));
    window.setLabel(RunLabel::Status, QStringLiteral("Wait, file processing ..."));
    window.processPendingEvents();

    EventPacer pacer;
    for (int r = 2; r <= lastRow; ++r) {
        window.setLabel(RunLabel::Status, QStringLiteral("... for [") +
                                              sheet->cellText(r, columns.manufacturer) +
                                              QStringLiteral("] [") + sheet->cellText(r, columns.reference) +
                                              QStringLiteral("] !!!"));
        const double current = ParsePriceText(sheet->cellText(r, columns.price)).value_or(0.0);
        const bool onlyZero = m_editOnlyZeroPrices && m_editOnlyZeroPrices();
        if (!onlyZero || current == 0)
            handRow(window, *sheet, columns, r);
        window.setLabel(RunLabel::Progress, kProgressPrefix + QString::number(r));
        if (pacer.due())
            window.processPendingEvents();
        if (window.stopRequested())
            stop(window, *sheet, SaveFailure::Reported);
    }
    waitForBatch(window, *sheet);
    collect(*sheet);
    saveCopy(*sheet, kChangedSuffix);
    reportChanges(window);
}

void PriceExportRun::handRow(RunWindow& window, PriceSheet& sheet, const FileColumns& columns, int row)
{
    for (;;) {
        auto slot =
            std::find_if(m_slots.begin(), m_slots.end(), [](const auto& w) { return !w || w->isIdle(); });
        const bool handed = slot != m_slots.end();
        if (handed) {
            if (!*slot)
                *slot = std::make_unique<PreparationTables::TMyThread>(m_session, m_lot, m_deadline);
            PreparationTables::TMyThread& w = **slot;
            w.cell_row = row;
            w.cell_column = columns.price;
            w.brand = sheet.cellText(row, columns.manufacturer);
            w.codepart = sheet.cellText(row, columns.reference);
            w.S_searchpage = m_searchPage;
            w.S_getstartline = m_startLine;
            w.S_getnextstartline = m_nextStartLine;
            w.S_getprice = m_pricePattern;
            w.S_textforzaminacode = m_stripSet;
            w.value = 0;
            ++m_handed;
            w.assign();
        } else {
            window.setLabel(RunLabel::Status, QStringLiteral("Wait, processing of threads ..."));
            window.processPendingEvents();
            waitForBatch(window, sheet);
            collect(sheet);
        }
        if (window.stopRequested())
            stop(window, sheet, SaveFailure::Ignored);
        if (handed)
            return;
    }
}

void PriceExportRun::waitForBatch(RunWindow& window, PriceSheet& sheet)
{
    // Wakes when the last busy worker parks; between passes the window answers Escape.
    while (!m_lot->waitForAll(m_handed, kWaitPass)) {
        window.processPendingEvents();
        if (window.stopRequested())
            stop(window, sheet, SaveFailure::Ignored);
    }
}

void PriceExportRun::collect(PriceSheet& sheet)
{
    QList<Observation> observed;
    const qint64 observedAt = HistoryNowMs();
    for (const auto& w : m_slots) {
        if (!w || !w->hasResult())
            continue;
        if (w->value > 0)
            sheet.setCellNumber(w->cell_row, w->cell_column, w->value * m_factor);
        m_rowResults.push_back({m_currentFile, w->cell_row, w->brand, w->codepart, w->fetch, w->value});
        if (m_history)
            observed << rowObservation(*w, observedAt);
        w->clear();
    }
    if (m_history && !observed.isEmpty()) {
        m_fileObservations << observed;
        m_history->record(std::move(observed), std::exchange(m_historyRunStart, false));
    }
}

Observation PriceExportRun::rowObservation(const PreparationTables::TMyThread& w, qint64 at) const
{
    Observation o;
    o.observedMs = at;
    o.source = ObservationSource::Export;
    o.shopRow = m_supplierRow;
    o.shop = m_supplierCaption;
    o.brand = w.brand;
    o.part = w.codepart;
    o.outcome = w.fetch.outcome;
    if (o.outcome == FetchOutcome::Priced && w.value > 0)
        o.price = w.value;
    o.factor = m_factor;
    return o;
}

void PriceExportRun::reportChanges(RunWindow& window)
{
    if (!m_history || m_writtenCopies.isEmpty())
        return;
    QList<ObservationKey> keys;
    for (const Observation& o : m_fileObservations)
        keys << ObservationKey{o.shopRow, o.brand, o.part};
    // Before this file's first row: its own rows are not their own previous prices.
    const ChangeReport report =
        BuildChangeReport(m_fileObservations, m_history->lastPricedBefore(keys, m_fileStartMs));
    QString status = ChangeCountsText(report);
    try {
        SaveChangeReport(ChangeReportPath(m_writtenCopies.back()), report);
    } catch (const FileError& e) {
        // The copy is saved; the remaining files still get theirs.
        status += QStringLiteral(" (no change report: ") + e.message() + QLatin1Char(')');
    }
    window.setLabel(RunLabel::Status, status);
    window.processPendingEvents();
}

void PriceExportRun::stop(RunWindow& window, PriceSheet& sheet, SaveFailure onFailure)
{
    window.setLabel(RunLabel::Status, QStringLiteral("Wait, saving of already exported data ..."));
    window.processPendingEvents();
    // Results not collected yet are not written: the copy holds what was collected so far.
    try {
        saveCopy(sheet, kInterruptedSuffix);
    } catch (...) {
        if (onFailure == SaveFailure::Reported)
            throw;
    }
    throw StopExportData();
}
