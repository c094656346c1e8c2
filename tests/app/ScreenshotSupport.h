#pragma once

#include "app/ComparePanel.h"
#include "app/CorvinelApplication.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "platform/Dialogs.h"
#include "platform/ShellOpen.h"
#include "tests/app/FindControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace apptest {

// Message boxes go to the console: nobody is there to answer them.
class ConsoleDialogs : public Dialogs
{
public:
    void show(const QString& text, Icon, const QString&) override
    {
        std::printf("message: %s\n", qPrintable(text));
    }
    bool confirm(const QString& text, const QString&) override
    {
        std::printf("question: %s -> No\n", qPrintable(text));
        return false;
    }
};

inline bool Save(const QPixmap& picture, const QString& path)
{
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

inline bool Save(QWidget* window, const QString& path)
{
    return Save(window->grab(), path);
}

// Shows the main window and lets its start-up run to the end (a minute at most).
inline void ShowAfterStartup(MainWindow& mainWindow)
{
    mainWindow.show();
    QElapsedTimer timer;
    timer.start();
    while (!mainWindow.startupDone() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

// Messages and shell opens of a rendering run go to the console.
inline void InstallConsolePlatform()
{
    static ConsoleDialogs console;
    SetUserDialogs(&console);
    SetShellOpenHandler([](const QString& target) {
        std::printf("open: %s\n", qPrintable(target));
        return true;
    });
}

// A rendering program's main: the application on the offscreen platform with the desktop look,
// messages and shell opens on the console, then 'render' with the program's arguments, the first
// being the output folder, which is made. Returns the exit status: 0 when 'render' succeeded, 1 when
// it failed, 2 after the usage line when fewer than 'count' arguments were given.
inline int RunRendering(int argc, char** argv, int count, const char* usage,
                        const std::function<bool(const QStringList& arguments)>& render)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CorvinelApplication app(argc, argv);
    if (argc < count + 1) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return 2;
    }
    ApplyDesktopLook();
    InstallConsolePlatform();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QDir().mkpath(arguments.first());
    return render(arguments) ? 0 : 1;
}

// The options of a rendering run: settings in 'folder', fresh as on a first run; no release check.
inline MainOptions RenderingOptions(const QTemporaryDir& folder)
{
    MainOptions options = MainOptions::defaults();
    options.folder = folder.path() + QLatin1Char('/');
    options.releaseCheck = false;
    return options;
}

// The main window and its secondary windows, wired as the program wires them, on a program folder of
// their own (a temporary folder, never the user's). 'adjust' changes the options before the windows
// are made. Window thread only.
struct RenderedWindows
{
    explicit RenderedWindows(const std::function<void(MainOptions&)>& adjust = {})
        : options(adjusted(RenderingOptions(folder), adjust)), mainWindow(options),
          progressWindow(&mainWindow), supplierWindow(&mainWindow), waitWindow(&mainWindow)
    {
        supplierWindow.fillSuppliers(mainWindow.supplierCaptions(), options.folder);
        mainWindow.comparePanel().setCompareWindows(&supplierWindow, &waitWindow);
        mainWindow.setProgressWindow(&progressWindow);
    }

    QTemporaryDir folder; // before the options, which name it
    MainOptions options;
    MainWindow mainWindow;
    ProgressWindow progressWindow;
    CompareSupplierListWindow supplierWindow;
    CompareWaitWindow waitWindow;

private:
    static MainOptions adjusted(MainOptions options, const std::function<void(MainOptions&)>& adjust)
    {
        if (adjust)
            adjust(options);
        return options;
    }
};

// Waits until the run in the progress window has ended (its bottom button offers to close it), a
// minute at most. False when it had not ended by then.
inline bool WaitForRunEnd(ProgressWindow& progressWindow)
{
    const auto ended = [&progressWindow] {
        return progressWindow.bottomButton->isVisible() &&
               progressWindow.bottomButton->text() == ProgressWindow::kCloseCaption;
    };
    QElapsedTimer timer;
    timer.start();
    while (!ended() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    if (!ended())
        std::fprintf(stderr, "the run in the progress window did not end within a minute\n");
    return ended();
}

// After a run: the progress window closed, the "EXPORT PRICES" list panel open and its file list
// refreshed from the working folder, as the user does to see what the run wrote.
inline void ShowRefreshedFileList(MainWindow& mainWindow, ProgressWindow& progressWindow)
{
    progressWindow.bottomButton->click();
    if (!PanelFolding::isOpen(Control<QToolButton>(mainWindow, "SpeedButton2")->text()))
        mainWindow.foldExportPricesClicked();
    Control<QToolButton>(mainWindow, "SpeedButton14")->click();
    QCoreApplication::processEvents();
}

} // namespace apptest
