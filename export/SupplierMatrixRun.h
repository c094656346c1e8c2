#pragma once

#include "export/PriceSheet.h"
#include "harvest/FetchOutcome.h"
#include "harvest/HostPacer.h"
#include "harvest/InternetSession.h"
#include "harvest/PageRequest.h"
#include "harvest/SiteTable.h"
#include "platform/RunWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class HistorySink;

// One shop of a supplier matrix: its row in the supplier list, its caption and its template.
struct MatrixShop
{
    int row = -1;
    QString caption;
    SiteFields site;
    ShopLimits limits; // the sites file's limits for the row, on top of the threads per shop
};

struct SupplierMatrixInputs
{
    QString folderText;       // the working folder as typed
    QStringList checkedFiles; // names in the working folder, in list order
    QList<MatrixShop> shops;
    QString factorText; // 1 when it is no number
    int threadsPerShop = 5;
    // Also the ".changed.xlsx" copy, with the lowest offer in the price column and its shop after
    // the last used column.
    bool changedCopy = false;
    HistorySink* history = nullptr; // every request, source export, one batch per file
};

// The supplier matrix: every row of the checked workbooks priced at several shops at once, each shop
// at its own pace on its own workers, into "NAME.shops.xlsx" beside each workbook (sheets "Matrix"
// and "Offers"), or "NAME.shops.interrupted.xlsx" with the rows priced so far when the user stops.
// Workbooks that cannot be read are passed over and named. Source files are never written.
// Window thread only; throws StopExportData after a stop.
class SupplierMatrixRun : public WindowRun
{
public:
    static constexpr int kMaxThreadsPerShop = 96;

    // What the progress window's run reads from the main window when the work begins, and the
    // bounds of the internet session it opens.
    struct WindowInputs
    {
        std::function<SupplierMatrixInputs()> inputs;
        TransferLimits limits;
    };
    void setWindowInputs(WindowInputs inputs) { m_windowInputs = std::move(inputs); }
    // The run of the progress window: a session of its own; a stop is told as an information, the
    // files passed over as a warning, at the end.
    void run(RunWindow& window) override;

    explicit SupplierMatrixRun(PriceSheetOpener opener, std::chrono::milliseconds deadline = kPageDeadline,
                               const PacingRules& pacing = {});

    void run(RunWindow& window, const std::shared_ptr<InternetSession>& session,
             const SupplierMatrixInputs& inputs);

    // The matrix workbooks and copies written, full paths, in the order written.
    const QStringList& writtenFiles() const { return m_written; }
    struct PassedOver
    {
        QString file;
        QString reason;
    };
    const QList<PassedOver>& passedOver() const { return m_passedOver; }
    // Outcomes per shop (in the order of the inputs' shops) and in all, over the run.
    const QList<FetchCounts>& shopCounts() const { return m_shopCounts; }
    FetchCounts counts() const;

    // "NAME.shops.xlsx" for "NAME.xlsx".
    static QString matrixName(const QString& fileName, bool interrupted = false);

private:
    struct Offer;
    struct FileRows;
    void runFile(RunWindow& window, const SupplierMatrixInputs& inputs, const QString& fileName);
    void showProgress(RunWindow& window, const SupplierMatrixInputs& inputs, const QList<int>& done,
                      int rows);
    void saveMatrix(const SupplierMatrixInputs& inputs, const FileRows& rows, const QString& path) const;

    PriceSheetOpener m_opener;
    WindowInputs m_windowInputs;
    std::chrono::milliseconds m_deadline;
    PacingRules m_pacing;
    QString m_folder;
    double m_factor = 1;
    QStringList m_written;
    QList<PassedOver> m_passedOver;
    QList<FetchCounts> m_shopCounts;
    std::shared_ptr<InternetSession> m_session;
};
