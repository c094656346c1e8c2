/*
 * Prices every data row of each checked workbook at every chosen shop and writes the answers into
 * a matrix workbook beside the source. The window-level run() gathers the inputs and a session,
 * and reports a stop and the passed-over files when it ends. The inner run() resets the per-run
 * state and hands each file to runFile(). runFile() reads the rows and queues one job per row and
 * shop on a pool with one lane per shop. It collects the answers into a row × shop grid, sends
 * them to the history, saves the matrix through saveMatrix() and, when asked, writes the changed
 * copy. A stop saves the rows priced so far and ends the run with StopExportData.
 */
#include "export/SupplierMatrixRun.h"

#include "export/ExportFileList.h"
#include "harvest/PriceJob.h"
#include "harvest/PricePool.h"
#include "history/HistorySettings.h"
#include "history/HistorySink.h"
#include "history/Observation.h"
#include "platform/Dialogs.h"
#include "platform/EventPacer.h"
#include "workbook/FormattedWorkbook.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The label texts begin with these prefixes; runFile() and showProgress() append the file name,
// the count and the progress to them.
const QString kFilePrefix = QStringLiteral("ACTIVE FILE :: ");
const QString kCountPrefix = QStringLiteral("COUNT ROWS FOR ACTIVE FILE :: ");
const QString kProgressPrefix = QStringLiteral("PROGRESS FOR ACTIVE FILE :: ");
// How long each pool.take() waits for answers before the loop repaints and checks for a stop.
constexpr std::chrono::milliseconds kWaitPass{30};

// Must be called only from inside a catch handler: it rethrows the exception being handled to read
// its message, and a bare throw with no exception in flight calls std::terminate.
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

} // namespace

// One cell of a file's row × shop grid. It stays unanswered until that pair's result arrives, and
// observedMs is the time of the take pass that brought it.
struct SupplierMatrixRun::Offer
{
    bool answered = false;
    PriceAnswer answer;
    qint64 observedMs = 0;
};

// rows, brands, numbers and offers are parallel by index: entry r of each describes the same
// workbook row.
struct SupplierMatrixRun::FileRows
{
    QList<int> rows; // workbook rows, from 2
    QStringList brands;
    QStringList numbers;
    std::vector<std::vector<Offer>> offers; // by row, then by shop
};

SupplierMatrixRun::SupplierMatrixRun(PriceSheetOpener opener, std::chrono::milliseconds deadline,
                                     const PacingRules& pacing)
    : m_opener(std::move(opener)), m_deadline(deadline), m_pacing(pacing)
{
}

// Cuts at the last dot, so "parts.v2.xlsx" gives "parts.v2.shops.xlsx"; a name with no dot keeps
// all of it, so "parts" gives "parts.shops.xlsx".
QString SupplierMatrixRun::matrixName(const QString& fileName, bool interrupted)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) +
           (interrupted ? QStringLiteral(".shops.interrupted.xlsx") : QStringLiteral(".shops.xlsx"));
}

// Sums the per-shop counts of the last run.
FetchCounts SupplierMatrixRun::counts() const
{
    FetchCounts all;
    for (const FetchCounts& shop : m_shopCounts)
        all += shop;
    return all;
}

void SupplierMatrixRun::run(RunWindow& window)
{
    // With no inputs function set, the default inputs hold no files, so the run only sets its
    // labels.
    const SupplierMatrixInputs inputs =
        m_windowInputs.inputs ? m_windowInputs.inputs() : SupplierMatrixInputs();
    auto session = std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent),
                                                     m_windowInputs.limits);
    // Only a stop is caught here; any other exception leaves this method.
    try {
        run(window, session, inputs);
    } catch (const StopExportData&) {
        QStringList names;
        for (const QString& file : std::as_const(m_written))
            names << QFileInfo(file).fileName();
        const QString text =
            m_written.isEmpty()
                ? QStringLiteral("Export stopped before any copy was saved.")
                : QStringLiteral("Export stopped. The prices exported so far are kept in %1:\n%2")
                      .arg(QDir::toNativeSeparators(m_folder), names.join(QLatin1Char('\n')));
        // When the session is ending no dialog is shown.
        if (!window.sessionEnding())
            UserDialogs().show(text, Dialogs::Icon::Information);
    }
    // Runs after a stop too, so the files passed over before it are still named.
    if (!m_passedOver.isEmpty() && !window.sessionEnding()) {
        QString text = QStringLiteral("Passed over without a copy:");
        for (const PassedOver& p : std::as_const(m_passedOver))
            text += QStringLiteral("\n") + p.file + QStringLiteral(": ") + p.reason;
        UserDialogs().show(text, Dialogs::Icon::Warning);
    }
}

