#pragma once

#include "app/Main.h"
#include "platform/Dialogs.h"
#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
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

inline bool save(QWidget* window, const QString& path)
{
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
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

} // namespace apptest
