#include "OwnedWindow.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QWindow>

void PlaceOverOwner(QWidget* window, QWidget* owner)
{
    if (!owner)
        return;
    window->move(owner->geometry().center() - QPoint(window->width() / 2, window->height() / 2));
    // Without a parent the window manager learns from the transient parent whose window this is.
    if (QWindow* own = owner->windowHandle()) {
        window->winId();
        if (QWindow* handle = window->windowHandle())
            handle->setTransientParent(own);
    }
}

OwnedWindow::OwnedWindow(QWidget* owner, Qt::WindowFlags flags) : QWidget(nullptr, flags), m_owner(owner) {}

void OwnedWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    PlaceOverOwner(this, m_owner);
    if (!m_owner)
        return;
    m_owner->setEnabled(false);
    // A disabled owner drops its mouse clicks before any widget sees them; its native window
    // still gets them.
    m_owner->installEventFilter(this);
    if (QWindow* own = m_owner->windowHandle())
        own->installEventFilter(this);
}

bool OwnedWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (isVisible() && (type == QEvent::WindowActivate || type == QEvent::MouseButtonPress) && m_owner &&
        (watched == m_owner || watched == m_owner->windowHandle())) {
        // Queued: the window manager finishes raising the owner first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible())
                    return;
                raise();
                activateWindow();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void OwnedWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_owner)
        return;
    m_owner->setEnabled(true);
    m_owner->removeEventFilter(this);
    if (QWindow* own = m_owner->windowHandle())
        own->removeEventFilter(this);
}
