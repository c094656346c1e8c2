#include "compare/ComparisonRun.h"

#include "catalogue/CatalogueConnection.h"
#include "compare/ComparisonWorker.h"
#include "compare/PartLookup.h"
#include "harvest/PriceJob.h"
#include "harvest/SiteTable.h"
#include "history/HistorySink.h"
#include "platform/Blanks.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kWaitSlice{50};

// Released in this order on every path, a throw included: workers first, since they use the session,
// then the session, and the wait window last, so the main window is enabled only once nothing runs.
struct RunResources
{
    explicit RunResources(ComparisonWindow& w) : window(w) {}
    ~RunResources()
    {
        // All told first, then joined: the threads end side by side instead of one after another.
        // A worker waiting out a shop's pause ends at once.
        if (pacer)
            pacer->cancel();
        for (const auto& worker : workers)
            worker->requestStop();
        workers.clear();
        pacer.reset();
        session.reset();
        if (waitShown)
            window.closeWaitWindow();
    }
    RunResources(const RunResources&) = delete;
    RunResources& operator=(const RunResources&) = delete;

    ComparisonWindow& window;
    bool waitShown = false;
    std::unique_ptr<InternetSession> session;
    std::unique_ptr<HostPacer> pacer;
    ParkingLot lot;
    std::vector<std::unique_ptr<ComparisonWorker>> workers;
};

void ClearJob(ComparisonWorker& w)
{
    w.supplier.clear();
    w.brand.clear();
    w.partNumber.clear();
    w.searchPage.clear();
    w.startLine.clear();
    w.nextStartLine.clear();
    w.pricePattern.clear();
    w.stripSet.clear();
    w.errorText.clear();
    w.value = 0;
    w.fetch = FetchResult{};
}

// What the history keeps of one result row: the shop's own price, before the factor.
Observation RowObservation(const ComparisonShopResult& shop, const QString& brand, const QString& partNumber,
                           qint64 at, double factor)
{
    Observation o;
    o.observedMs = at;
    o.source = ObservationSource::Compare;
    o.shopRow = shop.supplierIndex;
    o.shop = shop.supplier;
    o.brand = brand;
    o.part = partNumber;
    o.outcome = shop.fetch.outcome;
    if (o.outcome == FetchOutcome::Priced && shop.value > 0)
        o.price = shop.value;
    o.factor = factor;
    return o;
}

} // namespace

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
        std::make_unique<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), settings.limits);
    run.pacer = std::make_unique<HostPacer>(settings.pacing);
    run.workers.reserve(ticked.size());
    if (report)
        *report = ComparisonReport{brand, partNumber, {}};
    for (const int index : ticked) {
        const QString site = SiteTemplate(index, settings.folder);
        auto worker =
            std::make_unique<ComparisonWorker>(*run.session, run.lot, settings.deadline, run.pacer.get());
        worker->errorText.clear();
        worker->supplier = window.compareSupplierCaption(index);
        worker->brand = brand;
        worker->partNumber = partNumber;
        TakeSiteFields(*worker, site);
        const ShopLimits limits = SiteShopLimits(index);
        if (limits.maxConnections > 0 || limits.minInterval.count() > 0)
            run.pacer->setLimits(
                PacingHost(BuildSearchAddress(worker->searchPage, brand, partNumber, worker->stripSet)),
                limits);
        worker->value = 0;
        run.workers.push_back(std::move(worker));
    }
    // Handed over only once every thread exists, so no job waits for the threads created after it.
    for (const auto& worker : run.workers)
        worker->handOver();

    // Wakes as soon as the last worker parks; the slices only keep the windows painted.
    const int workerCount = static_cast<int>(run.workers.size());
    while (!run.lot.waitForAll(workerCount, kWaitSlice))
        window.whileWaiting();

    if (window.gridRowCount() < 2)
        window.setGridRowCount(2); // never write a result over the header
    QList<Observation> observed;
    const qint64 observedAt = HistoryNowMs();
    for (size_t i = 0; i < run.workers.size(); ++i) {
        const auto& worker = run.workers[i];
        if (!worker->isParked() ||
            worker->active.load(std::memory_order_acquire) != ComparisonWorker::kResultReady)
            continue;
        const ComparisonShopResult shop{ticked.at(qsizetype(i)), worker->supplier, worker->value,
                                        worker->errorText, worker->fetch};
        observed << RowObservation(shop, brand, partNumber, observedAt,
                                   ParsePriceText(settings.factorText).value_or(1.0));
        worker->active.store(ComparisonWorker::kIdle, std::memory_order_relaxed);
        const int rows = window.gridRowCount();
        window.setGridRowCount(rows + 1);
        const int row = rows - 1;
        window.setGridCell(row, PriceColumn, ApplyPriceFactor(worker->value, settings.factorText));
        window.setGridCell(row, SupplierColumn, worker->supplier);
        window.setGridCell(row, BrandColumn, brand);
        window.setGridCell(row, CodeColumn, partNumber);
        window.setGridCell(row, NameColumn, ComparisonNameCell(shop, chosenItem));
        if (report)
            report->shops.push_back(shop);
        ClearJob(*worker);
    }
    const int last = window.gridRowCount() - 1;
    for (int c = 0; c < CompareColumnCount; ++c)
        window.setGridCell(last, c, QString());
    if (settings.history)
        settings.history->record(std::move(observed), true);
    return true;
}

CompareOutcome CompareChosenItem(const QString& brandListText, bool cleanForEachSearch,
                                 CatalogueConnection* connection, ComparisonWindow& window,
                                 const ComparisonSettings& settings, ComparisonReport* report)
{
    if (connection && !connection->isOpen())
        connection->Reconnect();
    const BrandItemParts parts = SplitBrandListItem(brandListText);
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
    window.setGridRowCount(2);
    for (int c = 0; c < CompareColumnCount; ++c)
        window.setGridCell(1, c, QString());
    return true;
}
