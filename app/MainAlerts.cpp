/*
 * Links the price history's alert rules to the comparison and price-export runs. beginRun gives
 * each kind of run a fresh RunObservations to record into, and endRun takes that record, evaluates
 * the rules on it, shows one desktop notice for everything that fired, updates the unseen count
 * and reloads a visible Alerts window. The count label sits at the right end of the status line,
 * and the Alerts window is created only on the first open.
 */
#include "MainAlerts.h"

#include "DesktopNotifier.h"

#include "history/AlertRule.h"
#include "history/AlertsWindow.h"
#include "history/PriceHistory.h"
#include "platform/Error.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <exception>

MainAlerts::MainAlerts(Setup setup)
    : m_setup(std::move(setup)), m_notifier(std::make_unique<DesktopNotifier>())
{
    // A click on the notification opens the Alerts window; a notifier that cannot notify reports
    // to the status line.
    m_notifier->showRequested = [this] { open(); };
    m_notifier->unavailable = [this](const QString& text) {
        if (m_setup.status)
            m_setup.status(text);
    };
    if (m_setup.statusLine) {
        m_count = new QLabel(m_setup.statusLine);
        m_count->setObjectName(QStringLiteral("AlertsCount"));
        m_count->setAccessibleName(QStringLiteral("Unseen alerts"));
        m_count->setFont(m_setup.statusLine->font());
        m_count->setPalette(m_setup.statusLine->palette());
        m_count->hide();
        // Beside the status text, which keeps the line's centre.
        auto* row = new QHBoxLayout(m_setup.statusLine);
        row->setContentsMargins(0, 0, 6, 0);
        row->addStretch(1);
        row->addWidget(m_count);
        // The alerts of earlier runs, and of other programs on a shared history, once the window is up.
        QTimer::singleShot(0, this, &MainAlerts::refreshCount);
    }
}

MainAlerts::~MainAlerts() = default;

HistorySink* MainAlerts::beginRun(Run run)
{
    auto& slot = m_runs[int(run)];
    // A second beginRun for the same kind replaces the earlier observations, which are then
    // dropped without being evaluated.
    slot = std::make_unique<RunObservations>(m_setup.history);
    return slot.get();
}

QList<FiredAlert> MainAlerts::endRun(Run run)
{
    // Moving the observations out empties the slot, so a second endRun without a new beginRun
    // returns nothing.
    const std::unique_ptr<RunObservations> observed = std::move(m_runs[int(run)]);
    if (!observed || !m_setup.history)
        return {};
    QList<FiredAlert> fired;
    try {
        fired = m_setup.history->evaluateAlerts(observed->observations());
    } catch (const std::exception& e) {
        // A failed evaluation is reported and counts as nothing fired, so no notice is shown.
        if (m_setup.status)
            m_setup.status(QStringLiteral("The alerts could not be evaluated: ") + ErrorMessage(e));
        return {};
    }
    if (fired.isEmpty())
        return fired;
    QStringList lines;
    for (const FiredAlert& a : fired)
        lines << a.text();
    // All fired alerts go into one notice: for example, three alerts give three lines and a single
    // notification.
    const AlertNotice notice = AlertNoticeFor(lines);
    m_notifier->notify(notice.summary, notice.body);
    refreshCount();
    if (m_window && m_window->isVisible())
        m_window->reload();
    return fired;
}

void MainAlerts::connectOpener(QAction* action)
{
    connect(action, &QAction::triggered, this, &MainAlerts::open);
}

AlertsWindow* MainAlerts::window() const
{
    return m_window;
}

void MainAlerts::open()
{
    // The window is created on the first open and kept through a QPointer; if it has been
    // destroyed, the next open creates it again.
    if (!m_window) {
        PriceHistory* history = m_setup.history;
        AlertsWindow::Source source;
        source.alerts = [history] { return history->alerts(); };
        source.markSeen = [history](const QList<qint64>& ids) { history->markSeen(ids); };
        m_window = new AlertsWindow(std::move(source), m_setup.owner);
        m_window->openPart = m_setup.openPart;
        connect(m_window, &AlertsWindow::seenChanged, this, &MainAlerts::refreshCount);
    }
    m_window->reload();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainAlerts::refreshCount()
{
    if (!m_count || !m_setup.history)
        return;
    qint64 unseen = 0;
    try {
        // If the count cannot be read it stays 0 and the label is hidden.
        unseen = m_setup.history->unseenCount();
    } catch (const std::exception&) {
        // The history's own notice already told why it cannot be read.
    }
    // For example, 1 gives "1 unseen alert", 3 gives "3 unseen alerts", and 0 hides the label.
    m_count->setText(unseen == 1 ? QStringLiteral("1 unseen alert")
                                 : QStringLiteral("%1 unseen alerts").arg(unseen));
    m_count->setVisible(unseen > 0);
}
