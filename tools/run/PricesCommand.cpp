#include "compare/CompareSupplierList.h"
#include "export/PriceExportReport.h"
#include "export/PriceExportRun.h"
#include "export/SupplierMatrixRun.h"
#include "export/WorkbookPriceSheet.h"
#include "harvest/SiteTable.h"
#include "history/PriceHistory.h"
#include "settings/SettingsStore.h"
#include "tables/PartsTableExport.h"
#include "tools/run/ConsoleProgress.h"
#include "tools/run/RunSupport.h"
#include "tools/run/StopSignals.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// Consecutive files of one folder, priced in one run as the window prices its ticked files.
struct FolderFiles
{
    QString folder;
    QStringList names;
};

QList<FolderFiles> byFolder(const QStringList& paths)
{
    QList<FolderFiles> groups;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        const QString folder = QDir::toNativeSeparators(file.absolutePath() + QLatin1Char('/'));
        if (groups.isEmpty() || groups.last().folder != folder)
            groups.append({folder, {}});
        groups.last().names << file.fileName();
    }
    return groups;
}

// Each copy, followed by its run report when one was written.
void printWritten(QTextStream& out, const PriceExportRun& run)
{
    for (const QString& copy : run.writtenCopies()) {
        out << QDir::toNativeSeparators(copy) << Qt::endl;
        if (run.writtenReports().contains(PriceReportPath(copy)))
            out << QDir::toNativeSeparators(PriceReportPath(copy)) << Qt::endl;
    }
}

// The shops of --shops: "ticked" for the comparison's ticks, else rows or captions split at commas.
QList<int> ShopRows(const QString& value, const RunContext& context)
{
    QList<int> rows;
    if (value == QLatin1String("ticked")) {
        const QList<bool> ticks = ReadCompareTicks(SiteCount, context.folder);
        for (int i = 0; i < ticks.size(); ++i)
            if (ticks[i])
                rows << i;
        if (rows.isEmpty())
            throw CommandFailure{ExitBadInput,
                                 QStringLiteral("--shops ticked: no supplier is ticked for the comparison")};
        return rows;
    }
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int row = SupplierRow(part.trimmed(), QStringLiteral("--shops"));
        if (!rows.contains(row))
            rows << row;
    }
    if (rows.isEmpty())
        throw CommandFailure{ExitBadInput, QStringLiteral("--shops: give ROWS, CAPTIONS or ticked")};
    return rows;
}

int RunMatrix(RunContext& context, const QList<int>& shopRows, const QString& factor, const QString& threads,
              const QStringList& files)
{
    SupplierMatrixRun run(&OpenPriceWorkbook);
    const StopSignals stopSignals;
    ConsoleProgress progress(context.progressStream,
                             context.quiet ? ConsoleProgress::Style::Quiet
                                           : ConsoleProgress::styleFor(context.progressStream),
                             context.progressEvery, stopSignals.stopFlag());
    QList<MatrixShop> shops;
    QStringList captions;
    for (const int row : shopRows) {
        shops << MatrixShop{row, SupplierCaption(row), SiteRowFields(row, context.folder),
                            SiteShopLimits(row)};
        captions << SupplierCaption(row);
    }
    context.note(
        QStringLiteral("prices from %1, factor %2").arg(captions.join(QStringLiteral(", ")), factor));
    QStringList passedOver;
    FetchCounts counts;
    int stopped = 0;
    const std::unique_ptr<PriceHistory> history = OpenRunHistory(context);
    for (const FolderFiles& group : byFolder(files)) {
        SupplierMatrixInputs inputs;
        inputs.folderText = group.folder;
        inputs.checkedFiles = group.names;
        inputs.shops = shops;
        inputs.factorText = factor;
        inputs.threadsPerShop = std::min(ExportThreadCount(threads), SupplierMatrixRun::kMaxThreadsPerShop);
        inputs.history = history.get();
        const auto session = std::make_shared<InternetSession>(
            QString::fromLatin1(InternetSession::kPriceAgent), TransferLimits());
        try {
            run.run(progress, session, inputs);
        } catch (const StopExportData&) {
            stopped = stopSignals.signal();
        } catch (const std::exception& error) {
            progress.finish();
            throw CommandFailure{ExitBadInput, QString::fromUtf8(error.what())};
        }
        progress.finish();
        for (const QString& file : run.writtenFiles())
            context.out << QDir::toNativeSeparators(file) << Qt::endl;
        for (qsizetype s = 0; s < shops.size(); ++s)
            context.note(QStringLiteral("%1: %2").arg(shops[s].caption, run.shopCounts()[s].text()));
        counts += run.counts();
        if (stopped)
            break;
        for (const SupplierMatrixRun::PassedOver& file : run.passedOver())
            passedOver << QDir::toNativeSeparators(group.folder + file.file) + QStringLiteral(": ") +
                              file.reason;
    }
    if (stopped) {
        context.note(QStringLiteral("stopped: the prices so far are kept in NAME.shops.interrupted.xlsx"));
        return 128 + stopped;
    }
    if (!passedOver.isEmpty())
        throw CommandFailure{ExitBadInput, QStringLiteral("passed over without a matrix:\n  ") +
                                               passedOver.join(QStringLiteral("\n  "))};
    if (counts.unsettled() == 0)
        return ExitDone;
    const bool none = counts.unsettled() == counts.total();
    context.err << "corvinel-run: "
                << (none                 ? QStringLiteral("no request to the shops succeeded (%1)")
                    : counts.priced == 0 ? QStringLiteral("no row was priced (%1)")
                                         : QStringLiteral("some rows got no answer from a shop (%1)"))
                       .arg(counts.text())
                << Qt::endl;
    return counts.priced == 0 ? ExitAllRequestsFailed : ExitSomeFailed;
}

} // namespace

