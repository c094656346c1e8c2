/*
 * Builds and shows the application's standard modal error box. Every overload ends in the QString
 * one, and the exception_ptr one rethrows the exception to get a std::exception's message.
 */
#include "ErrorReport.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"

QString ApplicationTitle()
{
    return QStringLiteral("CORVINEL");
}

QString StandardErrorText(const QString& message)
{
    // For example, "Disk full" becomes "Disk full.", while a text ending in "." or ")" is left as
    // it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowStandardError(const QString& message)
{
    UserDialogs().show(StandardErrorText(message), Dialogs::Icon::Error, ApplicationTitle());
}

void ShowStandardError(const std::exception& error)
{
    ShowStandardError(ErrorMessage(error));
}

void ShowStandardError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowStandardError(e);
    } catch (...) {
        ShowStandardError(QStringLiteral("Unknown error"));
    }
}
