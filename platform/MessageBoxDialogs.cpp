/*
 * Puts the Dialogs interface on modal QMessageBox boxes owned by the active window.
 * InstallDesktopPlatform also registers the handler that opens files and addresses on the desktop,
 * and is meant to run once at start-up.
 */
#include "MessageBoxDialogs.h"

#include "ShellOpen.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {
QString titleOr(const QString& title)
{
    // An empty title falls back to the application name.
    return title.isEmpty() ? QApplication::applicationName() : title;
}

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    // None, and any value not listed, maps to NoIcon.
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void MessageBoxDialogs::show(const QString& text, Icon icon, const QString& title)
{
    // exec blocks until the user closes the box. With no active window the box has no parent.
    QMessageBox box(toQt(icon), titleOr(title), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool MessageBoxDialogs::confirm(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, titleOr(title), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // Any answer other than Yes counts as false.
    return box.exec() == QMessageBox::Yes;
}

void InstallDesktopPlatform()
{
    // The static instance lives until the program ends, so the pointer handed to SetUserDialogs
    // stays valid.
    static MessageBoxDialogs instance;
    SetUserDialogs(&instance);
    SetShellOpenHandler([](const QString& target) {
        // A local path opens as a file; anything with a scheme as an address.
        if (!QFileInfo::exists(target))
            return QDesktopServices::openUrl(QUrl(target));
        // The desktop's "open" reports success once started, even when it then finds no program.
        if (DesktopHasProgramFor(target) == false)
            return false;
        // An existing path is turned into a file URL, so spaces and other characters are not read
        // as parts of an address.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    });
}