void SupplierMatrixRun::run(RunWindow& window, const std::shared_ptr<InternetSession>& session,
                            const SupplierMatrixInputs& inputs)
{
    // Every list is reset, so the getters describe only the latest run.
    m_session = session;
    m_written.clear();
    m_passedOver.clear();
    // One entry per shop, at the same index as inputs.shops.
    m_shopCounts = QList<FetchCounts>(inputs.shops.size());
    m_folder = WorkingFolderPath(inputs.folderText);
    // A factor that does not parse counts as 1.0.
    m_factor = ParsePriceText(inputs.factorText).value_or(1.0);
    window.setLabel(RunLabel::Total, QStringLiteral("SHOPS :: %1").arg(inputs.shops.size()));
    window.setLabel(RunLabel::ActiveItem, kFilePrefix);
    window.setLabel(RunLabel::Count, kCountPrefix);
    window.setLabel(RunLabel::Progress, kProgressPrefix);
    window.setLabel(RunLabel::Status, QStringLiteral("Exporting prices ..."));
    window.processPendingEvents();
    // Files go in list order; a name that is not a file in the folder is passed over without being
    // opened.
    for (const QString& fileName : inputs.checkedFiles) {
        if (!QFileInfo(m_folder + fileName).isFile())
            m_passedOver.append({fileName, QStringLiteral("no such file")});
        else
            runFile(window, inputs, fileName);
    }
    m_session.reset();
}

