/*
 * Runs one price comparison over the ticked suppliers and writes the answers into the comparison
 * grid. RunComparison picks the suppliers and shows the wait window. It builds a session, a pacer
 * and a pool inside a RunResources guard and submits one job per supplier to a single lane. It
 * then pumps the window until every answer is back, and writes one row per answer, a blank
 * trailing row and one history batch. CompareChosenItem checks the brand list text and may clean
 * the grid before it runs.
 */
#include "compare/ComparisonRun.h"

#include "catalogue/CatalogueConnection.h"
#include "compare/PartLookup.h"
#include "harvest/PriceJob.h"
#include "harvest/PricePool.h"
#include "harvest/SiteTable.h"
#include "history/HistorySink.h"
#include "platform/Blanks.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

// The longest single wait for results before whileWaiting() runs again.
constexpr std::chrono::milliseconds kWaitSlice{50};

// Released in this order on every path, a throw included: the workers first (one still in a request
// is let go with what it uses), then the session, and the wait window last, so the main window is
// enabled only once nothing runs.
struct RunResources
{
    explicit RunResources(ComparisonWindow& w) : window(w) {}
    // A reset of a member the run never set does nothing, so a throw between any two steps still
    // releases whatever exists.
    ~RunResources()
    {
        pool.reset();
        pacer.reset();
        session.reset();
        if (waitShown)
            window.closeWaitWindow();
    }
    RunResources(const RunResources&) = delete;
    RunResources& operator=(const RunResources&) = delete;

    ComparisonWindow& window;
    bool waitShown = false;
    std::shared_ptr<InternetSession> session;
    std::shared_ptr<HostPacer> pacer;
    std::unique_ptr<PricePool> pool;
};

} // namespace

void ComparisonWindow::markGridRow(int /*row*/, const QString& /*reason*/) {}

// Without an application object there is no loop to pump. Excluded user input is not discarded; it
// stays queued until events are next processed without the flag.
void ComparisonWindow::whileWaiting()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

FetchCounts ComparisonReport::counts() const
{
    FetchCounts counts;
    for (const ComparisonShopResult& shop : shops)
        counts.add(shop.fetch.outcome);
    return counts;
}

QString ComparisonNameCell(const ComparisonShopResult& shop, const QString& chosenItem)
{
    // A refusal or a missing page must never read as "no offer".
    if (shop.fetch.outcome == FetchOutcome::Refused)
        return FetchReasonText(shop.fetch);
    // This is checked after Refused but before Failed: a job's error text wins over a failed
    // fetch's reason, but a refusal's reason wins over both.
    if (!shop.error.isEmpty())
        return shop.error;
    if (shop.fetch.outcome == FetchOutcome::Failed)
        return FetchReasonText(shop.fetch);
    return chosenItem;
}

