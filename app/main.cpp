#include "app/ComparePanel.h"
#include "app/CorvinelApplication.h"
#include "app/MainWindow.h"
#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "harvest/SitesFile.h"
#include "platform/MessageBoxDialogs.h"
#include "platform/ProgressWindow.h"

#include "Deployment.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool haveDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char* argv[])
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "Corvinel needs a desktop to show its window, and none was found.\n"
                     "Run it on a desktop, or without one as:\n"
                     "  xvfb-run -a %s\n"
                     "  QT_QPA_PLATFORM=offscreen %s\n",
                     argv[0], argv[0]);
        return EXIT_FAILURE;
    }
    CorvinelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinel"));
    // Ties the windows to the installed desktop entry (its name and icon in docks and task lists).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(Deployment::AppId));
    InstallDesktopPlatform();
    ApplyDesktopLook();
    // The supplier lists copy the captions when the windows are made.
    LoadSitesFile();

    // The secondary windows take the main window as owner, so only it has a taskbar button; the
    // comparison supplier list copies the main window's supplier list, so the main window comes first.
    MainWindow mainWindow;
    ProgressWindow progressWindow(&mainWindow);
    CompareSupplierListWindow supplierWindow(&mainWindow);
    supplierWindow.fillSuppliers(mainWindow.supplierCaptions(), mainWindow.options().folder);
    CompareWaitWindow waitWindow(&mainWindow);
    mainWindow.comparePanel().setCompareWindows(&supplierWindow, &waitWindow);
    mainWindow.setProgressWindow(&progressWindow);
    CloseOnTerminationSignals(&mainWindow);
    mainWindow.show();
    return app.exec();
}
