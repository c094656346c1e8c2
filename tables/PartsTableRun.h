#pragma once

#include "platform/RunWindow.h"
#include "tables/PartsTableExport.h"

#include <QLatin1String>
#include <QPointer>

#include <functional>

class CatalogueConnection;

inline constexpr QLatin1String kNoConnectionMessage{"No connection to the server !"};
inline constexpr QLatin1String kNoBrandMessage{"Need select brands for export tables !"};

// Every run of the progress window starts with the catalogue connection, the price export's too:
// a closed one is re-connected as the main window's button does, and when it stays closed the user
// is told kNoConnectionMessage and false is returned.
bool CatalogueReadyForRun(CatalogueConnection* connection);

// The parts table export as the progress window runs it: the settings are read from the main
// window when the run begins, the rows come through the connection's query. A run without a ticked
// brand does not start: the user is told kNoBrandMessage.
class PartsTableRun : public WindowRun
{
public:
    PartsTableRun(CatalogueConnection* connection, std::function<PartsTableSettings()> settings);

    bool start() override;
    void run(RunWindow& window) override;

private:
    QPointer<CatalogueConnection> m_connection;
    std::function<PartsTableSettings()> m_settings;
};

// Another run (the price export) behind the same connection check.
class CatalogueCheckedRun : public WindowRun
{
public:
    CatalogueCheckedRun(CatalogueConnection* connection, WindowRun& inner);

    bool start() override;
    void run(RunWindow& window) override { m_inner.run(window); }
    void finish() override { m_inner.finish(); }

private:
    QPointer<CatalogueConnection> m_connection;
    WindowRun& m_inner;
};
