#pragma once

#include "export/PriceSheet.h"
#include "harvest/HostPacer.h"
#include "harvest/InternetSession.h"
#include "harvest/PricePool.h"
#include "harvest/SiteTable.h"
#include "history/Observation.h"
#include "platform/RunWindow.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class HistorySink;

// What one run of the price export works on.
struct PriceExportInputs
{
    QString folderText;       // the working folder as typed
    QStringList checkedFiles; // checked names of the file list, in list order
    SiteFields site;          // the chosen supplier's site template
    QString factorText;       // 1 when it is no number
    // Read again for every row: only rows whose price reads as 0 are priced while it is true.
    std::function<bool()> editOnlyZeroPrices;
    // The supplier row and its caption, named in the messages at the run's end.
    int supplierIndex = -1;
    QString supplierCaption;
    // The shop's own limits (the sites file), on top of the number of threads.
    ShopLimits shopLimits;
    // Between the fields of the run reports; ";" when empty.
    QString reportSeparator = QStringLiteral(";");
    // Remembers every row, one batch per collection, and after each file's changed copy writes
    // its change report beside it and shows the counts as the last status.
    HistorySink* history = nullptr;
};

// The workbook price export: fills the "price" column of the checked workbooks with the chosen
// supplier's prices times the factor, N rows at a time on the export workers, and saves each
// workbook as its ".changed.xlsx" copy, or its ".interrupted.xlsx" copy when the user stops.
// Source files are never written.
//
// Window thread only; runs inside the progress window as its WindowRun (prepareWorkerSlots at its
// start, run, stopWorkers at its end, whatever way the run ended), or called step by step the same
// way by the command line. The run throws StopExportData after a stop (the window's run tells
// what was kept instead, as an information) and lets any other error of a file's rows end the run;
// files that cannot be opened, lack the header words or whose copy cannot be saved (checked before
// the shop is asked) are passed over and listed in passedOver(), which the window's run tells at its end.
class PriceExportRun : public WindowRun
{
public:
    static constexpr int kDefaultThreads = 5;
    // Every worker holds its own connection to the one shop; more would only crowd it.
    static constexpr int kMaxThreads = 96;

    using Inputs = PriceExportInputs;

    // One row that was asked for a price, as its worker handed it back.
    struct RowResult
    {
        QString file; // file name in the working folder
        int row = 0;  // workbook row, from 2
        QString brand;
        QString partNumber;
        FetchResult fetch;
        double price = 0; // the price read from the page, before the factor; 0 when none
    };

    // What the progress window's run reads from the main window: the number of threads when it
    // starts, the inputs when the work begins; and the bounds of the internet session it opens.
    struct WindowInputs
    {
        std::function<QString()> threadsText;
        std::function<Inputs()> inputs;
        TransferLimits limits;
    };

    explicit PriceExportRun(PriceSheetOpener opener, std::chrono::milliseconds deadline = kPageDeadline,
                            const PacingRules& pacing = {});
    ~PriceExportRun();
    PriceExportRun(const PriceExportRun&) = delete;
    PriceExportRun& operator=(const PriceExportRun&) = delete;

    // N from the number of threads text (ExportThreadCount); empties the slots.
    void prepareWorkerSlots(const QString& threadsText);
    void run(RunWindow& window, const std::shared_ptr<InternetSession>& session, const Inputs& inputs);
    // Stops every worker without waiting for a running request (a worker waiting out a shop's
    // pause ends at once), and lets go of the run's session.
    void stopWorkers();

    // The run of the progress window: the three steps above, with a session of its own.
    void setWindowInputs(WindowInputs inputs) { m_windowInputs = std::move(inputs); }
    bool start() override;
    void run(RunWindow& window) override;
    void finish() override { stopWorkers(); }

    int slotCount() const { return m_threads; }
    // Workers created in this run (one per slot that was ever given a row).
    int workerCount() const;
    // The copies written by this run, full paths, in the order written.
    const QStringList& writtenCopies() const { return m_writtenCopies; }

    // Every row collected in this run, in the order collected (a stop drops rows not collected yet).
    const std::vector<RowResult>& rowResults() const { return m_rowResults; }
    // Rows handed to a worker whose answer has not come yet; the progress label counts them as
    // handled already.
    int rowsAsking() const;
    // Outcomes of the rows collected in this run, and of one file's rows.
    FetchCounts counts() const;
    FetchCounts fileCounts(const QString& fileName) const;

