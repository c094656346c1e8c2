#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

// Desktop notifications through org.freedesktop.Notifications on the session bus. Every call is
// asynchronous, so a slow or missing notification server never holds the window. The server's
// capabilities are asked first; where it supports actions a notification carries "Show", and
// choosing it calls showRequested. Window thread only.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 5000;

    // Without a bus, the session bus, first asked for when a notification is shown: a program
    // that never notifies never touches D-Bus.
    explicit DesktopNotifier(std::optional<QDBusConnection> bus = std::nullopt, QObject* parent = nullptr);

    // Shows one notification. When no server answers, unavailable is called, the first time only.
    void notify(const QString& summary, const QString& body);

    // "Show" was chosen on one of this program's notifications.
    std::function<void()> showRequested;
    // No notification server answered; the text says so for the status line.
    std::function<void(const QString& text)> unavailable;

    // Notifications the server accepted (their ids), for the tests.
    const QSet<uint>& sentIds() const { return m_sent; }

private slots:
    void actionInvoked(uint id, const QString& action);

private:
    void send(const QString& summary, const QString& body, bool withActions);
    void tellUnavailable();
    QDBusConnection& bus();

    std::optional<QDBusConnection> m_bus;
    bool m_listening = false;
    QSet<uint> m_sent;
    bool m_toldUnavailable = false;
};

// The summary of one run's alerts: the title ("Corvinel: 1 price alert", "... 3 price alerts") and
// a body of at most maxLines alert lines, then "... and N more".
struct AlertNotice
{
    QString summary;
    QString body;
};
AlertNotice AlertNoticeFor(const QStringList& alertLines, int maxLines = 5);
