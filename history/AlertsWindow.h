#pragma once

#include "history/AlertRule.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

// The fired alerts, newest first: part, shop, rule, old and new price, time and whether the seller
// has seen them. A double click on a row opens its part's history and marks the row seen.
// Window thread only.
class AlertsWindow : public QWidget
{
    Q_OBJECT
public:
    struct Source
    {
        // The alerts, newest first; throws AppError when the history cannot be read.
        std::function<QList<FiredAlert>()> alerts;
        // Marks these alerts seen (every alert when empty); throws AppError as alerts does.
        std::function<void(const QList<qint64>& ids)> markSeen;
    };

    explicit AlertsWindow(Source source, QWidget* parent = nullptr);

    // Reads the alerts again.
    void reload();
    const QList<FiredAlert>& shownAlerts() const { return m_alerts; }
    // Opens the row's part (a shop alert has none) and marks the row seen.
    void openRow(int row);
    void markAllSeen();

    // Opens a part's history window.
    std::function<void(const QString& brand, const QString& part)> openPart;

    QTableWidget* AlertsGrid = nullptr;
    QLabel* Message = nullptr; // "No alerts ..." or the reason the history cannot be read
    QPushButton* MarkSeenButton = nullptr;
    QPushButton* CloseButton = nullptr;

signals:
    // Some alerts were marked seen: the main window's count changes.
    void seenChanged();

private:
    void markSeen(const QList<qint64>& ids);

    Source m_source;
    QList<FiredAlert> m_alerts;
};

// The table's texts for one alert, in the order of AlertsHeader(); times local, prices with two
// decimals.
QStringList AlertRowTexts(const FiredAlert& alert);
QStringList AlertsHeader();
