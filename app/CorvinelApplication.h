#pragma once

#include <QApplication>

#include <functional>

class QWidget;

// The application object: an error that escapes any event handler ends in the standard error
// report instead of ending the program.
class CorvinelApplication : public QApplication
{
    Q_OBJECT
public:
    CorvinelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Fonts and icons of the desktop look: Tahoma where installed, a close sans-serif otherwise; the
// program's own window icon.
void ApplyDesktopLook();

// On SIGTERM, SIGINT or SIGHUP (the session ending, Ctrl+C, the terminal closed) asks 'window' to close
// as the user would, so the shutdown still saves the settings; an open message box is first answered
// as by Escape. The handler is reset as it runs: a
// second such signal, for instance while the close waits for a running comparison, ends the program
// at once. 'stopRun' is asked first: true when a run is stopping, which closes the window at its
// end. Call once, on the window thread.
void CloseOnTerminationSignals(QWidget* window, std::function<bool()> stopRun = {});
