#pragma once

#include <QWidget>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace apptest {

// A control of a window by its object name, as the window names it for tests and screen readers.
// Controls of the secondary windows, which the window owns, are not searched. Throws when the window
// has no such control of that type, which fails the test that asked.
template <typename Widget> Widget* Control(const QWidget& window, const char* name)
{
    for (Widget* found : window.findChildren<Widget*>(QString::fromLatin1(name))) {
        if constexpr (std::is_base_of_v<QWidget, Widget>) {
            if (found->window() != &window)
                continue;
        }
        return found;
    }
    throw std::runtime_error(std::string("no control ") + name + " in " + window.objectName().toStdString());
}

} // namespace apptest