void SupplierMatrixRun::runFile(RunWindow& window, const SupplierMatrixInputs& inputs,
                                const QString& fileName)
{
    window.setLabel(RunLabel::Status,
                    QStringLiteral("Wait, openning file [") + fileName + QStringLiteral("] ..."));
    window.processPendingEvents();
    // The history's own workbook is refused before anything opens it.
    if (IsHistoryFileName(QFileInfo(fileName).fileName())) {
        m_passedOver.append({fileName, QStringLiteral("the price history's file")});
        return;
    }
    std::unique_ptr<PriceSheet> sheet;
    int manufacturer = 0, reference = 0, price = 0, lastColumn = 0;
    FileRows rows;
    try {
        // The wait callback keeps the window painting and returns false once a stop is asked for,
        // so a slow conversion is given up.
        sheet = m_opener(m_folder + fileName, [&window] {
            window.processPendingEvents();
            return !window.stopRequested();
        });
        const int lastRow = sheet->lastRow();
        lastColumn = sheet->lastColumn();
        for (int c = 1; c <= lastColumn; ++c) {
            // As the price export finds them: exact words, the rightmost of equal headers.
            const QString header = sheet->cellText(1, c);
            if (header == QLatin1String("manufacturer"))
                manufacturer = c;
            else if (header == QLatin1String("reference"))
                reference = c;
            else if (header == QLatin1String("price"))
                price = c;
        }
        // Only a header row, or nothing at all: nothing to price.
        if (lastRow <= 1) {
            m_passedOver.append({fileName, QStringLiteral("no data row")});
            return;
        }
        // The price column is optional here; it is only needed for the changed copy, which adds
        // one when it is missing.
        if (manufacturer == 0 || reference == 0) {
            m_passedOver.append({fileName, QStringLiteral("no \"manufacturer\" and \"reference\" in row 1")});
            return;
        }
        // Every row from 2 to the last used row is taken, blank ones included, and each keeps its
        // workbook row number.
        for (int r = 2; r <= lastRow; ++r) {
            rows.rows << r;
            rows.brands << sheet->cellText(r, manufacturer);
            rows.numbers << sheet->cellText(r, reference);
        }
    } catch (...) {
        if (window.stopRequested())
            throw StopExportData();
        m_passedOver.append({fileName, CurrentErrorText()});
        return;
    }

    const int shopCount = int(inputs.shops.size());
    const int rowCount = int(rows.rows.size());
    // Every row × shop pair starts unanswered.
    rows.offers.assign(size_t(rowCount), std::vector<Offer>(size_t(shopCount)));
    window.setLabel(RunLabel::ActiveItem, kFilePrefix + fileName);
    // Shows rowCount + 1, the last used row counting the header: rows 2 to 10 give 9 rows and show
    // 10.
    window.setLabel(RunLabel::Count, kCountPrefix + QString::number(rowCount + 1));

    // Each shop in its own lane at its own pace: a slow or refusing shop holds only its own rows.
    auto pacer = std::make_shared<HostPacer>(m_pacing);
    PricePool pool(m_session, pacer, m_deadline, QStringLiteral("matrix worker"));
    const int threads = std::clamp(inputs.threadsPerShop, 1, kMaxThreadsPerShop);
    for (const MatrixShop& shop : inputs.shops) {
        // Lanes are added in shop order, so lane index s is shop s; submit() and result.lane rely
        // on this.
        pool.addLane(threads);
        // Limits are set only for shops that have some. The pacing key is the host of a search
        // address built from placeholder values.
        if (shop.limits.maxConnections > 0 || shop.limits.minInterval.count() > 0)
            pacer->setLimits(PacingHost(BuildSearchAddress(shop.site.searchpage, QStringLiteral("x"),
                                                           QStringLiteral("x"), QString())),
                             shop.limits);
    }
    // Jobs go row by row, tagged r × shopCount + s. With 3 shops, row 4 at shop 2 is tag 14, and
    // 14 / 3 gives row 4 back. With no shops nothing is queued and the wait loop never runs.
    for (int r = 0; r < rowCount; ++r)
        for (int s = 0; s < shopCount; ++s)
            pool.submit(
                s, PricePoolJob{quint64(r) * quint64(shopCount) + quint64(s),
                                ExportPriceRequest(rows.brands[r], rows.numbers[r], inputs.shops[s].site),
                                nullptr});

    // Answers per shop, for the progress lines.
    QList<int> done(shopCount, 0);
    QList<Observation> observed;
    // Hands the collected observations to the history as one batch and leaves the list empty, so
    // the batch is never sent twice.
    const auto record = [&] {
        if (inputs.history && !observed.isEmpty())
            inputs.history->record(std::exchange(observed, {}), true);
    };
    EventPacer paint;
    int answered = 0;
    // The loop ends only when every queued pair has come back from the pool.
    while (answered < rowCount * shopCount) {
        const std::vector<PricePoolResult> results = pool.take(kWaitPass);
        // All results of one pass share one timestamp.
        const qint64 now = HistoryNowMs();
        for (const PricePoolResult& result : results) {
            const int r = int(result.tag / quint64(shopCount));
            const int s = result.lane;
            Offer& offer = rows.offers[size_t(r)][size_t(s)];
            offer = Offer{true, result.answer, now};
            ++done[s];
            ++answered;
            m_shopCounts[s].add(result.answer.fetch);
            const MatrixShop& shop = inputs.shops[s];
            observed << PriceObservation(ObservationSource::Export, shop.row, shop.caption, rows.brands[r],
                                         rows.numbers[r], result.answer.fetch, result.answer.price, m_factor,
                                         now);
        }
        // The last pass always repaints, so the labels end on the full counts.
        if (paint.due() || answered == rowCount * shopCount) {
            showProgress(window, inputs, done, rowCount);
            window.processPendingEvents();
        }
        if (window.stopRequested()) {
            // What was priced is kept; requests still running are not waited for.
            pool.stop();
            record();
            window.setLabel(RunLabel::Status, QStringLiteral("Wait, saving of already exported data ..."));
            window.processPendingEvents();
            const QString path = m_folder + matrixName(fileName, true);
            saveMatrix(inputs, rows, path);
            m_written << path;
            throw StopExportData();
        }
    }
    // The batch goes to the history before any saving, so the prices are recorded even when a save
    // fails.
    record();
    // One try covers both files. If the copy fails after the matrix was saved, the file is both in
    // the written list and passed over.
    try {
        const QString path = m_folder + matrixName(fileName);
        saveMatrix(inputs, rows, path);
        m_written << path;
        if (inputs.changedCopy) {
            // With no price column, the price goes in the next column and lastColumn grows with
            // it. With 5 used columns, the price goes in column 6 and the shop in column 7.
            if (price == 0) {
                price = ++lastColumn;
                sheet->setCellText(1, price, QStringLiteral("price"));
            }
            const int shopColumn = lastColumn + 1;
            sheet->setCellText(1, shopColumn, QStringLiteral("shop"));
            for (int r = 0; r < rowCount; ++r) {
                // The lowest raw price among priced offers; the strict < keeps the earlier shop on
                // a tie.
                int best = -1;
                for (int s = 0; s < shopCount; ++s) {
                    const Offer& o = rows.offers[size_t(r)][size_t(s)];
                    if (o.answered && o.answer.fetch.outcome == FetchOutcome::Priced &&
                        (best < 0 || o.answer.price < rows.offers[size_t(r)][size_t(best)].answer.price))
                        best = s;
                }
                // A row with no priced offer keeps its cells as they were.
                if (best < 0)
                    continue;
                // The workbook row from rows.rows is written, not the grid index.
                sheet->setCellNumber(rows.rows[r], price,
                                     rows.offers[size_t(r)][size_t(best)].answer.price * m_factor);
                sheet->setCellText(rows.rows[r], shopColumn, inputs.shops[best].caption);
            }
            // Cut at the last dot the same way as matrixName().
            const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
            const QString copy =
                m_folder + (dot < 0 ? fileName : fileName.left(dot)) + QStringLiteral(".changed.xlsx");
            sheet->saveCopyAs(copy);
            m_written << copy;
        }
    } catch (...) {
        // Its prices are in the history; the files after it are still priced.
        m_passedOver.append({fileName, CurrentErrorText()});
    }
}

