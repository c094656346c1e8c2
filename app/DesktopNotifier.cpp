/*
 * Sends desktop notifications over D-Bus in two asynchronous steps. notify first asks the server
 * for its capabilities, and the reply leads to send, which calls Notify with a "Show" action only
 * where the server lists "actions". bus() opens the bus lazily and subscribes once to
 * ActionInvoked. The ids the server returns go into m_sent, so actionInvoked can ignore other
 * programs' notifications. Every failed step ends in tellUnavailable, which reports only once.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kShowKey = QStringLiteral("show");

} // namespace

AlertNotice AlertNoticeFor(const QStringList& alertLines, int maxLines)
{
    // Example: 7 lines with maxLines 5 give "Corvinel: 7 price alerts", the first five lines, then
    // "... and 2 more". With no lines, the summary says 0 price alerts and the body is empty.
    const int n = int(alertLines.size());
    AlertNotice notice;
    notice.summary = n == 1 ? QStringLiteral("Corvinel: 1 price alert")
                            : QStringLiteral("Corvinel: %1 price alerts").arg(n);
    notice.body = alertLines.mid(0, maxLines).join(QLatin1Char('\n'));
    if (n > maxLines)
        notice.body += QStringLiteral("\n... and %1 more").arg(n - maxLines);
    return notice;
}

DesktopNotifier::DesktopNotifier(std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

QDBusConnection& DesktopNotifier::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    // This is tried again on each call until the subscription succeeds, so a bus that connects
    // later still delivers action clicks. m_listening keeps it from subscribing twice.
    if (!m_listening && m_bus->isConnected())
        m_listening = m_bus->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                     SLOT(actionInvoked(uint, QString)));
    return *m_bus;
}

void DesktopNotifier::notify(const QString& summary, const QString& body)
{
    if (!bus().isConnected()) {
        tellUnavailable();
        return;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask, kCallTimeoutMs), this);
    // The watcher belongs to this object and is deleted once the reply is in. Summary and body are
    // copied into the lambda because notify returns before the reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            tellUnavailable();
            return;
        }
        send(summary, body, reply.value().contains(QStringLiteral("actions")));
    });
}

void DesktopNotifier::send(const QString& summary, const QString& body, bool withActions)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QStringList actions = withActions ? QStringList{kShowKey, QStringLiteral("Show")} : QStringList{};
    // Notify's arguments, in order: application name, replaces-id 0 (always a new notification),
    // icon, summary, body, actions as key/label pairs, hints, and -1 for the server's default
    // timeout.
    call << QStringLiteral("Corvinel") << uint(0) << QStringLiteral("corvinel") << summary << body << actions
         << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            tellUnavailable();
            return;
        }
        m_sent.insert(reply.value());
    });
}

void DesktopNotifier::actionInvoked(uint id, const QString& action)
{
    if (!m_sent.contains(id))
        return; // another program's notification
    if (action == kShowKey && showRequested)
        showRequested();
}

void DesktopNotifier::tellUnavailable()
{
    if (m_toldUnavailable)
        return;
    m_toldUnavailable = true;
    if (unavailable)
        unavailable(QStringLiteral("No desktop notification service answered: see the alerts with Ctrl+L."));
}
