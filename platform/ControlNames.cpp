/*
 * Sets each listed object's objectName from its paired name, read as Latin-1.
 */
#include "platform/ControlNames.h"

void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls)
{
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));
}
