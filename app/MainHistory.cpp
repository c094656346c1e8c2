// The price history: the store behind the comparison and the price export, and its window,
// opened with Ctrl+H or from the context menus of the comparison grid and the part number field.
#include "MainHistory.h"

#include "ComparePanel.h"

#include "history/HistorySettings.h"
#include "history/PriceHistory.h"
#include "history/PriceHistoryWindow.h"
#include "platform/Blanks.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

namespace {

// A part counts as complete only when both brand and part number still have text after TrimBlanks;
// for example, brand "  " with number "123" is incomplete, so showPart shows NoPartMessage and
// historyPart moves on to its next source.
bool Complete(const BrandItemParts& p)
{
    return !TrimBlanks(p.brand).isEmpty() && !TrimBlanks(p.partNumber).isEmpty();
}

} // namespace

// The store is built once, from the settings file's server and a file path in the program folder,
// and lives until the destructor resets it.
MainHistory::MainHistory(Setup setup) : m_setup(std::move(setup))
{
    PriceHistory::Config config;
    config.filePath = HistoryFilePath(m_setup.folder);
    config.server = ReadHistoryServer(m_setup.settingsPath);
    // Called on the history's thread; handed to this object's thread, which outlives the store.
    config.notice = [this](const QString& text) {
        // The callback does not call m_setup.notice itself; it queues a call on this object, so
        // the setup's callback never runs on the history's thread.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                // A setup without a notice callback drops the text.
                if (m_setup.notice)
                    m_setup.notice(text);
            },
            Qt::QueuedConnection);
    };
    m_store = std::make_unique<PriceHistory>(std::move(config));
}

MainHistory::~MainHistory()
{
    // Written out before the windows go.
    m_store.reset();
}

// m_panel is kept as a plain pointer and read by every later open; the action opens through
// open(), and the panel's menus open through show() with their own gridFirst choice.
void MainHistory::connectOpeners(QAction* action, ComparePanel& panel)
{
    m_panel = &panel;
    connect(action, &QAction::triggered, this, &MainHistory::open);
    panel.openHistory = [this](bool gridFirst) { show(gridFirst); };
}

PriceHistoryWindow* MainHistory::window() const
{
    return m_window;
}

void MainHistory::open()
{
    // With no panel connected, this is show(false), which then finds no part; the grid is
    // preferred only while it or a widget inside it holds the focus.
    show(m_panel && m_panel->gridHasFocus());
}

// A part passed in goes through the same completeness check as the menus, so a blank brand or
// number only brings the no-part message.
void MainHistory::openPart(const QString& brand, const QString& partNumber)
{
    BrandItemParts part;
    part.brand = brand;
    part.partNumber = partNumber;
    showPart(part);
}

void MainHistory::show(bool gridFirst)
{
    // Without a connected panel, the part is empty and is reported as missing.
    const BrandItemParts part = m_panel ? m_panel->historyPart(gridFirst) : BrandItemParts();
    showPart(part);
}

void MainHistory::showPart(const BrandItemParts& part)
{
    if (!Complete(part)) {
        UserDialogs().show(NoPartMessage);
        return;
    }
    // The window is created on the first complete part only; m_window is a QPointer, so if the
    // owner deletes the window it reads null and the next call builds a new one.
    if (!m_window) {
        // The window's callbacks capture the store pointer rather than this, and reach the store
        // directly.
        PriceHistory* history = m_store.get();
        m_window = new PriceHistoryWindow(
            [history](const QString& number, const QString& brand, qint64 since) {
                return history->observations(number, brand, since);
            },
            m_setup.owner);
        PriceHistoryWindow::RuleStore rules;
        rules.rules = [history] { return history->rules(); };
        rules.add = [history](const AlertRule& rule) { history->addRule(rule); };
        // A false return from updateRule becomes a HistoryError, so the window sees a failed
        // update as an error rather than as a silent no-op.
        rules.update = [history](const AlertRule& rule) {
            if (!history->updateRule(rule))
                throw HistoryError(QStringLiteral("The rule was removed meanwhile."));
        };
        rules.remove = [history](qint64 id) { history->removeRule(id); };
        m_window->setRuleStore(std::move(rules));
    }
    // The export folder is read again on every opening; without a callback it is empty.
    m_window->exportFolder = m_setup.exportFolder ? m_setup.exportFolder() : QString();
    // The part is set before show, raise and activateWindow, so an already open window comes to
    // the front with the new part.
    m_window->showPart(part.brand, part.partNumber);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// --- the comparison panel's side ---

void ComparePanel::connectHistoryMenus()
{
    // The casts give the initializer list a single element type; both controls then get the same
    // custom menu handling.
    for (QWidget* control :
         {static_cast<QWidget*>(m_comparisonGrid), static_cast<QWidget*>(m_partNumberField)}) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
            // A menu is built for each request and deleted when it closes, so every right-click
            // gets fresh actions with the current fromGrid value.
            QMenu* menu = contextMenuFor(control);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(control->mapToGlobal(at));
        });
    }
}

