#pragma once

// The built-in supplier rows in supplier list order, without their hosts (harvest/SiteHosts.cpp
// holds those). Private to harvest/.

#include "harvest/SiteTable.h"

#include <QString>

namespace harvest::detail {

enum class Scheme { Http, Https };

// The text after a caption, separated by one space.
enum class Warning { None, Spelling, Ebay, SpellingOrBrand };

// One supplier row without its host (SiteHosts.cpp holds the hosts).
struct SiteRow
{
    Scheme scheme;
    bool urlSlash;              // the home page ends in "/"
    const char16_t* searchPath; // after the host; the eBay rows end in "&_sop="
    const char16_t* startLine;
    const char16_t* nextStartLine;     // nullptr: no tag
    const char16_t* cleanCodePartOnly; // nullptr: no tag
    const char16_t* price;
    const char16_t* country; // bracketed in the caption; nullptr: none
    Warning warning;
};

extern const SiteRow kSiteRows[SiteCount];

QString WarningText(Warning warning);

} // namespace harvest::detail
