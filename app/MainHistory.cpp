// The price history: the store behind the comparison and the price export, and its window,
// opened with Ctrl+H or from the context menus of the comparison grid and the part number field.
#include "ComparePanel.h"
#include "Main.h"

#include "export/ExportFileList.h"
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

bool Complete(const BrandItemParts& p)
{
    return !TrimBlanks(p.brand).isEmpty() && !TrimBlanks(p.codepart).isEmpty();
}

} // namespace

void TForm1::createPriceHistory()
{
    PriceHistory::Config config;
    config.filePath = HistoryFilePath(m_options.folder);
    config.server = ReadHistoryServer(settingsPath());
    // Called on the history's thread; the window outlives it (the destructor ends it first).
    config.notice = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                setStatusText(text);
                UserDialogs().show(text, Dialogs::Icon::Warning);
            },
            Qt::QueuedConnection);
    };
    m_history = std::make_unique<PriceHistory>(std::move(config));
}

void TForm1::connectHistoryHandlers()
{
    connect(ActionPriceHistory, &QAction::triggered, this, &TForm1::openPriceHistory);
    m_comparePanel->openHistory = [this](bool gridFirst) { showPriceHistory(gridFirst); };
}

void TForm1::openPriceHistory()
{
    showPriceHistory(m_comparePanel->gridHasFocus());
}

void TForm1::showPriceHistory(bool gridFirst)
{
    const BrandItemParts part = m_comparePanel->historyPart(gridFirst);
    if (!Complete(part)) {
        UserDialogs().show(NoPartMessage);
        return;
    }
    if (!m_historyWindow) {
        PriceHistory* history = m_history.get();
        m_historyWindow = new PriceHistoryWindow(
            [history](const QString& number, const QString& brand, qint64 since) {
                return history->observations(number, brand, since);
            },
            this);
    }
    m_historyWindow->exportFolder =
        Edit1->text().isEmpty() ? m_options.folder : WorkingFolderPath(Edit1->text());
    m_historyWindow->showPart(part.brand, part.codepart);
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

// --- the comparison panel's side ---

void ComparePanel::connectHistoryMenus()
{
    for (QWidget* control : {static_cast<QWidget*>(StringGrid1), static_cast<QWidget*>(Edit8)}) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
            QMenu* menu = contextMenuFor(control);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(control->mapToGlobal(at));
        });
    }
}

QMenu* ComparePanel::contextMenuFor(QWidget* control)
{
    QMenu* menu = nullptr;
    if (control == Edit8) {
        menu = Edit8->createStandardContextMenu();
        menu->addSeparator();
    } else {
        menu = new QMenu(control);
    }
    menu->setObjectName(QStringLiteral("HistoryContextMenu"));
    menu->setAccessibleName(QStringLiteral("Context menu"));
    // From the grid, the row clicked is the one meant, wherever the focus is.
    const bool fromGrid = control == StringGrid1;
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
    return StringGrid1->hasFocus() || StringGrid1->isAncestorOf(QApplication::focusWidget());
}

BrandItemParts ComparePanel::historyPart(bool gridFirst) const
{
    const auto gridRow = [this](int row) {
        BrandItemParts p;
        const QTableWidgetItem* brand = StringGrid1->item(row, BrandColumn);
        const QTableWidgetItem* code = StringGrid1->item(row, CodeColumn);
        p.brand = brand ? brand->text() : QString();
        p.codepart = code ? code->text() : QString();
        return p;
    };
    if (gridFirst) {
        if (const BrandItemParts p = gridRow(StringGrid1->currentRow()); Complete(p))
            return p;
    }
    if (ComboBox4->currentIndex() > 0) {
        if (const BrandItemParts p = SplitBrandListItem(ComboBox4->currentText()); Complete(p))
            return p;
    }
    if (const BrandItemParts p = gridRow(StringGrid1->currentRow()); Complete(p))
        return p;
    for (int row = StringGrid1->rowCount() - 1; row >= 0; --row) {
        if (const BrandItemParts p = gridRow(row); Complete(p))
            return p;
    }
    return {};
}
