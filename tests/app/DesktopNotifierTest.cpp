// Desktop notifications against a notification service on a private session bus.
#include "NotificationService.h"

#include "app/DesktopNotifier.h"

#include <QTest>

#include <gtest/gtest.h>

using apptest::NotificationService;

namespace {

// Started before any test asks for the session bus.
apptest::PrivateBusEnvironment* const kBus = apptest::InstallPrivateSessionBus();

} // namespace

// Runs once with the "actions" capability and once without. The "show"/"Show" action pair is
// attached only when the server has actions. In both runs an invoked "show" for our id calls
// showRequested exactly once, and one for a foreign id is ignored.
TEST(DesktopNotifier, AsksTheCapabilitiesFirstAndOffersShowWhereTheServerHasActions)
{
    ASSERT_FALSE(kBus->address().isEmpty()) << "dbus-daemon did not start";
    for (const bool actions : {true, false}) {
        SCOPED_TRACE(actions);
        NotificationService service(actions ? QStringList{"body", "actions"} : QStringList{"body"});
        ASSERT_TRUE(service.registered);
        DesktopNotifier notifier;
        int shown = 0;
        int unavailable = 0;
        notifier.showRequested = [&] { ++shown; };
        notifier.unavailable = [&](const QString&) { ++unavailable; };

        notifier.notify("Corvinel: 2 price alerts", "line 1\nline 2");
        // sentIds fills once the server has returned the notification's id, and that id is used
        // for the invocations below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.sentIds().size() == 1; }, 5000));
        ASSERT_EQ(service.received.size(), 1);
        EXPECT_EQ(service.received[0].appName, "Corvinel");
        EXPECT_EQ(service.received[0].summary, "Corvinel: 2 price alerts");
        EXPECT_EQ(service.received[0].body, "line 1\nline 2");
        EXPECT_EQ(service.received[0].actions, actions ? QStringList({"show", "Show"}) : QStringList());

        // Another program's notification, then ours.
        const uint id = *notifier.sentIds().begin();
        // id + 1000 is an id this notifier never sent.
        service.invoke(id + 1000, "show");
        service.invoke(id, "show");
        if (actions)
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
        // The short wait gives an unexpected second call time to arrive before the count is
        // checked.
        QTest::qWait(100);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(unavailable, 0);
    }
}

TEST(DesktopNotifier, NoServerIsToldOnce)
{
    ASSERT_FALSE(kBus->address().isEmpty()) << "dbus-daemon did not start";
    // No NotificationService is registered in this test, so nothing on the bus answers the call.
    DesktopNotifier notifier;
    QStringList told;
    notifier.unavailable = [&](const QString& text) { told << text; };
    notifier.notify("a", "b");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000));
    // A second notify after the first failure is not reported again and records no id.
    notifier.notify("a", "b");
    QTest::qWait(300);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], "No desktop notification service answered: see the alerts with Ctrl+L.");
    EXPECT_TRUE(notifier.sentIds().isEmpty());
}

TEST(DesktopNotifier, OneSummaryForARunsAlerts)
{
    struct Case
    {
        int lines;
        QString summary;
        QString lastBodyLine;
    };
    for (const Case& c :
         {Case{1, "Corvinel: 1 price alert", "alert 1"}, Case{5, "Corvinel: 5 price alerts", "alert 5"},
          Case{7, "Corvinel: 7 price alerts", "... and 2 more"}}) {
        QStringList lines;
        for (int i = 1; i <= c.lines; ++i)
            lines << QStringLiteral("alert %1").arg(i);
        // The summary counts every line. The body keeps the first five and replaces the rest by
        // one "... and N more" line, so 7 lines give 5 + 1 body lines ending in "... and 2 more".
        const AlertNotice notice = AlertNoticeFor(lines);
        EXPECT_EQ(notice.summary, c.summary);
        const QStringList body = notice.body.split('\n');
        EXPECT_EQ(body.size(), std::min(c.lines, 5) + (c.lines > 5 ? 1 : 0));
        EXPECT_EQ(body.back(), c.lastBodyLine);
    }
}
