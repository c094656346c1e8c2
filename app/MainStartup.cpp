// The sequences of the main window: creation, start-up, first activation and shutdown.
#include "MainWindow.h"

#include "ComparePanel.h"
#include "ErrorReport.h"
#include "ExportPricesPanel.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueLists.h"
#include "harvest/DebugLog.h"
#include "harvest/PriceJob.h"
#include "harvest/SiteTable.h"
#include "maint/HelpText.h"
#include "maint/Links.h"
#include "maint/ReleaseCheck.h"
#include "platform/Error.h"
#include "platform/ShellOpen.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <exception>

namespace {
const QString Setting = QStringLiteral("SETTINGDATA");

// Runs one step of a sequence; an error is reported and the sequence goes on, so the controls
// still get their stored values and the shutdown does not write defaults over them.
template <typename Step> void guarded(Step step)
{
    try {
        step();
    } catch (...) {
        ShowStandardError(std::current_exception());
    }
}
} // namespace

void MainWindow::prepareOnCreate()
{
    ResetDebugMode();
    catalogueDataVersion.clear();
    catalogueLists->clearTradeGroupNames();

    m_comparePanel->prepareGrid();

    supplierBox->clear();
    supplierBox->addItems(SupplierCaptions());

    try {
        catalogueConnection->SetBuiltInValues();
    } catch (...) {
        // Ignored by design: the start-up connect reports an unusable server.
    }
}

void MainWindow::startUpOnFirstShow()
{
    // The start-up runs once; a second run would put the stored values back over the user's.
    if (m_startupStarted)
        return;
    m_startupStarted = true;
    // It lets events through while it paints its status texts; a close meanwhile waits for its end,
    // so the connection is not closed under its queries and the shutdown saves the result.
    const BusyState::Scope startingUp(m_busy, BusyState::Work::StartingUp);
    // A silent catalogue server keeps the window painted, and a close gives its wait up.
    const CatalogueConnection::KeepWaitingScope waiting(*catalogueConnection, [this] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !m_busy.closeRequested();
    });
    try {
        startUp();
    } catch (...) {
        // The window stays usable and can still be closed; without a finished start-up the
        // shutdown keeps the stored settings.
        ShowStandardError(std::current_exception());
    }
}

void MainWindow::startUp()
{
    const QString designStatus = statusText();
    languageBox->clear();

    catalogueDataVersion = catalogueConnection->StartupConnect();

    SettingsStore store(settingsPath());
    dataVersionField->setText(store.ReadString(Setting, QStringLiteral("VerData"), QString()));
    workingFolderField->setText(store.ReadString(Setting, QStringLiteral("FolderForFiles"), QString()));

    catalogueLists->setDisplayedDataVersion(dataVersionField->text());
    guarded([&] {
        catalogueLists->restoreAtStartup(store, catalogueDataVersion, *catalogueConnection, statusLine(),
                                         m_options.folder);
    });
    dataVersionField->setText(catalogueLists->displayedDataVersion());
    restoreSettings(store);
    guarded([&] { store.UpdateFile(); });

    setStatusText(designStatus);
    foldSettingDataClicked();
    foldExportSettingsClicked();
    guarded([this] { reconnectClicked(); });
    panelLayout();
    m_startupDone = true;

    if (!QFileInfo::exists(HelpFilePath(m_options.folder)))
        guarded([this] { openHelpClicked(); });
}

void MainWindow::restoreSupplier(SettingsStore& store)
{
    const int supplier = store.ReadInteger(Setting, QStringLiteral("ActiveSupplier"), 0);
    supplierBox->setCurrentIndex(supplier >= 0 && supplier < supplierBox->count() ? supplier : -1);
    supplierChanged();
}

void MainWindow::restoreSettings(SettingsStore& store)
{
    guarded([&] { restoreSupplier(store); });

    priceFactorField->setText(store.ReadString(Setting, QStringLiteral("ValueFactor"), QStringLiteral("1")));
    if (!ParsePriceText(priceFactorField->text()))
        priceFactorField->setText(QStringLiteral("1"));
    threadCountField->setText(store.ReadString(Setting, QStringLiteral("ColThreads"), QStringLiteral("5")));

    maxRowsField->setText(
        store.ReadString(Setting, QStringLiteral("CSV_MaxRows"), QStringLiteral("1000000")));
    int maxRows = 0;
    if (!ParseSettingsInteger(maxRowsField->text(), maxRows))
        maxRowsField->setText(QStringLiteral("1000000"));

    const int separator = store.ReadInteger(Setting, QStringLiteral("CSV_Separator"), 0);
    separatorBox->setCurrentIndex(separator >= 0 && separator < separatorBox->count() ? separator : -1);
    if (separatorBox->currentIndex() < 0)
        separatorBox->setEditText(QString());
    m_exportPricesPanel->setEditsOnlyZeroPrices(
        store.ReadBool(Setting, QStringLiteral("CSV_EditZeroPrice"), true));
    m_comparePanel->setCleansBeforeSearch(
        store.ReadBool(Setting, QStringLiteral("CleanListForComparePrice"), true));
}

void MainWindow::extendCaptionOnActivation()
{
    if (windowTitle().contains(QStringLiteral("created by Halvemark")))
        return;
    programVersionText = m_options.programVersion;
    setWindowTitle(windowTitle() + QStringLiteral(" ver [") + programVersionText +
                   QStringLiteral("] - created by Halvemark"));
    if (m_options.releaseCheck)
        checkRelease();
}

void MainWindow::checkRelease()
{
    const QString history = VersionHistoryAddress(m_options.updateHost);
    if (!CheckForNewRelease(history, programVersionText, m_options.releaseDeadline))
        return;
    // A package-managed installation's update opens the history itself, after saying why.
    if (!m_options.update.packageManaged)
        ShellOpen(history);
    runProgramUpdate();
}

bool MainWindow::saveBeforeClose()
{
    closeConnections();
    // Without a start-up the controls hold design values, not the user's settings.
    if (!m_startupDone)
        return true;
    setStatusText(QStringLiteral("Wait, saving settings ..."));
    try {
        SettingsStore store(settingsPath());
        writeSettings(store);
        store.UpdateFile();
    } catch (...) {
        ShowStandardError(std::current_exception());
        return false;
    }
    return true;
}

void MainWindow::writeSettings(SettingsStore& store)
{
    store.WriteString(Setting, QStringLiteral("FolderForFiles"), workingFolderField->text());
    catalogueLists->saveLanguages(store);
    store.WriteString(Setting, QStringLiteral("VerData"), dataVersionField->text());
    store.WriteInteger(Setting, QStringLiteral("ActiveSupplier"), supplierBox->currentIndex());
    store.WriteString(Setting, QStringLiteral("ValueFactor"), priceFactorField->text());
    store.WriteString(Setting, QStringLiteral("ColThreads"), threadCountField->text());
    catalogueLists->saveBrands(store, m_options.folder);
    catalogueLists->saveTradeGroups(store, m_options.folder);
    store.WriteString(Setting, QStringLiteral("CSV_MaxRows"), maxRowsField->text());
    // Typed text that is none of the items counts as no item.
    store.WriteInteger(Setting, QStringLiteral("CSV_Separator"),
                       separatorBox->findText(separatorBox->currentText()));
    store.WriteBool(Setting, QStringLiteral("CSV_EditZeroPrice"), m_exportPricesPanel->editsOnlyZeroPrices());
    store.WriteBool(Setting, QStringLiteral("CleanListForComparePrice"),
                    m_comparePanel->cleansBeforeSearch());
}
