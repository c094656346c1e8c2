#include "CorvinelApplication.h"

#include "ErrorReport.h"

#include <QDir>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler may only write to a descriptor; the window thread reads the other end.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(terminationPipe[0], &byte, 1);
}
} // namespace

CorvinelApplication::CorvinelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CorvinelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowStandardError(std::current_exception());
    }
    return false;
}

void ApplyDesktopLook()
{
    // Narrow fonts first: the window's fixed layout was drawn for Tahoma's widths.
    const QStringList sans = {QStringLiteral("DejaVu Sans Condensed"),
                              QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    // Without a desktop session there is no theme; the one shipped with the system still has the pictures.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // The program's own icon, built into the executable so that a portable copy has it too.
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files))
        icon.addFile(file.filePath());
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

void CloseOnTerminationSignals(QWidget* window, std::function<bool()> stopRun)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, window);
    const auto onSignal = [window = QPointer<QWidget>(window), stopRun = std::move(stopRun)] {
        char byte = 0;
        if (read(terminationPipe[1], &byte, 1) != 1 || !window)
            return;
        // A message box waiting for its answer would hold the close until someone came to answer
        // it: it gets the answer Escape gives, then the window closes as usual.
        while (QWidget* box = QApplication::activeModalWidget()) {
            if (box == window || !box->close())
                break;
        }
        // A run keeps what it has done and then closes the window itself.
        if (stopRun && stopRun())
            return;
        window->close();
    };
    QObject::connect(notifier, &QSocketNotifier::activated, window, onSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
