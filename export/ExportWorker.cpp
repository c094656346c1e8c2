#include "export/ExportWorker.h"

#include "harvest/PriceJob.h"
#include "harvest/PriceReading.h"
#include "platform/Blanks.h"
#include "platform/WorkerThread.h"

ExportWorker::ExportWorker(std::shared_ptr<InternetSession> session, std::shared_ptr<ParkingLot> lot,
                           std::chrono::milliseconds deadline, std::shared_ptr<HostPacer> pacer)
    : m_session(std::move(session)), m_lot(std::move(lot)), m_deadline(deadline), m_pacer(std::move(pacer))
{
    m_park.markParked();
    m_thread =
        std::make_unique<WorkerThread>([this] { run(); }, kWorkerStackBytes, QStringLiteral("export worker"));
}

ExportWorker::~ExportWorker()
{
    m_park.requestStop();
    if (m_thread)
        m_thread->join();
}

void ExportWorker::assign()
{
    active.store(kAssigned, std::memory_order_release);
    m_park.wake();
}

void ExportWorker::clear()
{
    cellRow = 0;
    cellColumn = 0;
    brand.clear();
    partNumber.clear();
    searchPage.clear();
    startLine.clear();
    nextStartLine.clear();
    pricePattern.clear();
    stripSet.clear();
    value = 0;
    fetch = FetchResult{};
    active.store(kIdle, std::memory_order_release);
}

void ExportWorker::run()
{
    while (m_park.wait()) {
        // 'active' stays 1 during the work; the owner clears it when it collects.
        if (active.load(std::memory_order_acquire) != kAssigned)
            continue;
        std::pair<double, FetchResult> result{0, FetchResult{}};
        try {
            result = priceOfAssignment();
        } catch (...) {
            // Out of memory on a hostile page, say: the row still ends without a price.
            result = {0, FetchResult{FetchOutcome::Failed, 0, 1}};
        }
        value = result.first;
        fetch = result.second;
        active.store(kResultReady, std::memory_order_release);
        m_park.markParked();
        m_lot->parked();
    }
    m_ended.store(true, std::memory_order_release);
}

std::pair<double, FetchResult> ExportWorker::priceOfAssignment() const
{
    FetchResult ended{FetchOutcome::NoOffer, 0, 0};
    if (TrimBlanks(brand).isEmpty() || TrimBlanks(partNumber).isEmpty())
        return {0, ended};
    const QString address = BuildSearchAddress(searchPage, brand, partNumber, stripSet);
    const PriceMarkers markers =
        MakePriceMarkers(startLine, nextStartLine, pricePattern, brand, partNumber, stripSet);

    // Every address through the session, https included; a failed open ends the row at once.
    HttpPageResult fetched;
    std::optional<FetchOutcome> unread;
    const auto attempt = [&](QByteArray& retryAfter) {
        ++ended.tries;
        fetched = FetchHttpPage(*m_session, address, m_deadline, OpenCheck::TestedAtOnce);
        ended.httpStatus = fetched.status;
        retryAfter = fetched.retryAfter;
        unread = UnreadPageOutcome(fetched);
        if (unread == FetchOutcome::Refused)
            return HostPacer::Answer::Refused;
        return unread ? HostPacer::Answer::NoAnswer : HostPacer::Answer::Read;
    };
    RunPaced(m_pacer.get(), address, attempt);
    if (ended.tries == 0 && m_pacer) {
        // The run gave the shop up before this row's turn: refused without asking.
        if (const int inARow = m_pacer->givenUpAfter(PacingHost(address)); inARow > 0) {
            ended.outcome = FetchOutcome::Refused;
            ended.notAskedAfter = inARow;
            return {0, ended};
        }
    }
    if (ended.tries == 0) {
        // The run stopped before the shop could be asked.
        ended.outcome = FetchOutcome::Failed;
        return {0, ended};
    }
    if (unread) {
        ended.outcome = *unread;
        return {0, ended};
    }
    // Read exactly as cut: no trimming, no-break spaces left in.
    const double price = ReadPrice(fetched.page, markers, PriceTextCleanup::AsCut).value;
    if (price > 0)
        ended.outcome = FetchOutcome::Priced;
    return {price, ended};
}

namespace {
// Never destroyed: a worker whose request outlives the program's exit is ended with the process.
std::vector<std::unique_ptr<ExportWorker>>& abandoned()
{
    static auto* workers = new std::vector<std::unique_ptr<ExportWorker>>;
    return *workers;
}

void releaseEnded()
{
    auto& list = abandoned();
    std::erase_if(list, [](const std::unique_ptr<ExportWorker>& w) { return w->hasEnded(); });
}
} // namespace

void StopExportWorkers(std::vector<std::unique_ptr<ExportWorker>>& workers)
{
    for (const auto& w : workers)
        if (w)
            w->requestStop();
    for (auto& w : workers) {
        if (!w)
            continue;
        // A parked worker ends at once; one in a request is left to finish it on its own.
        if (w->isParked() || w->hasEnded())
            w.reset();
        else
            abandoned().push_back(std::move(w));
    }
    workers.clear();
    releaseEnded();
}

int AbandonedExportWorkers()
{
    releaseEnded();
    return int(abandoned().size());
}
