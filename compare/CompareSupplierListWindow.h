#pragma once

#include "platform/OwnedWindow.h"
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QFrame;
class QListWidget;
class QToolButton;

// The comparison supplier list: every supplier with a tick box, a toggle-all picture button and
// "CLOSE ...". Created hidden at start, shown and hidden afterwards. The main window is its owner:
// the list is centred on it and disables it while shown.
class CompareSupplierListWindow : public OwnedWindow
{
    Q_OBJECT
public:
    explicit CompareSupplierListWindow(QWidget* mainWindow = nullptr);

    // Fills the list with the main window's suppliers, in order, and restores the ticks stored in
    // the settings file in 'folder'. Closing saves there only once this has run.
    void fillSuppliers(const QStringList& suppliers, const QString& folder);

    void toggleAllClicked(); // toggle all
    void closeClicked();     // "CLOSE ..."
    // Every close stores the ticks; a failed save is reported and the window closes all the same
    // (the ticks stay in memory and go out with the next close).
    void storeTicks();

    QList<bool> ticks() const;
    bool isTicked(int index) const;
    void setTicked(int index, bool ticked);

    // Where a failed save is reported; by default a plain error box.
    std::function<void(const std::exception&)> reportError;

    QListWidget* supplierList = nullptr;
    QFrame* buttonPanel = nullptr;
    QToolButton* toggleAllButton = nullptr;
    QToolButton* closeButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_folder;
    bool m_created = false;
};
