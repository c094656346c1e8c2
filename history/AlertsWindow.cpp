/*
 * Shows the fired alerts, read through the Source callbacks, in a read-only grid and lets the
 * seller mark them seen. reload() replaces m_alerts and rebuilds every row from AlertRowTexts().
 * openRow() and markAllSeen() both go through markSeen(), which calls the source, reloads, and
 * emits seenChanged() only on success. Grid rows and m_alerts entries share their index, so row r
 * of a double click is m_alerts[r].
 */
#include "history/AlertsWindow.h"

#include "platform/Error.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// An unset price gives an empty cell; e.g. 11.2 shows as "11.20".
QString Price(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 2) : QString();
}

} // namespace

QStringList AlertsHeader()
{
    return {QStringLiteral("Time"), QStringLiteral("Part"),      QStringLiteral("Shop"),
            QStringLiteral("Rule"), QStringLiteral("Old price"), QStringLiteral("New price"),
            QStringLiteral("Seen")};
}

QStringList AlertRowTexts(const FiredAlert& a)
{
    // Shop conditions carry no part, so their row reads "every part"; otherwise the cell looks
    // like "[BOSCH] 0 986 452 041".
    const QString part =
        a.part.isEmpty() ? QStringLiteral("every part") : QStringLiteral("[%1] %2").arg(a.brand, a.part);
    // The detail, e.g. "4 requests refused or failed in a row", is appended in parentheses after
    // the rule text.
    const QString rule =
        a.detail.isEmpty() ? a.ruleText : a.ruleText + QStringLiteral(" (") + a.detail + QLatin1Char(')');
    return {
        QDateTime::fromMSecsSinceEpoch(a.firedMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
        part,
        a.shop,
        rule,
        Price(a.oldPrice),
        Price(a.newPrice),
        a.seen ? QStringLiteral("yes") : QStringLiteral("no")};
}

AlertsWindow::AlertsWindow(Source source, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source))
{
    setObjectName(QStringLiteral("AlertsWindow"));
    setWindowTitle(QStringLiteral("Alerts"));
    resize(900, 480);

    // The column count comes from the header list, so AlertRowTexts() must give the same number of
    // texts in the same order.
    AlertsGrid = new QTableWidget(0, int(AlertsHeader().size()), this);
    AlertsGrid->setHorizontalHeaderLabels(AlertsHeader());
    AlertsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AlertsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    AlertsGrid->verticalHeader()->setVisible(false);
    AlertsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    AlertsGrid->horizontalHeader()->setStretchLastSection(true);
    Message = new QLabel(this);
    Message->setWordWrap(true);
    MarkSeenButton = new QPushButton(QStringLiteral("Mark all seen"), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);

    const std::pair<QWidget*, const char*> names[] = {{AlertsGrid, "AlertsGrid"},
                                                      {Message, "Message"},
                                                      {MarkSeenButton, "MarkSeenButton"},
                                                      {CloseButton, "CloseButton"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    AlertsGrid->setAccessibleName(QStringLiteral("Fired alerts"));
    Message->setAccessibleName(QStringLiteral("Alerts message"));
    MarkSeenButton->setAccessibleName(QStringLiteral("Mark every alert seen"));
    CloseButton->setAccessibleName(QStringLiteral("Close"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(MarkSeenButton);
    bottom->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AlertsGrid, 1);
    layout->addWidget(Message);
    layout->addLayout(bottom);

    connect(AlertsGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openRow(row); });
    connect(MarkSeenButton, &QPushButton::clicked, this, &AlertsWindow::markAllSeen);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void AlertsWindow::reload()
{
    // Cleared first, so a failed read leaves an empty grid with only the error, not the alerts
    // from before.
    m_alerts.clear();
    Message->clear();
    try {
        m_alerts = m_source.alerts();
    } catch (const std::exception& e) {
        Message->setText(ErrorMessage(e));
    }
    // The empty-list note appears only when no error text was set.
    if (m_alerts.isEmpty() && Message->text().isEmpty())
        Message->setText(QStringLiteral("No alerts have fired yet."));
    Message->setVisible(!Message->text().isEmpty());
    AlertsGrid->setRowCount(int(m_alerts.size()));
    for (int r = 0; r < int(m_alerts.size()); ++r) {
        const QStringList texts = AlertRowTexts(m_alerts[r]);
        for (int c = 0; c < int(texts.size()); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Columns 4 and 5 are the old and new prices in AlertsHeader() order, so they are
            // right-aligned.
            if (c == 4 || c == 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!m_alerts[r].seen) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            AlertsGrid->setItem(r, c, item);
        }
    }
    // Enabled only while at least one shown alert is unseen.
    MarkSeenButton->setEnabled(
        std::any_of(m_alerts.begin(), m_alerts.end(), [](const FiredAlert& a) { return !a.seen; }));
}

void AlertsWindow::openRow(int row)
{
    if (row < 0 || row >= int(m_alerts.size()))
        return;
    // Taken as a copy because markSeen() reloads and so replaces m_alerts before openPart runs.
    const FiredAlert alert = m_alerts[row];
    if (!alert.seen)
        markSeen({alert.id});
    // Shop alerts have no part to open, and openPart may be unset.
    if (!alert.part.isEmpty() && openPart)
        openPart(alert.brand, alert.part);
}

void AlertsWindow::markAllSeen()
{
    // An empty list means every alert, as Source::markSeen defines it.
    markSeen({});
}

void AlertsWindow::markSeen(const QList<qint64>& ids)
{
    try {
        m_source.markSeen(ids);
    } catch (const std::exception& e) {
        // reload() clears Message, so the error is set after it. seenChanged is not emitted on
        // failure.
        reload();
        Message->setText(ErrorMessage(e));
        Message->setVisible(true);
        return;
    }
    reload();
    emit seenChanged();
}
