#include "app/CorvinelApplication.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxDialogs.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>

#include <gtest/gtest.h>

namespace apptest {
namespace {

// The signal ends the session: a message box open at that moment must not keep the window from
// closing. The handler resets itself, so this process raises the signal once only.
TEST(TerminationSignal, AnswersAnOpenQuestionLikeEscapeAndClosesTheWindow)
{
    MessageBoxDialogs boxes;
    Dialogs* const previous = SetUserDialogs(&boxes);
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CloseOnTerminationSignals(&window);

    bool asked = false;
    bool answer = true;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { std::raise(SIGTERM); });
        answer = UserDialogs().confirm(QStringLiteral("Stop export ?"), QStringLiteral("CORVINEL"));
        asked = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked && !window.isVisible(); }, 10000));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(answer); // Escape means No
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    SetUserDialogs(previous);
}

} // namespace
} // namespace apptest