// Builds one line per shop, its answered rows and its outcome counts, for the status label, and
// the total of answered pairs for the progress label.
void SupplierMatrixRun::showProgress(RunWindow& window, const SupplierMatrixInputs& inputs,
                                     const QList<int>& done, int rows)
{
    QStringList lines;
    int all = 0;
    for (qsizetype s = 0; s < inputs.shops.size(); ++s) {
        all += done[s];
        lines << QStringLiteral("%1: %2 of %3 rows (%4)")
                     .arg(inputs.shops[s].caption)
                     .arg(done[s])
                     .arg(rows)
                     .arg(m_shopCounts[s].text());
    }
    window.setLabel(RunLabel::Progress,
                    kProgressPrefix +
                        QStringLiteral("%1 of %2").arg(all).arg(rows * int(inputs.shops.size())));
    window.setLabel(RunLabel::Status, lines.join(QLatin1Char('\n')));
}

// Builds the "Matrix" sheet, with one line per row: its row, number and brand, one column per
// shop, then the lowest price, its shop, the second lowest and the spread. The "Offers" sheet gets
// one line per answered pair. Both go into one workbook at path.
void SupplierMatrixRun::saveMatrix(const SupplierMatrixInputs& inputs, const FileRows& rows,
                                   const QString& path) const
{
    using Cell = StyledCell;
    const int shopCount = int(inputs.shops.size());
    StyledSheet matrix{QStringLiteral("Matrix"), {}, 1};
    QList<Cell> header{Cell::textCell(QStringLiteral("row")), Cell::textCell(QStringLiteral("number")),
                       Cell::textCell(QStringLiteral("brand"))};
    for (const MatrixShop& shop : inputs.shops)
        header << Cell::textCell(shop.caption);
    header << Cell::textCell(QStringLiteral("Lowest")) << Cell::textCell(QStringLiteral("Shop"))
           << Cell::textCell(QStringLiteral("Second lowest")) << Cell::textCell(QStringLiteral("Spread %"));
    matrix.rows << header;

    StyledSheet offers{QStringLiteral("Offers"), {}, 1};
    offers.rows << QList<Cell>{
        Cell::textCell(QStringLiteral("number")),         Cell::textCell(QStringLiteral("brand")),
        Cell::textCell(QStringLiteral("shop row")),       Cell::textCell(QStringLiteral("shop")),
        Cell::textCell(QStringLiteral("price")),          Cell::textCell(QStringLiteral("factor")),
        Cell::textCell(QStringLiteral("outcome")),        Cell::textCell(QStringLiteral("HTTP status")),
        Cell::textCell(QStringLiteral("observed at UTC"))};

    for (size_t r = 0; r < rows.offers.size(); ++r) {
        // The shops' prices times the factor; the lowest first, ties to the earlier shop.
        std::vector<std::pair<double, int>> priced;
        for (int s = 0; s < shopCount; ++s) {
            const Offer& o = rows.offers[r][size_t(s)];
            if (o.answered && o.answer.fetch.outcome == FetchOutcome::Priced)
                priced.push_back({o.answer.price * m_factor, s});
        }
        // The stable sort keeps shop order among equal prices, so a tie goes to the earlier shop.
        std::stable_sort(priced.begin(), priced.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<Cell> line{Cell::numberCell(rows.rows[qsizetype(r)]),
                         Cell::textCell(rows.numbers[qsizetype(r)]),
                         Cell::textCell(rows.brands[qsizetype(r)])};
        for (int s = 0; s < shopCount; ++s) {
            const Offer& o = rows.offers[r][size_t(s)];
            const FetchOutcome outcome = o.answer.fetch.outcome;
            // Unanswered or NoOffer gives an empty cell; a price gets the Best look when it equals
            // the lowest, so tied shops are all marked; any other outcome shows its name set
            // apart.
            if (!o.answered || outcome == FetchOutcome::NoOffer)
                line << Cell();
            else if (outcome == FetchOutcome::Priced)
                line << Cell::numberCell(o.answer.price * m_factor,
                                         !priced.empty() && priced.front().first == o.answer.price * m_factor
                                             ? Cell::Look::Best
                                             : Cell::Look::Plain);
            else
                line << Cell::textCell(FetchOutcomeName(outcome), Cell::Look::Apart);
            // Answered pairs of every outcome get an Offers line. The price there is the raw one,
            // with the factor in its own column, and an HTTP status only when it is above 0.
            if (o.answered) {
                const MatrixShop& shop = inputs.shops[s];
                offers.rows << QList<Cell>{
                    Cell::textCell(rows.numbers[qsizetype(r)]),
                    Cell::textCell(rows.brands[qsizetype(r)]),
                    Cell::numberCell(shop.row),
                    Cell::textCell(shop.caption),
                    outcome == FetchOutcome::Priced ? Cell::numberCell(o.answer.price) : Cell(),
                    Cell::numberCell(m_factor),
                    Cell::textCell(FetchOutcomeName(outcome)),
                    o.answer.fetch.httpStatus > 0 ? Cell::numberCell(o.answer.fetch.httpStatus) : Cell(),
                    Cell::textCell(ObservationTimeText(o.observedMs))};
            }
        }
        // Four empty cells keep the trailing columns aligned.
        if (priced.empty()) {
            line << Cell() << Cell() << Cell() << Cell();
        } else {
            line << Cell::numberCell(priced[0].first)
                 << Cell::textCell(inputs.shops[priced[0].second].caption);
            // A spread needs a second price and a lowest above 0, which keeps the division
            // defined. Prices 100 and 112.3456 give 12.3456, rounded to 2 places: 12.35.
            if (priced.size() > 1 && priced[0].first > 0) {
                const double spread = (priced[1].first - priced[0].first) / priced[0].first * 100;
                line << Cell::numberCell(priced[1].first) << Cell::numberCell(std::round(spread * 100) / 100);
            } else {
                line << Cell() << Cell();
            }
        }
        matrix.rows << line;
    }
    SaveStyledWorkbook(path, {matrix, offers});
}
