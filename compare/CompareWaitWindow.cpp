/*
 * Builds a fixed 419 by 58 frameless, always-on-top tool window filled by one raised, centred,
 * bold label; close requests that come from outside the application are ignored.
 */
#include "CompareWaitWindow.h"

#include "platform/ControlNames.h"

#include <QCloseEvent>
#include <QLabel>

CompareWaitWindow::CompareWaitWindow(QWidget* mainWindow)
    : OwnedWindow(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(419, 58);
    messageLabel = new QLabel(QStringLiteral("Wait, is assessment ..."), this);
    messageLabel->setFrameShape(QFrame::Panel);
    messageLabel->setFrameShadow(QFrame::Raised);
    messageLabel->setAlignment(Qt::AlignCenter);
    QFont f = messageLabel->font();
    f.setBold(true);
    f.setPixelSize(14);
    messageLabel->setFont(f);
    messageLabel->setGeometry(0, 0, 419, 58);
    NameControls({{this, "TForm4"}, {messageLabel, "Panel1"}});
}

void CompareWaitWindow::closeEvent(QCloseEvent* event)
{
    // A spontaneous close comes from the desktop; closes made by the program itself still go
    // through.
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}