QMenu* ComparePanel::contextMenuFor(QWidget* control)
{
    QMenu* menu = nullptr;
    // The part number field keeps its standard editing menu, with the history actions after a
    // separator; the grid gets an empty menu parented to it.
    if (control == m_partNumberField) {
        menu = m_partNumberField->createStandardContextMenu();
        menu->addSeparator();
    } else {
        menu = new QMenu(control);
    }
    menu->setObjectName(QStringLiteral("HistoryContextMenu"));
    menu->setAccessibleName(QStringLiteral("Context menu"));
    // From the grid, the row clicked is the one meant, wherever the focus is.
    const bool fromGrid = control == m_comparisonGrid;
    // While openAlerts is unset, the entry does nothing.
    QAction* alerts = menu->addAction(QStringLiteral("Alerts ..."), this, [this] {
        if (openAlerts)
            openAlerts();
    });
    // The widget context keeps Ctrl+L as a label tied to this menu rather than a key taken from
    // the whole window.
    alerts->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    alerts->setShortcutContext(Qt::WidgetShortcut);
    alerts->setObjectName(QStringLiteral("ActionAlertsMenu"));
    // fromGrid is copied when the menu is built, so the choice follows the control that was
    // clicked.
    QAction* entry = menu->addAction(QStringLiteral("Price history ..."), this, [this, fromGrid] {
        if (openHistory)
            openHistory(fromGrid);
    });
    entry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // Shown in the menu only; the main window's action owns the key.
    entry->setShortcutContext(Qt::WidgetShortcut);
    entry->setObjectName(QStringLiteral("ActionPriceHistoryMenu"));
    return menu;
}

bool ComparePanel::gridHasFocus() const
{
    // The second test also counts a focused widget inside the grid, such as an open cell editor.
    return m_comparisonGrid->hasFocus() || m_comparisonGrid->isAncestorOf(QApplication::focusWidget());
}

// The sources are tried in this order: the current grid row when gridFirst is set, then the brand
// box's choice, then the current row, then the lowest complete row; for example, with gridFirst
// false, the box at position 0 and no current row, the scan at the end decides.
BrandItemParts ComparePanel::historyPart(bool gridFirst) const
{
    const auto gridRow = [this](int row) {
        BrandItemParts p;
        // A missing cell, or row -1 when nothing is current, gives empty text, which Complete
        // rejects.
        const QTableWidgetItem* brand = m_comparisonGrid->item(row, BrandColumn);
        const QTableWidgetItem* code = m_comparisonGrid->item(row, CodeColumn);
        p.brand = brand ? brand->text() : QString();
        p.partNumber = code ? code->text() : QString();
        return p;
    };
    if (gridFirst) {
        if (const BrandItemParts p = gridRow(m_comparisonGrid->currentRow()); Complete(p))
            return p;
    }
    // Position 0 of the brand box is never used as a source.
    if (m_brandBox->currentIndex() > 0) {
        if (const BrandItemParts p = SplitBrandListItem(m_brandBox->currentText()); Complete(p))
            return p;
    }
    // This check is reached first when the open does not come from the grid, so the brand box wins
    // over the current row.
    if (const BrandItemParts p = gridRow(m_comparisonGrid->currentRow()); Complete(p))
        return p;
    // The scan runs from the bottom, so the last complete row wins; with rows 0 and 2 complete and
    // row 3 empty, row 2 is returned.
    for (int row = m_comparisonGrid->rowCount() - 1; row >= 0; --row) {
        if (const BrandItemParts p = gridRow(row); Complete(p))
            return p;
    }
    // An empty part makes showPart show NoPartMessage.
    return {};
}
