#pragma once

#include "harvest/SiteTable.h"

#include <QHash>
#include <QString>

#include <utility>

namespace sitetest {

// The site table's rows replaced for a test while this lives, the earlier replacement put back after.
class SiteRows
{
public:
    explicit SiteRows(SiteTableOverride rows) : m_previous(SetSiteTableOverride(std::move(rows))) {}
    // These rows by index; every other row empty.
    explicit SiteRows(const QHash<int, QString>& rows)
        : SiteRows(SiteTableOverride([rows](int index) { return rows.value(index); }))
    {
    }
    ~SiteRows() { SetSiteTableOverride(m_previous); }
    SiteRows(const SiteRows&) = delete;
    SiteRows& operator=(const SiteRows&) = delete;

private:
    SiteTableOverride m_previous;
};

} // namespace sitetest
