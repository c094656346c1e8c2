#pragma once

#include <QPointer>
#include <QWidget>

// A secondary window that stands over the main window (its owner) and disables it while shown.
// It is a window of its own rather than a child of the owner, since a disabled owner would
// disable its child windows as well; the owner is only its transient parent, which keeps it above
// the owner on the desktop. While it is shown, a click on the greyed owner or the owner becoming
// the active window brings it forward again, so it is never lost behind the window it holds.
class OwnedWindow : public QWidget
{
    Q_OBJECT
public:
    explicit OwnedWindow(QWidget* owner, Qt::WindowFlags flags);

    QWidget* owner() const { return m_owner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Enables the owner on every hide, not only on close, so it is never left disabled.
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_owner;
};

// Centres a secondary window on its owner and keeps it with the owner on the desktop.
void PlaceOverOwner(QWidget* window, QWidget* owner);