    // The run reports written by this run, full paths, in the order written.
    const QStringList& writtenReports() const { return m_writtenReports; }
    // The messages shown at the run's end (refused or unanswered rows, a page layout that seems
    // to have changed), in the order shown.
    const QStringList& endMessages() const { return m_endMessages; }
    // Run and change reports that could not be written, each with its reason (also told at the end).
    QStringList reportFailures() const;
    // What a stopped run kept: its copies and their reports, as the window tells it.
    QString stoppedMessage() const;

    // A checked file that got no copy in this run, and why, in run order.
    struct PassedOver
    {
        QString file;
        QString reason;
    };
    const QList<PassedOver>& passedOver() const { return m_passedOver; }
    // Copies this run wrote over a file that LibreOffice had open (its lock file beside it).
    const QStringList& replacedOpenCopies() const { return m_replacedOpenCopies; }
    // The window's closing word on both; empty when there is none.
    QString passedOverMessage() const;

    // "a.b.xlsx" -> "a.b" + suffix: the name without its last extension.
    static QString copyName(const QString& fileName, const QString& suffix);

private:
    struct FileColumns;
    void runFile(RunWindow& window, const QString& fileName);
    void handRow(RunWindow& window, PriceSheet& sheet, const FileColumns& columns, int row);
    void waitForBatch(RunWindow& window, PriceSheet& sheet);
    void collect(PriceSheet& sheet);
    enum class SaveFailure { Ignored, Reported };
    [[noreturn]] void stop(RunWindow& window, PriceSheet& sheet, SaveFailure onFailure);
    // Saves the current file's copy under a name unique in this run and records it.
    void saveCopy(PriceSheet& sheet, const QString& suffix);
    // Writes the report of the current file beside its copy; a failure is told at the run's end.
    void saveReport(const QString& copyPath);
    // The counts, the report and the messages of a finished file.
    void finishFile(RunWindow& window, const QString& copyPath);
    void showEndMessages(RunWindow& window);
    QString uniqueCopyPath(const QString& fileName, const QString& suffix) const;
    // Throws AppError when the file's changed copy could not be saved in the folder.
    void checkCopyWritable(const QString& fileName) const;

    PriceSheetOpener m_opener;
    WindowInputs m_windowInputs;
    std::chrono::milliseconds m_deadline;
    int m_threads = 0; // 0 until the slots are prepared: the default then
    std::unique_ptr<PricePool> m_pool;
    std::shared_ptr<InternetSession> m_session;
    // Rows handed to the pool by their tag until collected, and the answers taken but not yet collected.
    struct AskedRow
    {
        int row = 0;
        int column = 0;
        QString brand;
        QString partNumber;
    };
    QHash<quint64, AskedRow> m_asked;
    quint64 m_nextTag = 0;
    std::vector<PricePoolResult> m_answered;
    void takeAnswers(std::chrono::milliseconds wait);
    double m_factor = 1;
    QString m_folder;
    QString m_currentFile;
    SiteFields m_site;
    std::function<bool()> m_editOnlyZeroPrices;
    QStringList m_writtenCopies;
    std::vector<RowResult> m_rowResults;
    size_t m_fileFirstResult = 0; // where the current file's rows begin in m_rowResults
    PacingRules m_pacing;
    std::shared_ptr<HostPacer> m_pacer;
    QString m_pacingHost;   // the shop's key at the pacer
    int m_givenUpAfter = 0; // refusals in a row after which the run gave the shop up, 0: it did not
    QString m_supplierCaption;
    int m_supplierIndex = -1;
    QString m_reportSeparator;
    QStringList m_writtenReports;
    QStringList m_reportProblems;
    QStringList m_changeReportProblems;
    QStringList m_changedLayoutFiles;
    QString m_layoutExample; // brand and number of a row to check the template with
    QStringList m_endMessages;
    QSet<QString> m_copyNames; // file names written in this run
    QList<PassedOver> m_passedOver;
    QStringList m_replacedOpenCopies;
    // Price history: where the rows go, and the current file's rows for its change report.
    void reportChanges(RunWindow& window);
    HistorySink* m_history = nullptr;
    bool m_historyRunStart = true;
    qint64 m_fileStartMs = 0;
    QList<Observation> m_fileObservations;
};

// The number of export workers for a number of threads text: 5 when it is no integer or below 1,
// at most kMaxThreads.
int ExportThreadCount(const QString& threadsText);
