/*
 * Builds the single failure line of a maintenance run, taking the type name from the program's own
 * error class when the error is one, otherwise from the demangled C++ runtime type.
 */
#include "catalogue/MaintenanceList.h"

#include "platform/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {
QString cppTypeName(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    // When demangling fails, the raw typeid name is used; the unique_ptr frees the buffer that
    // __cxa_demangle allocates.
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}
} // namespace

QString MaintenanceFailureText(QLatin1String prefix, const std::exception& error)
{
    const auto* appError = dynamic_cast<const AppError*>(&error);
    const QString type = appError ? appError->typeName() : cppTypeName(error);
    return prefix + type + QLatin1String(" : ") + ErrorMessage(error) + QLatin1Char(']');
}
