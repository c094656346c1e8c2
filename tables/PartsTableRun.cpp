/*
 * Implements the connection check and the two runs the progress window drives. A closed connection
 * is re-connected once before any run. The parts table run reads the settings from its settings
 * function twice, in start and again in run, and lets the window paint and take Escape while the
 * catalogue is queried. A wait given up through that scope surfaces as the same StopExportData
 * that a stop between rows raises.
 */
#include "tables/PartsTableRun.h"

#include "catalogue/CatalogueConnection.h"
#include "platform/Dialogs.h"

#include <utility>

bool CatalogueReadyForRun(CatalogueConnection* connection)
{
    if (connection && !connection->isOpen())
        connection->Reconnect();
    if (connection && connection->isOpen())
        return true;
    UserDialogs().show(kNoConnectionMessage);
    return false;
}

PartsTableRun::PartsTableRun(CatalogueConnection* connection, std::function<PartsTableSettings()> settings)
    : m_connection(connection), m_settings(std::move(settings))
{
}

bool PartsTableRun::start()
{
    if (!CatalogueReadyForRun(m_connection))
        return false;
    // Without a settings function the brand check is skipped, and start succeeds on the connection
    // alone.
    if (m_settings && m_settings().brands.isEmpty()) {
        UserDialogs().show(kNoBrandMessage);
        return false;
    }
    return true;
}

void PartsTableRun::run(RunWindow& window)
{
    if (!m_connection)
        throw AppError(kNoConnectionMessage);
    // While the catalogue is asked the window paints and answers Escape; a stop gives the wait up.
    const CatalogueConnection::KeepWaitingScope waiting(*m_connection, [&window] {
        window.processPendingEvents();
        return !window.stopRequested();
    });
    try {
        // The settings are read again here, so brands ticked or unticked after start are the ones
        // exported.
        PartsTableExport(m_connection->query(), window, m_settings ? m_settings() : PartsTableSettings())
            .run();
    } catch (const CatalogueWaitGivenUp&) {
        throw StopExportData();
    }
}

CatalogueCheckedRun::CatalogueCheckedRun(CatalogueConnection* connection, WindowRun& inner)
    : m_connection(connection), m_inner(inner)
{
}

bool CatalogueCheckedRun::start()
{
    return CatalogueReadyForRun(m_connection) && m_inner.start();
}
