#include "export/ExportWorker.h"

#include "harvest/PriceJob.h"
#include "harvest/TextHelpers.h"
#include "platform/Blanks.h"
#include "platform/WorkerThread.h"

namespace PreparationTables {

namespace {

double PriceInPage(QString page, const QString& startLine, const QString& nextStartLine,
                   const QString& prefix, const QString& suffix)
{
    if (startLine.isEmpty() || prefix.isEmpty())
        return 0;
    const qsizetype startAt = page.indexOf(startLine);
    if (startAt < 0 || !page.contains(prefix))
        return 0;
    page.remove(0, startAt);
    // Without this cut a number listed under several brands got the first brand's price.
    if (!TrimBlanks(nextStartLine).isEmpty()) {
        const qsizetype nextAt = page.indexOf(nextStartLine);
        if (nextAt >= 0)
            page.remove(0, nextAt);
    }
    const qsizetype priceAt = page.indexOf(prefix);
    if (priceAt >= 0)
        page.remove(0, priceAt);
    // Read exactly as cut: no trimming, no-break spaces left in.
    return ParsePriceText(TextBetween(page, prefix, suffix)).value_or(0.0);
}

} // namespace

TMyThread::TMyThread(std::shared_ptr<InternetSession> session, std::shared_ptr<ParkingLot> lot,
                     std::chrono::milliseconds deadline, std::shared_ptr<HostPacer> pacer)
    : m_session(std::move(session)), m_lot(std::move(lot)), m_deadline(deadline), m_pacer(std::move(pacer))
{
    m_park.markParked();
    m_thread =
        std::make_unique<WorkerThread>([this] { run(); }, kWorkerStackBytes, QStringLiteral("export worker"));
}

TMyThread::~TMyThread()
{
    m_park.requestStop();
    if (m_thread)
        m_thread->join();
}

void TMyThread::assign()
{
    active.store(kAssigned, std::memory_order_release);
    m_park.wake();
}

void TMyThread::clear()
{
    cell_row = 0;
    cell_column = 0;
    brand.clear();
    codepart.clear();
    S_searchpage.clear();
    S_getstartline.clear();
    S_getnextstartline.clear();
    S_getprice.clear();
    S_textforzaminacode.clear();
    value = 0;
    fetch = FetchResult{};
    active.store(kIdle, std::memory_order_release);
}

void TMyThread::run()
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

std::pair<double, FetchResult> TMyThread::priceOfAssignment() const
{
    FetchResult ended{FetchOutcome::NoOffer, 0, 0};
    if (TrimBlanks(brand).isEmpty() || TrimBlanks(codepart).isEmpty())
        return {0, ended};
    const QString address = BuildSearchAddress(S_searchpage, brand, codepart, S_textforzaminacode);
    const QString startLine = ReplacePlaceholders(S_getstartline, brand, codepart, S_textforzaminacode);
    const QString nextStartLine =
        ReplacePlaceholders(S_getnextstartline, brand, codepart, S_textforzaminacode);
    const auto [prefix, suffix] = SplitPricePattern(S_getprice);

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
    if (ended.tries == 0) {
        // The run stopped before the shop could be asked.
        ended.outcome = FetchOutcome::Failed;
        return {0, ended};
    }
    if (unread) {
        ended.outcome = *unread;
        return {0, ended};
    }
    const double price = PriceInPage(std::move(fetched.page), startLine, nextStartLine, prefix, suffix);
    if (price > 0)
        ended.outcome = FetchOutcome::Priced;
    return {price, ended};
}

namespace {
// Never destroyed: a worker whose request outlives the program's exit is ended with the process.
std::vector<std::unique_ptr<TMyThread>>& abandoned()
{
    static auto* workers = new std::vector<std::unique_ptr<TMyThread>>;
    return *workers;
}

void releaseEnded()
{
    auto& list = abandoned();
    std::erase_if(list, [](const std::unique_ptr<TMyThread>& w) { return w->hasEnded(); });
}
} // namespace

void StopExportWorkers(std::vector<std::unique_ptr<TMyThread>>& workers)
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

} // namespace PreparationTables
