#include "export/PriceExportRun.h"

#include "export/ExportFileList.h"
#include "export/PriceExportReport.h"
#include "harvest/PriceJob.h"
#include "harvest/SiteTable.h"
#include "history/ChangeReport.h"
#include "history/HistorySettings.h"
#include "history/HistorySink.h"
#include "platform/Dialogs.h"
#include "platform/EventPacer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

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
// A file this long whose pages were nearly all read but gave no price at all has most likely met
// a changed page layout rather than a shop without offers.
constexpr int kLayoutCheckRows = 20;
constexpr double kLayoutCheckReadShare = 0.9;

// The text of the exception being handled; call only inside a catch block.
QString CurrentErrorText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return ErrorMessage(error);
    } catch (...) {
        return QStringLiteral("it could not be read");
    }
}

QString Quoted(const QString& text)
{
    return text.contains(QLatin1Char(' ')) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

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

PriceExportRun::PriceExportRun(PriceSheetOpener opener, std::chrono::milliseconds deadline,
                               const PacingRules& pacing)
    : m_opener(std::move(opener)), m_deadline(deadline), m_pacing(pacing)
{
}

PriceExportRun::~PriceExportRun()
{
    stopWorkers();
}

void PriceExportRun::prepareWorkerSlots(const QString& threadsText)
{
    stopWorkers();
    m_threads = ExportThreadCount(threadsText);
}

bool PriceExportRun::start()
{
    prepareWorkerSlots(m_windowInputs.threadsText ? m_windowInputs.threadsText() : QString());
    return true;
}

void PriceExportRun::run(RunWindow& window)
{
    auto session = std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent),
                                                     m_windowInputs.limits);
    try {
        run(window, session, m_windowInputs.inputs ? m_windowInputs.inputs() : Inputs());
    } catch (const StopExportData&) {
        // The user's own stop is no failure: say what the run kept. A session that ends has nobody
        // left to answer a message.
        m_endMessages << stoppedMessage();
        if (!window.sessionEnding())
            UserDialogs().show(m_endMessages.last(), Dialogs::Icon::Information);
    }
    // The command line names these itself, with its exit status.
    if (const QString text = passedOverMessage(); !text.isEmpty() && !window.sessionEnding())
        UserDialogs().show(text, Dialogs::Icon::Warning);
}

QString PriceExportRun::stoppedMessage() const
{
    if (m_writtenCopies.isEmpty())
        return QStringLiteral("Export stopped before any copy was saved.");
    QStringList names;
    for (const QString& copy : m_writtenCopies) {
        names << QFileInfo(copy).fileName();
        if (m_writtenReports.contains(PriceReportPath(copy)))
            names << QFileInfo(PriceReportPath(copy)).fileName();
    }
    return QStringLiteral("Export stopped. The prices exported so far are kept in %1:\n%2")
        .arg(QDir::toNativeSeparators(m_folder), names.join(QLatin1Char('\n')));
}

QString PriceExportRun::passedOverMessage() const
{
    QStringList parts;
    if (!m_passedOver.isEmpty()) {
        QString text = QStringLiteral("Passed over without a copy:");
        for (const PassedOver& p : m_passedOver)
            text += QStringLiteral("\n") + p.file + QStringLiteral(": ") + p.reason;
        parts << text;
    }
    if (!m_replacedOpenCopies.isEmpty())
        parts << QStringLiteral("LibreOffice had these copies open while they were replaced; close them "
                                "there without saving and open them again to see the new prices:\n") +
                     m_replacedOpenCopies.join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\n"));
}

int PriceExportRun::rowsAsking() const
{
    return m_pool ? m_pool->outstanding() : 0;
}

void PriceExportRun::stopWorkers()
{
    // Workers waiting out a shop's pause end at once instead of lingering after the run.
    if (m_pacer)
        m_pacer->cancel();
    m_pacer.reset();
    // The session closes with the run, not at the next one; a worker still in a request keeps its own.
    m_pool.reset();
    m_threads = 0;
    m_asked.clear();
    m_answered.clear();
    m_session.reset();
}

