#pragma once

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace apptest {

// Roles a user acts on: each needs a name a screen reader can say.
inline bool IsInteractiveRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::HotkeyField:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTabList:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// The interactive controls of 'window', shown or hidden, that have no name through the
// accessibility interface (neither an accessible name nor a buddy label nor a caption), each as
// "objectName (class)". The editor inside a combo or spin box and the parts of a table are named
// through their owner; the controls of popups (a combo's open list) belong to those windows.
inline QStringList UnnamedControls(QWidget* window)
{
    QStringList unnamed;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w->window() != window)
            continue;
        QWidget* parent = w->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
            continue;
        // A table's headers and corner button are reached through the table itself.
        if (qobject_cast<QAbstractItemView*>(parent))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        if (!accessible || !IsInteractiveRole(accessible->role()))
            continue;
        if (accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << w->objectName() + QStringLiteral(" (") + QLatin1String(w->metaObject()->className()) +
                           QLatin1Char(')');
    }
    return unnamed;
}

} // namespace apptest