bool RunComparison(const QString& brand, const QString& partNumber, const QString& chosenItem,
                   ComparisonWindow& window, const ComparisonSettings& settings, ComparisonReport* report)
{
    const int count = window.compareSupplierCount();
    QList<int> ticked;
    for (int i = 0; i < count; ++i) {
        if (window.isCompareSupplierTicked(i))
            ticked << i;
    }
    // The main supplier is used only when it is in range, and it is also ticked in the window, so
    // it stays ticked after the run.
    if (ticked.isEmpty() && settings.mainSupplier >= 0 && settings.mainSupplier < count) {
        window.tickCompareSupplier(settings.mainSupplier);
        ticked << settings.mainSupplier;
    }
    if (ticked.isEmpty()) {
        UserDialogs().show(NoSupplierMessage);
        return false;
    }

    RunResources run(window);
    // Set first: a show that fails half-way still gets its close, which enables the main window.
    run.waitShown = true;
    window.showWaitWindow();
    ProcessPendingMessages();

    run.session =
        std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), settings.limits);
    run.pacer = std::make_shared<HostPacer>(settings.pacing);
    run.pool = std::make_unique<PricePool>(run.session, run.pacer, settings.deadline,
                                           QStringLiteral("compare worker"));
    // Every shop asked at once, each by its own worker.
    const int lane = run.pool->addLane(int(ticked.size()));
    if (report)
        *report = ComparisonReport{brand, partNumber, {}};
    QStringList captions;
    std::vector<PricePoolJob> jobs;
    for (const int index : ticked) {
        captions << window.compareSupplierCaption(index);
        PricePoolJob job;
        // The tag is the job's position in jobs, which is also its position in ticked and
        // captions, so answers[tag] lines up with both.
        job.tag = quint64(jobs.size());
        job.request = ComparisonPriceRequest(brand, partNumber, SiteRowFields(index, settings.folder));
        const ShopLimits limits = SiteShopLimits(index);
        // Only shops with a connection cap or a minimum interval get limits. They are keyed by the
        // host of the search address built for this brand and part number.
        if (limits.maxConnections > 0 || limits.minInterval.count() > 0) {
            const SiteFields& site = job.request.site;
            run.pacer->setLimits(PacingHost(BuildSearchAddress(site.searchpage, brand, partNumber,
                                                               site.cleancodepartonly.value_or(QString()))),
                                 limits);
        }
        jobs.push_back(std::move(job));
    }
    for (PricePoolJob& job : jobs)
        run.pool->submit(lane, std::move(job));

    // Wakes as soon as an answer comes; the slices only keep the windows painted.
    std::vector<std::optional<PriceAnswer>> answers(ticked.size());
    // The counter rises by one per result taken, and the loop ends once there are as many results
    // as jobs. The rows below dereference every entry, which relies on one result per tag.
    for (size_t received = 0; received < answers.size();) {
        for (PricePoolResult& result : run.pool->take(kWaitSlice)) {
            answers[result.tag] = std::move(result.answer);
            ++received;
        }
        if (received < answers.size())
            window.whileWaiting();
    }

    if (window.gridRowCount() < 2)
        window.setGridRowCount(2); // never write a result over the header
    QList<Observation> observed;
    const qint64 observedAt = HistoryNowMs();
    // History gets the factor as a number, and text that does not parse counts as 1.0. The price
    // cell instead goes through ApplyPriceFactor with the raw text.
    const double factor = ParsePriceText(settings.factorText).value_or(1.0);
    for (size_t i = 0; i < answers.size(); ++i) {
        const PriceAnswer& answer = *answers[i];
        const ComparisonShopResult shop{ticked.at(qsizetype(i)), captions.at(qsizetype(i)), answer.price,
                                        answer.reason, answer.fetch};
        observed << PriceObservation(ObservationSource::Compare, shop.supplierIndex, shop.supplier, brand,
                                     partNumber, shop.fetch, shop.value, factor, observedAt);
        // Rows are counted with the header as row 0, and the grid always ends in an empty row.
        // With 2 rows, the grid grows to 3 and the answer goes into row 1, the old empty row;
        // three answers leave 5 rows, with rows 1 to 3 filled.
        const int rows = window.gridRowCount();
        window.setGridRowCount(rows + 1);
        const int row = rows - 1;
        window.setGridCell(row, PriceColumn, ApplyPriceFactor(shop.value, settings.factorText));
        window.setGridCell(row, SupplierColumn, shop.supplier);
        window.setGridCell(row, BrandColumn, brand);
        window.setGridCell(row, CodeColumn, partNumber);
        const QString name = ComparisonNameCell(shop, chosenItem);
        window.setGridCell(row, NameColumn, name);
        // Only Priced and NoOffer rows are left unmarked; any other outcome marks the row with its
        // name cell text.
        const bool answered =
            shop.fetch.outcome == FetchOutcome::Priced || shop.fetch.outcome == FetchOutcome::NoOffer;
        window.markGridRow(row, answered ? QString() : name);
        if (report)
            report->shops.push_back(shop);
    }
    // The last row added by the final grow is emptied and unmarked, so the grid ends in one blank
    // row.
    const int last = window.gridRowCount() - 1;
    for (int c = 0; c < CompareColumnCount; ++c)
        window.setGridCell(last, c, QString());
    window.markGridRow(last, QString());
    // observedAt was taken once, so every row of the batch carries the same time.
    if (settings.history)
        settings.history->record(std::move(observed), true);
    return true;
}

CompareOutcome CompareChosenItem(const QString& brandListText, bool cleanForEachSearch,
                                 CatalogueConnection* connection, ComparisonWindow& window,
                                 const ComparisonSettings& settings, ComparisonReport* report)
{
    // The reconnect comes before any input check, so even a rejected item re-opens a closed
    // connection.
    if (connection && !connection->isOpen())
        connection->Reconnect();
    const BrandItemParts parts = SplitBrandListItem(brandListText);
    // Both parts are checked after trimming blanks, but the untrimmed parts are what the run
    // receives.
    if (TrimBlanks(parts.brand).isEmpty() || TrimBlanks(parts.partNumber).isEmpty()) {
        UserDialogs().show(NoPartMessage);
        return CompareOutcome::InputRejected;
    }
    if (cleanForEachSearch)
        CleanComparisonGrid(window);
    return RunComparison(parts.brand, parts.partNumber, brandListText, window, settings, report)
               ? CompareOutcome::Done
               : CompareOutcome::NoSupplier;
}

void CleanComparisonGrid(ComparisonWindow& window)
{
    // Every cell of every row below the header is emptied before the count is cut back to 2.
    for (int row = 1; row < window.gridRowCount(); ++row) {
        for (int c = 0; c < CompareColumnCount; ++c)
            window.setGridCell(row, c, QString());
    }
    window.setGridRowCount(2);
}

bool AskCleanComparisonGrid(ComparisonWindow& window)
{
    if (!UserDialogs().confirm(CleanGridQuestion))
        return false;
    // Here the count is cut first and only row 1 is emptied; rows beyond it go with the cut.
    window.setGridRowCount(2);
    for (int c = 0; c < CompareColumnCount; ++c)
        window.setGridCell(1, c, QString());
    return true;
}