FetchCounts PriceExportRun::counts() const
{
    FetchCounts counts;
    for (const RowResult& r : m_rowResults)
        counts.add(r.fetch);
    return counts;
}

FetchCounts PriceExportRun::fileCounts(const QString& fileName) const
{
    FetchCounts counts;
    for (const RowResult& r : m_rowResults)
        if (r.file == fileName)
            counts.add(r.fetch);
    return counts;
}

int PriceExportRun::workerCount() const
{
    return m_pool ? m_pool->workerCount() : 0;
}

QString PriceExportRun::copyName(const QString& fileName, const QString& suffix)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + suffix;
}

void PriceExportRun::saveCopy(PriceSheet& sheet, const QString& suffix)
{
    const QString path = uniqueCopyPath(m_currentFile, suffix);
    const QString name = QFileInfo(path).fileName();
    // LibreOffice keeps showing (and would save back) the file it opened, not ours.
    const bool openElsewhere =
        QFileInfo::exists(m_folder + QStringLiteral(".~lock.") + name + QLatin1Char('#'));
    sheet.saveCopyAs(path);
    if (openElsewhere)
        m_replacedOpenCopies << name;
    m_copyNames.insert(QFileInfo(path).fileName());
    m_writtenCopies << path;
}

void PriceExportRun::saveReport(const QString& copyPath)
{
    std::vector<PriceReportRow> rows;
    for (size_t i = m_fileFirstResult; i < m_rowResults.size(); ++i) {
        const RowResult& r = m_rowResults[i];
        rows.push_back({r.row, r.brand, r.partNumber, r.fetch, r.price});
    }
    const QString path = PriceReportPath(copyPath);
    try {
        SavePriceReport(path, rows, m_reportSeparator);
        m_writtenReports << path;
    } catch (const AppError& e) {
        m_reportProblems << e.message();
    }
}

void PriceExportRun::finishFile(RunWindow& window, const QString& copyPath)
{
    saveReport(copyPath);
    FetchCounts counts;
    for (size_t i = m_fileFirstResult; i < m_rowResults.size(); ++i)
        counts.add(m_rowResults[i].fetch);
    window.setLabel(RunLabel::Status,
                    QStringLiteral("Prices of [") + m_currentFile + QStringLiteral("] :: ") + counts.text());
    const int read = counts.priced + counts.noOffer;
    if (counts.total() >= kLayoutCheckRows && counts.priced == 0 &&
        read >= kLayoutCheckReadShare * counts.total()) {
        m_changedLayoutFiles << m_currentFile;
        if (m_layoutExample.isEmpty()) {
            for (size_t i = m_fileFirstResult; i < m_rowResults.size(); ++i) {
                if (m_rowResults[i].fetch.tries > 0) {
                    m_layoutExample =
                        Quoted(m_rowResults[i].brand) + QLatin1Char(' ') + Quoted(m_rowResults[i].partNumber);
                    break;
                }
            }
        }
    }
}

