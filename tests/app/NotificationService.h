#pragma once

// A desktop notification service for the tests: a private session bus (dbus-daemon started by the
// test) and org.freedesktop.Notifications served on it from this process.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

// Starts dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it, before anything in the process
// asks for the session bus (Qt keeps the first one). Stops it at the end of the program.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (m_daemon.waitForStarted(5000)) {
            while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
            }
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        }
        if (!m_address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    ~PrivateSessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// Registers a private session bus for the whole test program; call before RUN_ALL_TESTS, e.g. from a
// namespace-scope initialiser. Returns its address getter.
class PrivateBusEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { bus = std::make_unique<PrivateSessionBus>(); }
    void TearDown() override { bus.reset(); }
    QString address() const { return bus ? bus->address() : QString(); }
    std::unique_ptr<PrivateSessionBus> bus;
};
inline PrivateBusEnvironment* InstallPrivateSessionBus()
{
    return static_cast<PrivateBusEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment));
}

struct ReceivedNotification
{
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
};

class NotificationService;

class NotificationsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationsAdaptor(QObject* parent, NotificationService& service)
        : QDBusAbstractAdaptor(parent), m_service(service)
    {
    }

    // The method and signal names are the D-Bus interface's own.
    // NOLINTBEGIN(readability-identifier-naming)
public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint) {}

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
    // NOLINTEND(readability-identifier-naming)

private:
    NotificationService& m_service;
};

// Served on a connection of its own, as another program's service would be.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    explicit NotificationService(QStringList capabilities) : capabilities(std::move(capabilities))
    {
        m_adaptor = new NotificationsAdaptor(this, *this);
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("notification-service")));
        registered = m_bus->isConnected() &&
                     m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
                     m_bus->registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationService() override
    {
        m_bus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
    }
    // As the user choosing an action of a notification.
    void invoke(uint id, const QString& key) { emit m_adaptor->ActionInvoked(id, key); }

    QStringList capabilities;
    bool registered = false;
    int capabilityQuestions = 0;
    QList<ReceivedNotification> received;

private:
    NotificationsAdaptor* m_adaptor = nullptr;
    std::unique_ptr<QDBusConnection> m_bus;
};

inline QStringList NotificationsAdaptor::GetCapabilities()
{
    ++m_service.capabilityQuestions;
    return m_service.capabilities;
}

inline uint NotificationsAdaptor::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                         const QString& body, const QStringList& actions, const QVariantMap&,
                                         int)
{
    // Answered only after the capabilities were asked.
    m_service.received << ReceivedNotification{appName, summary, body, actions};
    if (m_service.capabilityQuestions == 0)
        m_service.received.back().appName = QStringLiteral("(capabilities not asked first)");
    return uint(m_service.received.size() + 40);
}

} // namespace apptest
