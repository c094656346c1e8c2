#pragma once

#include "app/CorvinelApplication.h"
#include "app/Main.h"
#include "platform/Dialogs.h"
#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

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

inline bool save(const QPixmap& picture, const QString& path)
{
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

inline bool save(QWidget* window, const QString& path)
{
    return save(window->grab(), path);
}

// Shows the main window and lets its start-up run to the end (a minute at most).
inline void ShowAfterStartup(TForm1& form1)
{
    form1.show();
    QElapsedTimer timer;
    timer.start();
    while (!form1.startupDone() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

// Messages and shell opens of a rendering run go to the console.
inline void InstallConsolePlatform()
{
    static ConsoleDialogs console;
    setDialogs(&console);
    setShellOpenHandler([](const QString& target) {
        std::printf("open: %s\n", qPrintable(target));
        return true;
    });
}

// The start of a rendering run, once the application object exists: false after the usage line when
// fewer than 'arguments' arguments were given; otherwise sets the desktop look and the console platform.
inline bool BeginRendering(int argc, char** argv, int arguments, const char* usage)
{
    if (argc < arguments + 1) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return false;
    }
    ApplyDesktopLook();
    InstallConsolePlatform();
    return true;
}

// The options of a rendering run: settings in 'folder', fresh as on a first run; no release check.
inline MainOptions RenderingOptions(const QTemporaryDir& folder)
{
    MainOptions options = MainOptions::defaults();
    options.folder = folder.path() + QLatin1Char('/');
    options.releaseCheck = false;
    return options;
}

} // namespace apptest