void PriceExportRun::showEndMessages(RunWindow& window)
{
    const FetchCounts total = counts();
    // A report that could not be written stays in sight, not only in a status line replaced at once.
    window.setLabel(
        RunLabel::Status,
        QStringLiteral("Prices done :: ") + total.text() +
            (reportFailures().isEmpty() ? QString() : QStringLiteral(" (a report could not be written)")));
    window.processPendingEvents();
    const QString shop = m_supplierCaption.isEmpty() ? QStringLiteral("The shop") : m_supplierCaption;
    if (total.unsettled() > 0) {
        QStringList names;
        for (const QString& path : m_writtenReports)
            names << QFileInfo(path).fileName();
        // Only the clauses that count something.
        QStringList clauses;
        if (total.refused > 0)
            clauses << QStringLiteral("refused %1 rows").arg(total.refused);
        if (total.failed > 0)
            clauses << QStringLiteral("did not answer %1 rows").arg(total.failed);
        QString text = QStringLiteral("%1 %2, even after asking again; those rows keep the price they had.")
                           .arg(shop, clauses.join(QStringLiteral(" and ")));
        if (total.notAsked > 0)
            text += QStringLiteral("\n%1 of the refused rows were not asked: %2.")
                        .arg(total.notAsked)
                        .arg(QStringLiteral("the shop refused %1 requests in a row").arg(m_givenUpAfter));
        if (!names.isEmpty())
            text += QStringLiteral("\nThe report of each file lies beside its copy in %1: %2")
                        .arg(QDir::toNativeSeparators(m_folder), names.join(QStringLiteral(", ")));
        m_endMessages << text;
    }
    if (!m_changedLayoutFiles.isEmpty()) {
        m_endMessages << QStringLiteral("No price was found in %1 although %2 answered for nearly every "
                                        "row: the shop's page layout may have changed. Check the "
                                        "supplier's template with:\ncorvinel-sitecheck %3 %4")
                             .arg(m_changedLayoutFiles.join(QStringLiteral(", ")), shop)
                             .arg(m_supplierIndex)
                             .arg(m_layoutExample);
    }
    if (!m_reportProblems.isEmpty())
        m_endMessages << QStringLiteral("A run report could not be written:\n") +
                             m_reportProblems.join(QLatin1Char('\n'));
    if (!m_changeReportProblems.isEmpty())
        m_endMessages << QStringLiteral("A change report could not be written:\n") +
                             m_changeReportProblems.join(QLatin1Char('\n'));
    for (const QString& text : std::as_const(m_endMessages))
        UserDialogs().show(text, Dialogs::Icon::Warning);
}

QStringList PriceExportRun::reportFailures() const
{
    return m_reportProblems + m_changeReportProblems;
}

void PriceExportRun::checkCopyWritable(const QString& fileName) const
{
    // A copy that cannot be saved (a read-only folder, a name too long, a folder in its way) is
    // found before the shop is asked for every row, not after.
    const QString path = uniqueCopyPath(fileName, kChangedSuffix);
    const QFileInfo copy(path);
    const auto cannot = [&path](const QString& why) {
        return AppError(
            QStringLiteral("Cannot save the copy %1: %2").arg(QDir::toNativeSeparators(path), why));
    };
    if (copy.isDir())
        throw cannot(QStringLiteral("a folder of that name is in the way"));
    if (copy.exists()) {
        // An earlier copy is replaced: the folder must take a new file.
        QTemporaryFile probe(copy.absolutePath() + QStringLiteral("/.corvinel-XXXXXX"));
        if (!probe.open())
            throw cannot(probe.errorString());
        return;
    }
    // The copy's own name, made and removed at once: a name too long is found too.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw cannot(probe.errorString());
    probe.close();
    probe.remove();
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
    m_asked.clear();
    m_answered.clear();
    m_writtenCopies.clear();
    m_copyNames.clear();
    m_rowResults.clear();
    m_writtenReports.clear();
    m_reportProblems.clear();
    m_changeReportProblems.clear();
    m_changedLayoutFiles.clear();
    m_layoutExample.clear();
    m_endMessages.clear();
    m_passedOver.clear();
    m_replacedOpenCopies.clear();
    m_supplierCaption = inputs.supplierCaption;
    m_supplierIndex = inputs.supplierIndex;
    m_reportSeparator = inputs.reportSeparator;
    m_folder = WorkingFolderPath(inputs.folderText);
    m_factor = ParsePriceText(inputs.factorText).value_or(1.0);
    m_site = inputs.site;
    m_editOnlyZeroPrices = inputs.editOnlyZeroPrices;
    m_history = inputs.history;
    m_historyRunStart = true;
    // One pacer for the run: every worker waits out the shop's pauses and keeps to its limits.
    if (m_pacer)
        m_pacer->cancel();
    m_pacer = std::make_shared<HostPacer>(m_pacing);
    m_pacingHost = PacingHost(
        BuildSearchAddress(m_site.searchpage, QStringLiteral("x"), QStringLiteral("x"), QString()));
    m_givenUpAfter = 0;
    if (inputs.shopLimits.maxConnections > 0 || inputs.shopLimits.minInterval.count() > 0)
        m_pacer->setLimits(m_pacingHost, inputs.shopLimits);
    if (m_threads == 0)
        m_threads = kDefaultThreads;
    m_pool = std::make_unique<PricePool>(m_session, m_pacer, m_deadline, QStringLiteral("export worker"));
    m_pool->addLane(m_threads);

    window.setLabel(RunLabel::Total, QStringLiteral("NUMBER OF REMAINING REQUESTS :: "));
    window.setLabel(RunLabel::ActiveItem, kFilePrefix);
    window.setLabel(RunLabel::Count, kCountPrefix);
    window.setLabel(RunLabel::Progress, kProgressPrefix);
    window.setLabel(RunLabel::Status, QStringLiteral("Exporting prices ..."));
    window.processPendingEvents();

    for (const QString& fileName : inputs.checkedFiles) {
        if (!QFileInfo(m_folder + fileName).isFile()) {
            m_passedOver.append({fileName, QStringLiteral("no such file")});
            continue;
        }
        runFile(window, fileName);
    }
    showEndMessages(window);
}

