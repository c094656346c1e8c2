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
    return CatalogueReadyForRun(m_connection);
}

void PartsTableRun::run(RunWindow& window)
{
    if (!m_connection)
        throw AppError(kNoConnectionMessage);
    PartsTableExport(m_connection->query(), window, m_settings ? m_settings() : PartsTableSettings()).run();
}

CatalogueCheckedRun::CatalogueCheckedRun(CatalogueConnection* connection, WindowRun& inner)
    : m_connection(connection), m_inner(inner)
{
}

bool CatalogueCheckedRun::start()
{
    return CatalogueReadyForRun(m_connection) && m_inner.start();
}