int RunPrices(RunContext& context, const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption supplierOption(QStringLiteral("supplier"), QString(), QStringLiteral("ROW"));
    const QCommandLineOption shopsOption(QStringLiteral("shops"), QString(), QStringLiteral("ROWS"));
    const QCommandLineOption factorOption(QStringLiteral("factor"), QString(), QStringLiteral("F"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QString(), QStringLiteral("N"));
    parser.addOptions({supplierOption, shopsOption, factorOption, threadsOption});
    if (!ParseCommand(parser, context, arguments, PricesHelp()))
        return ExitDone;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("no file to price: give one or more FILE (see --help)")};
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile())
            throw CommandFailure{ExitBadInput, QStringLiteral("there is no file \"%1\"").arg(file)};
    }

    LoadSites(context);
    const SettingsStore store(context.settingsPath);
    if (parser.isSet(shopsOption) && parser.isSet(supplierOption))
        throw CommandFailure{ExitBadInput, QStringLiteral("give either --supplier or --shops, not both")};
    const QList<int> shopRows =
        parser.isSet(shopsOption) ? ShopRows(parser.value(shopsOption), context) : QList<int>();
    int supplier = store.ReadInteger(kSettingSection, QStringLiteral("ActiveSupplier"), 0);
    if (parser.isSet(supplierOption))
        supplier = SupplierRow(parser.value(supplierOption), QStringLiteral("--supplier"));
    else if (shopRows.isEmpty() && (supplier < 0 || supplier >= SiteCount))
        throw CommandFailure{ExitBadInput,
                             QStringLiteral("no supplier chosen: give --supplier ROW or CAPTION")};
    const QString factor =
        parser.isSet(factorOption)
            ? FactorText(parser.value(factorOption), QStringLiteral("--factor"))
            : store.ReadString(kSettingSection, QStringLiteral("ValueFactor"), QStringLiteral("1"));
    const QString threads =
        parser.isSet(threadsOption)
            ? QString::number(PositiveNumber(parser.value(threadsOption), QStringLiteral("--threads")))
            : store.ReadString(kSettingSection, QStringLiteral("ColThreads"), QStringLiteral("5"));
    if (!shopRows.isEmpty())
        return RunMatrix(context, shopRows, factor, threads, files);
    const bool onlyZero = store.ReadBool(kSettingSection, QStringLiteral("CSV_EditZeroPrice"), true);
    const QString separator =
        PartsTableSeparator(store.ReadInteger(kSettingSection, QStringLiteral("CSV_Separator"), 0));

    PriceExportRun run(&OpenPriceWorkbook);
    const StopSignals stopSignals;
    ConsoleProgress progress(context.progressStream,
                             context.quiet ? ConsoleProgress::Style::Quiet
                                           : ConsoleProgress::styleFor(context.progressStream),
                             context.progressEvery, stopSignals.stopFlag());
    progress.setRowsWaiting([&run] { return qint64(run.rowsAsking()); });
    context.note(QStringLiteral("prices from %1, factor %2").arg(SupplierCaption(supplier), factor));
    // A run makes at most kMaxThreads requests at once, whatever was asked for.
    if (const qlonglong asked = threads.toLongLong(); asked > PriceExportRun::kMaxThreads)
        context.note(
            QStringLiteral("%1 threads asked for; a run makes at most %2 requests at once, so it runs %2")
                .arg(asked)
                .arg(PriceExportRun::kMaxThreads));

    QStringList passedOver;
    int stopped = 0;
    FetchCounts counts;
    bool reportFailed = false; // told by the run's end message
    const std::unique_ptr<PriceHistory> history = OpenRunHistory(context);
    for (const FolderFiles& group : byFolder(files)) {
        PriceExportRun::Inputs inputs;
        inputs.folderText = group.folder;
        inputs.checkedFiles = group.names;
        inputs.site = SiteRowFields(supplier, context.folder);
        inputs.factorText = factor;
        inputs.editOnlyZeroPrices = [onlyZero] { return onlyZero; };
        inputs.supplierIndex = supplier;
        inputs.supplierCaption = SupplierCaption(supplier);
        inputs.shopLimits = SiteShopLimits(supplier);
        // The reports take the parts tables' separator, as the window's do.
        inputs.reportSeparator = separator;
        inputs.history = history.get();
        run.prepareWorkerSlots(threads);
        const auto session = std::make_shared<InternetSession>(
            QString::fromLatin1(InternetSession::kPriceAgent), TransferLimits());
        try {
            run.run(progress, session, inputs);
        } catch (const StopExportData&) {
            stopped = stopSignals.signal();
        } catch (const std::exception& error) {
            run.stopWorkers();
            progress.finish();
            printWritten(context.out, run);
            throw CommandFailure{ExitBadInput, QString::fromUtf8(error.what())};
        }
        run.stopWorkers();
        progress.finish();
        printWritten(context.out, run);
        for (const QString& name : group.names) {
            const FetchCounts file = run.fileCounts(name);
            if (file.total() > 0)
                context.note(QStringLiteral("%1: %2").arg(name, file.text()));
        }
        for (const QString& copy : run.replacedOpenCopies())
            context.note(QStringLiteral("%1 was replaced while LibreOffice had it open").arg(copy));
        counts += run.counts();
        reportFailed = reportFailed || !run.reportFailures().isEmpty();
        if (stopped)
            break;
        for (const PriceExportRun::PassedOver& file : run.passedOver())
            passedOver << QDir::toNativeSeparators(group.folder + file.file) + QStringLiteral(": ") +
                              file.reason;
    }
    if (stopped) {
        context.note(QStringLiteral("stopped: the prices so far are kept in the .interrupted.xlsx copy"));
        return 128 + stopped;
    }
    if (!passedOver.isEmpty())
        throw CommandFailure{ExitBadInput, QStringLiteral("passed over without a copy:\n  ") +
                                               passedOver.join(QStringLiteral("\n  "))};
    if (counts.unsettled() == 0)
        return reportFailed ? ExitSomeFailed : ExitDone;
    // Refused and failed rows keep their old price; the message says how many.
    const bool none = counts.unsettled() == counts.total();
    context.err << "corvinel-run: "
                << (none                 ? QStringLiteral("no request to the shop succeeded (%1)")
                    : counts.priced == 0 ? QStringLiteral("no row was priced (%1)")
                                         : QStringLiteral("some rows got no answer from the shop (%1)"))
                       .arg(counts.text())
                << Qt::endl;
    return counts.priced == 0 ? ExitAllRequestsFailed : ExitSomeFailed;
}
