#pragma once

#include "history/AlertRule.h"
#include "history/HistoryChart.h"
#include "history/HistoryChartModel.h"
#include "history/Observation.h"
#include "history/ShopStatistics.h"
#include "platform/FileDialogs.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// The price history of one part: a chart with a line per shop over the chosen range, a table of
// per-shop statistics under it, and an export of what is shown. Window thread only.
class PriceHistoryWindow : public QWidget
{
    Q_OBJECT
public:
    // Reads a part's observations from sinceMs on, oldest first; throws AppError when it cannot.
    using Source =
        std::function<QList<Observation>(const QString& part, const QString& brand, qint64 sinceMs)>;

    explicit PriceHistoryWindow(Source source, QWidget* parent = nullptr);
    ~PriceHistoryWindow() override;

    // Reads and shows the part's history in the current range.
    void showPart(const QString& brand, const QString& part);
    void setRange(HistoryRange range);
    HistoryRange range() const;
    // Writes what is shown to the path chosen, of the type of the filter chosen (.xlsx or .csv);
    // a failure is shown as a message.
    void exportShown();
    // What the export writes: the observations of the shops whose line the chart shows, within the
    // time it shows (zoomed in or not).
    QList<Observation> exportedObservations() const;

    // Asks where to export and as what; an empty path cancels. A file dialog unless replaced (tests).
    std::function<FileChoice(const QString& suggestedPath)> chooseExportPath;
    // Folder the export suggests (the working folder); empty: the user's documents folder.
    QString exportFolder;

    // The alert rules of the part, where the window may change them: each throws AppError when the
    // history cannot be read or written.
    struct RuleStore
    {
        std::function<QList<AlertRule>()> rules; // every rule; the window shows its part's
        std::function<void(const AlertRule&)> add;
        std::function<void(const AlertRule&)> update;
        std::function<void(qint64 id)> remove;
    };
    // Shows the part's rules with add, edit and remove; the price rules' thresholds are drawn.
    void setRuleStore(RuleStore store);
    void addRule();
    void editSelectedRule();
    void removeSelectedRule();
    // Asks for a rule's condition, shops and value (the shops offered are those of the history
    // shown, as (row, caption)); nullopt cancels. The rule dialog unless replaced (tests).
    std::function<std::optional<AlertRule>(const AlertRule& given, const QList<QPair<int, QString>>& shops)>
        chooseRule;
    const QList<AlertRule>& shownRules() const { return m_rules; }

    const QList<Observation>& shownObservations() const { return m_observations; }
    const QList<ShopStatistics>& shownStatistics() const { return m_statistics; }
    HistoryChart& chart() { return *m_chart; }

    QLabel* Title = nullptr;
    QComboBox* RangeBox = nullptr;
    QTableWidget* StatsGrid = nullptr;
    QLabel* Message = nullptr; // "No observations ..." or the reason the history cannot be read
    QPushButton* ExportButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QGroupBox* RulesBox = nullptr;
    QListWidget* RulesList = nullptr;
    QPushButton* AddRuleButton = nullptr;
    QPushButton* EditRuleButton = nullptr;
    QPushButton* RemoveRuleButton = nullptr;

private:
    void reload();
    void fillTable();
    void reloadRules();
    void changeRules(const std::function<void()>& change);

    RuleStore m_ruleStore;
    QList<AlertRule> m_rules;
    Source m_source;
    std::unique_ptr<HistoryChart> m_chart;
    QString m_brand;
    QString m_part;
    QList<Observation> m_observations;
    QList<int> m_seriesRows; // the shop row of each chart series
    QList<ShopStatistics> m_statistics;
};

// The table's texts for one shop, in column order; prices with two decimals, a change with its sign.
QStringList StatisticsRowTexts(const ShopStatistics& s);
QStringList StatisticsHeader();