void PriceExportRun::runFile(RunWindow& window, const QString& fileName)
{
    m_currentFile = fileName;
    m_fileFirstResult = m_rowResults.size();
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
    // Opening the price history as a workbook would drop SQLite's locks on it (see IsHistoryFileName).
    if (IsHistoryFileName(QFileInfo(fileName).fileName())) {
        m_passedOver.append({fileName, QStringLiteral("the price history's file")});
        return;
    }
    try {
        sheet = m_opener(m_folder + fileName, keepWaiting);
        lastRow = sheet->lastRow();
        if (lastRow <= 1) {
            m_passedOver.append({fileName, QStringLiteral("no data row")});
            return;
        }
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
        if (columns.manufacturer == 0 || columns.reference == 0) {
            m_passedOver.append({fileName, QStringLiteral("no \"manufacturer\" and \"reference\" in row 1")});
            return;
        }
        if (columns.price == 0) {
            columns.price = lastColumn + 1;
            sheet->setCellText(1, columns.price, QStringLiteral("price"));
        }
    } catch (...) {
        // Nothing of this file is priced yet, so a stop during its open leaves no copy of it.
        if (window.stopRequested())
            throw StopExportData();
        // Not processable: passed over without a copy, told at the run's end.
        m_passedOver.append({fileName, CurrentErrorText()});
        return;
    }

    // Found before the shop is asked for its rows; the file is passed over, the others are priced.
    try {
        checkCopyWritable(fileName);
    } catch (const AppError& e) {
        m_passedOver.append({fileName, e.message()});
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
    try {
        saveCopy(*sheet, kChangedSuffix);
    } catch (...) {
        // Its prices are in the history; the files after it are still priced.
        m_passedOver.append({fileName, CurrentErrorText()});
        return;
    }
    finishFile(window, m_writtenCopies.last());
    reportChanges(window);
}

void PriceExportRun::handRow(RunWindow& window, PriceSheet& sheet, const FileColumns& columns, int row)
{
    for (;;) {
        // A row holds its place until collected: N rows at a time, as many as there are threads.
        const bool handed = int(m_asked.size()) < m_threads;
        if (handed) {
            const AskedRow asked{row, columns.price, sheet.cellText(row, columns.manufacturer),
                                 sheet.cellText(row, columns.reference)};
            const quint64 tag = m_nextTag++;
            m_asked.insert(tag, asked);
            m_pool->submit(
                0, PricePoolJob{tag, ExportPriceRequest(asked.brand, asked.partNumber, m_site), nullptr});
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

void PriceExportRun::takeAnswers(std::chrono::milliseconds wait)
{
    for (PricePoolResult& result : m_pool->take(wait))
        m_answered.push_back(std::move(result));
}

void PriceExportRun::waitForBatch(RunWindow& window, PriceSheet& sheet)
{
    // Wakes when an answer comes; between passes the window answers Escape.
    bool toldPause = false;
    for (;;) {
        takeAnswers(kWaitPass);
        if (m_pool->outstanding() == 0)
            return;
        // A shop's pause may last minutes: the status says whom the run waits for, and how long.
        const std::chrono::milliseconds pause =
            m_pacer ? m_pacer->pauseLeft(m_pacingHost) : std::chrono::milliseconds(0);
        if (pause.count() > 0) {
            const qint64 seconds = (pause.count() + 999) / 1000;
            window.setLabel(
                RunLabel::Status,
                QStringLiteral("%1 refused; asking again in %2:%3")
                    .arg(m_supplierCaption.isEmpty() ? QStringLiteral("The shop") : m_supplierCaption)
                    .arg(seconds / 60)
                    .arg(seconds % 60, 2, 10, QLatin1Char('0')));
            toldPause = true;
        } else if (toldPause) {
            window.setLabel(RunLabel::Status, QStringLiteral("Wait, processing of threads ..."));
            toldPause = false;
        }
        window.processPendingEvents();
        if (window.stopRequested())
            stop(window, sheet, SaveFailure::Ignored);
    }
}

void PriceExportRun::collect(PriceSheet& sheet)
{
    if (m_pool)
        takeAnswers(std::chrono::milliseconds(0));
    // In the order the rows were handed out.
    std::sort(m_answered.begin(), m_answered.end(),
              [](const PricePoolResult& a, const PricePoolResult& b) { return a.tag < b.tag; });
    QList<Observation> observed;
    const qint64 observedAt = HistoryNowMs();
    for (const PricePoolResult& result : std::as_const(m_answered)) {
        const AskedRow asked = m_asked.take(result.tag);
        const PriceAnswer& answer = result.answer;
        if (answer.price > 0)
            sheet.setCellNumber(asked.row, asked.column, answer.price * m_factor);
        m_givenUpAfter = std::max(m_givenUpAfter, answer.fetch.notAskedAfter);
        m_rowResults.push_back(
            {m_currentFile, asked.row, asked.brand, asked.partNumber, answer.fetch, answer.price});
        if (m_history)
            observed << PriceObservation(ObservationSource::Export, m_supplierIndex, m_supplierCaption,
                                         asked.brand, asked.partNumber, answer.fetch, answer.price, m_factor,
                                         observedAt);
    }
    m_answered.clear();
    if (m_history && !observed.isEmpty()) {
        m_fileObservations << observed;
        m_history->record(std::move(observed), std::exchange(m_historyRunStart, false));
    }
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
    QString status =
        QStringLiteral("Changes of [") + m_currentFile + QStringLiteral("] :: ") + ChangeCountsText(report);
    try {
        SaveChangeReport(ChangeReportPath(m_writtenCopies.back()), report, m_reportSeparator);
    } catch (const FileError& e) {
        // The copy is saved; the remaining files still get theirs, and the end says what failed.
        status += QStringLiteral(" (no change report: ") + e.message() + QLatin1Char(')');
        m_changeReportProblems << e.message();
    }
    window.setLabel(RunLabel::Status, status);
    window.processPendingEvents();
}

void PriceExportRun::stop(RunWindow& window, PriceSheet& sheet, SaveFailure onFailure)
{
    window.setLabel(RunLabel::Status, QStringLiteral("Wait, saving of already exported data ..."));
    window.processPendingEvents();
    // Rows whose request ended before the stop are settled: their outcome goes into the copy, the
    // report and the history. Requests still running are not waited for.
    collect(sheet);
    try {
        saveCopy(sheet, kInterruptedSuffix);
    } catch (...) {
        if (onFailure == SaveFailure::Reported)
            throw;
        throw StopExportData();
    }
    // The rows collected so far, beside the interrupted copy.
    saveReport(m_writtenCopies.last());
    throw StopExportData();
}
