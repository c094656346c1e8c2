#pragma once

#include "harvest/FetchOutcome.h"
#include "harvest/HostPacer.h"
#include "harvest/InternetSession.h"
#include "harvest/PageRequest.h"
#include "harvest/PriceReading.h"
#include "harvest/SiteTable.h"

#include <QString>

#include <chrono>
#include <optional>
#include <utility>

// How a price request reaches the shop.
enum class PriceTransport {
    // Addresses with "https://" through the https client (it writes its own trace), every other one
    // through the session: the comparison's way.
    HttpsClientForHttps,
    // Every address through the session, https included, its open tested at once: the price export's way.
    SessionOnly,
};

// How the price text between the markers is taken before it is read as a number.
enum class PriceTextRead {
    TrimmedOnPlainHttp, // trimmed and cleared of no-break spaces on plain-http pages, as cut on https
    AsCut,              // exactly as cut, whatever the transport
};

// One shop asked for one part. The fields after 'site' are where the runs differ; the defaults are
// the comparison's, ExportPriceRequest gives the price export's.
struct PriceRequest
{
    QString brand;
    QString partNumber;
    SiteFields site; // searchpage, getstartline, getnextstartline, cleancodepartonly, getprice
    PriceTransport transport = PriceTransport::HttpsClientForHttps;
    PriceTextRead read = PriceTextRead::TrimmedOnPlainHttp;
    bool trace = true;         // requests and cuts go to the debug log while it is on
    bool nextStartLine = true; // the page is cut again at the template's next start line
};

PriceRequest ComparisonPriceRequest(const QString& brand, const QString& partNumber, const SiteFields& site);
PriceRequest ExportPriceRequest(const QString& brand, const QString& partNumber, const SiteFields& site);

// What one request gave: the price read (0 when none; only above 0 with the outcome Priced), how it
// ended, and the reason text for blank input and failed plain fetches (empty otherwise).
struct PriceAnswer
{
    double price = 0;
    FetchResult fetch;
    QString reason;
};

class PriceJobObserver;

// Asks the shop of 'request.site' for the part's price: fetches the search page and reads the price
// between the template's markers. Never throws. A request without brand or number is not made and
// counts as no offer; a refusal status or a body that is not text is never read as a page. With a
// pacer the request waits its turn at the shop and a refused one is asked again as its rules allow;
// one the run gave up before its turn is refused without asking (notAskedAfter), one cancelled
// before it failed. Without a pacer it is made once, at once. The https client takes its limits
// from the session. Safe to call from many threads at once; 'observer' is told each step on the
// calling thread.
PriceAnswer AskPrice(const PriceRequest& request, InternetSession& session,
                     std::chrono::milliseconds deadline = kPageDeadline, HostPacer* pacer = nullptr,
                     PriceJobObserver* observer = nullptr);

// The comparison's request in the fields a test writes one by one: RunPriceJob asks AskPrice with
// them and writes 'value', 'errorText' and 'fetch'.
struct PriceJob
{
    QString brand;
    QString partNumber;
    QString searchPage;
    QString startLine;
    QString nextStartLine;
    QString pricePattern;
    QString stripSet;
    double value = 0;
    QString errorText;
    // How the request ended; 'value' and 'errorText' are derived from it as before.
    FetchResult fetch;
};

// What a price job does, step by step, for a caller that shows it (the template check tool). The
// calls come on the job's thread in the order of the steps; a step the job does not reach is not
// called. Positions are character offsets, -1 when absent. Every default does nothing.
class PriceJobObserver
{
public:
    virtual ~PriceJobObserver() = default;
    // The encoded search address, before the fetch; 'https' tells the transport it picks.
    virtual void searchAddress(const QString& /*address*/, bool /*https*/) {}
    // The plain fetch's result, or the https client's response with its body as received.
    virtual void plainPage(const HttpPageResult& /*fetched*/) {}
    virtual void httpsPage(const HttpsResponse& /*response*/, const QString& /*page*/) {}
    // The page lacks the start line or the price prefix (positions in the whole page).
    virtual void notFound(const QString& /*startLine*/, qsizetype /*startAt*/, const QString& /*prefix*/,
                          qsizetype /*prefixAt*/)
    {
    }
    // Both were found; the page is cut at the start line, which stood at 'startAt'.
    virtual void startLineCut(const QString& /*startLine*/, qsizetype /*startAt*/) {}
    // A next start line that is not blank, looked for in the page cut at the start line.
    virtual void nextStartLineCut(const QString& /*nextStartLine*/, qsizetype /*at*/) {}
    // The price prefix looked for in the page as cut so far.
    virtual void priceCut(const QString& /*prefix*/, const QString& /*suffix*/, qsizetype /*at*/) {}
    // The price text as cut and after the job's clean-up, and the number read (0 when none).
    virtual void priceRead(const PriceReading& /*reading*/) {}
};

// AskPrice with the comparison's request made of the job's fields.
void RunPriceJob(PriceJob& job, InternetSession& session, std::chrono::milliseconds deadline = kPageDeadline,
                 PriceJobObserver* observer = nullptr, HostPacer* pacer = nullptr);

// A template text with "{_brand_}", "{_codepart_}" and "{_cleancodepart_}" replaced (letter case
// ignored), in that order; not encoded.
QString ReplacePlaceholders(const QString& text, const QString& brand, const QString& codePart,
                            const QString& stripSet);

// The price prefix and suffix around the first "{_price_}"; both empty without one, so no price
// is ever found.
std::pair<QString, QString> SplitPricePattern(const QString& pricePattern);

// The search address of a template: placeholders replaced, then path and query percent-encoded.
QString BuildSearchAddress(const QString& searchPage, const QString& brand, const QString& codePart,
                           const QString& stripSet);

// A price or factor text as a number: first with every "." read as ",", then with every "," read
// as ".", each against the decimal separator of QLocale(). No number for anything else.
std::optional<double> ParsePriceText(const QString& text);

// The price as shown and written: value times the factor (1 when the factor text is no number),
// in general format with the locale's decimal separator.
QString ApplyPriceFactor(double value, const QString& factorText);

// General number format: up to 15 significant digits, no trailing zeros, no grouping; scientific
// (mantissa, "E", signed exponent) below 0.00001 or from 1E15 on.
QString FormatGeneralNumber(double value);
