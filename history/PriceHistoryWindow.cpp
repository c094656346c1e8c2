/*
 * Shows one part's price history in a window: a chart, a table of statistics per shop and, when a
 * rule store is given, the part's alert rules. showPart sets brand and part, and every change of
 * part, range or rules ends in reload. reload asks the m_source callback for observations since
 * the range start, then rebuilds the statistics, the rules list with its chart thresholds, the
 * chart series and the table. Export writes only what the chart shows: visible series, inside the
 * shown time range. The file and rule dialogs are reached through the chooseExportPath and
 * chooseRule function members set in the constructor.
 */
#include "history/PriceHistoryWindow.h"

#include "history/AlertRuleDialog.h"
#include "history/HistoryExport.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/FileDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Two decimals, and an empty cell when there is no price.
QString Price(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 2) : QString();
}

// Only a positive value gets a '+'; a negative one keeps the minus from QString::number, and zero
// has no sign. Example: 1.5 with unit " %" gives "+1.50 %", and -0.25 gives "-0.25".
QString Signed(const std::optional<double>& value, const QString& unit = QString())
{
    if (!value)
        return {};
    const QString text = QString::number(*value, 'f', 2) + unit;
    return *value > 0 ? QLatin1Char('+') + text : text;
}

// Without a working folder the export starts in the user's documents, never in the program folder
// beside the history's own files.
QString DefaultExportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
    return QDir::toNativeSeparators(folder + QLatin1Char('/'));
}

// Index i of RangeBox is kRanges[i], so this order must match the order the constructor adds the
// items in; index 1 (Days90) is the initial choice.
const HistoryRange kRanges[] = {HistoryRange::Days30, HistoryRange::Days90, HistoryRange::Year,
                                HistoryRange::All};

// Every character in bad and every control character below space becomes '_'. Example: "Acme
// 12/34" gives "Acme 12_34". Only the file name passes through here, so the separators of the
// folder survive.
QString FileSafe(QString text)
{
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : text) {
        if (bad.contains(c) || c < QLatin1Char(' '))
            c = QLatin1Char('_');
    }
    return text;
}

} // namespace

QStringList StatisticsHeader()
{
    return {QStringLiteral("Shop"),        QStringLiteral("Last price"),     QStringLiteral("Change"),
            QStringLiteral("Change %"),    QStringLiteral("Minimum"),        QStringLiteral("Maximum"),
            QStringLiteral("Average"),     QStringLiteral("Lowest 30 days"), QStringLiteral("Observations"),
            QStringLiteral("Last outcome")};
}

// One text per column, in the order of StatisticsHeader; fillTable right-aligns every column but
// the first (shop) and the last (outcome).
QStringList StatisticsRowTexts(const ShopStatistics& s)
{
    return {s.shop,
            Price(s.lastPrice),
            Signed(s.change),
            Signed(s.changePercent, QStringLiteral(" %")),
            Price(s.minimum),
            Price(s.maximum),
            Price(s.average),
            Price(s.lowest30Days),
            QString::number(s.observationCount),
            FetchOutcomeName(s.lastOutcome)};
}

PriceHistoryWindow::PriceHistoryWindow(Source source, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source))
{
    setObjectName(QStringLiteral("PriceHistoryWindow"));
    setWindowTitle(QStringLiteral("Price history"));
    resize(980, 720);

    Title = new QLabel(this);
    QFont bold = Title->font();
    // A font carries either a point size or a pixel size, and the other is -1, so only the set one
    // is scaled. Example: 15 px becomes 15 * 6 / 5 = 18 px in integer arithmetic.
    bold.setBold(true);
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(bold.pointSizeF() * 1.2);
    else if (bold.pixelSize() > 0)
        bold.setPixelSize(bold.pixelSize() * 6 / 5);
    Title->setFont(bold);
    RangeBox = new QComboBox(this);
    for (const HistoryRange r : kRanges)
        RangeBox->addItem(HistoryRangeName(r));
    RangeBox->setCurrentIndex(1);
    auto* rangeLabel = new QLabel(QStringLiteral("Range:"), this);
    rangeLabel->setBuddy(RangeBox);
    m_chart = CreateHistoryChart(this);
    Message = new QLabel(this);
    Message->setWordWrap(true);
    StatsGrid = new QTableWidget(0, int(StatisticsHeader().size()), this);
    StatsGrid->setHorizontalHeaderLabels(StatisticsHeader());
    StatsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StatsGrid->verticalHeader()->setVisible(false);
    StatsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StatsGrid->horizontalHeader()->setStretchLastSection(true);
    ExportButton = new QPushButton(QStringLiteral("Export ..."), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    RulesBox = new QGroupBox(QStringLiteral("Alert rules of this part"), this);
    RulesList = new QListWidget(RulesBox);
    AddRuleButton = new QPushButton(QStringLiteral("Add rule ..."), RulesBox);
    EditRuleButton = new QPushButton(QStringLiteral("Edit rule ..."), RulesBox);
    RemoveRuleButton = new QPushButton(QStringLiteral("Remove rule"), RulesBox);
    // Stays hidden until setRuleStore provides a rules callback.
    RulesBox->hide();

    const std::pair<QWidget*, const char*> names[] = {{Title, "Title"},
                                                      {RangeBox, "RangeBox"},
                                                      {StatsGrid, "StatsGrid"},
                                                      {Message, "Message"},
                                                      {ExportButton, "ExportButton"},
                                                      {CloseButton, "CloseButton"},
                                                      {RulesBox, "RulesBox"},
                                                      {RulesList, "RulesList"},
                                                      {AddRuleButton, "AddRuleButton"},
                                                      {EditRuleButton, "EditRuleButton"},
                                                      {RemoveRuleButton, "RemoveRuleButton"}};
    // The object names let these widgets be found by name.
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    Title->setAccessibleName(QStringLiteral("Part"));
    RangeBox->setAccessibleName(QStringLiteral("Range of the chart"));
    StatsGrid->setAccessibleName(QStringLiteral("Prices per shop"));
    Message->setAccessibleName(QStringLiteral("History message"));
    ExportButton->setAccessibleName(QStringLiteral("Export the shown history"));
    CloseButton->setAccessibleName(QStringLiteral("Close"));
    RulesBox->setAccessibleName(QStringLiteral("Alert rules of this part"));
    RulesList->setAccessibleName(QStringLiteral("Alert rules"));
    AddRuleButton->setAccessibleName(QStringLiteral("Add an alert rule"));
    EditRuleButton->setAccessibleName(QStringLiteral("Edit the chosen alert rule"));
    RemoveRuleButton->setAccessibleName(QStringLiteral("Remove the chosen alert rule"));

    auto* top = new QHBoxLayout;
    top->addWidget(Title, 1);
    top->addWidget(rangeLabel);
    top->addWidget(RangeBox);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ExportButton);
    bottom->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_chart->widget(), 3);
    layout->addWidget(Message);
    layout->addWidget(StatsGrid, 2);
    auto* ruleButtons = new QVBoxLayout;
    ruleButtons->addWidget(AddRuleButton);
    ruleButtons->addWidget(EditRuleButton);
    ruleButtons->addWidget(RemoveRuleButton);
    ruleButtons->addStretch(1);
    auto* rules = new QHBoxLayout(RulesBox);
    rules->addWidget(RulesList, 1);
    rules->addLayout(ruleButtons);
    layout->addWidget(RulesBox, 1);
    layout->addLayout(bottom);

    connect(RangeBox, &QComboBox::activated, this, [this] { reload(); });
    connect(ExportButton, &QPushButton::clicked, this, &PriceHistoryWindow::exportShown);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(AddRuleButton, &QPushButton::clicked, this, &PriceHistoryWindow::addRule);
    connect(EditRuleButton, &QPushButton::clicked, this, &PriceHistoryWindow::editSelectedRule);
    connect(RemoveRuleButton, &QPushButton::clicked, this, &PriceHistoryWindow::removeSelectedRule);
    connect(RulesList, &QListWidget::itemDoubleClicked, this, &PriceHistoryWindow::editSelectedRule);
    // Edit and remove work on the current row, so they are enabled only while a row is chosen;
    // reloadRules disables them again after refilling the list.
    connect(RulesList, &QListWidget::currentRowChanged, this, [this](int row) {
        EditRuleButton->setEnabled(row >= 0);
        RemoveRuleButton->setEnabled(row >= 0);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    chooseExportPath = [this](const QString& suggested) {
        return ChooseSaveFile(this, QStringLiteral("Export price history"), suggested,
                              QStringLiteral("Workbook (*.xlsx);;CSV table (*.csv)"));
    };
    chooseRule = [this](const AlertRule& given,
                        const QList<QPair<int, QString>>& shops) -> std::optional<AlertRule> {
        AlertRuleDialog dialog(given, shops, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.rule();
    };
}

PriceHistoryWindow::~PriceHistoryWindow() = default;

void PriceHistoryWindow::showPart(const QString& brand, const QString& part)
{
    m_brand = brand;
    m_part = part;
    Title->setText(QStringLiteral("[%1] %2").arg(brand, part));
    setWindowTitle(QStringLiteral("Price history of [%1] %2").arg(brand, part));
    reload();
}

void PriceHistoryWindow::setRange(HistoryRange range)
{
    for (int i = 0; i < int(std::size(kRanges)); ++i) {
        if (kRanges[i] == range)
            RangeBox->setCurrentIndex(i);
    }
    reload();
}

HistoryRange PriceHistoryWindow::range() const
{
    const int i = RangeBox->currentIndex();
    return i >= 0 && i < int(std::size(kRanges)) ? kRanges[i] : HistoryRange::Days90;
}

// The range start is taken from the same now that the chart and the statistics get, so all three
// agree on the window.
void PriceHistoryWindow::reload()
{
    const qint64 now = HistoryNowMs();
    const qint64 from = HistoryRangeStart(range(), now);
    // Cleared first, so a throwing source leaves no observations and the window shows the error
    // text instead of stale data.
    m_observations.clear();
    Message->clear();
    try {
        m_observations = m_source(m_part, m_brand, from);
    } catch (const std::exception& e) {
        Message->setText(ErrorMessage(e));
    }
    // Runs even after a failure; with no observations the statistics are simply empty.
    m_statistics = ComputeShopStatistics(m_observations, now);
    // May replace Message with a rule store error, which reload then shows like a source error.
    reloadRules();
    const QList<ChartSeries> series = BuildChartSeries(m_observations);
    // m_seriesRows[i] is the shop row of chart series i; exportedObservations needs this to turn
    // series visibility into hidden shop rows.
    m_seriesRows.clear();
    for (const ChartSeries& s : series)
        m_seriesRows << s.shopRow;
    m_chart->setSeries(series, from, now);
    // The "no prices" note appears only when there is no error to show.
    if (m_observations.isEmpty() && Message->text().isEmpty())
        Message->setText(QStringLiteral("No prices of this part were recorded in this range yet."));
    Message->setVisible(!Message->text().isEmpty());
    ExportButton->setEnabled(!m_observations.isEmpty());
    fillTable();
}

void PriceHistoryWindow::fillTable()
{
    // Every item is recreated on each reload, and the row count follows m_statistics.
    StatsGrid->setRowCount(int(m_statistics.size()));
    for (int r = 0; r < int(m_statistics.size()); ++r) {
        const QStringList texts = StatisticsRowTexts(m_statistics[r]);
        for (int c = 0; c < int(texts.size()); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c > 0 && c < int(texts.size()) - 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            StatsGrid->setItem(r, c, item);
        }
    }
}

void PriceHistoryWindow::exportShown()
{
    // An empty path from the chooser, whether cancelled or unset, ends the export with nothing
    // written.
    const QString folder = exportFolder.isEmpty() ? DefaultExportFolder() : exportFolder;
    const QString suggested =
        folder + FileSafe(QStringLiteral("%1 %2 price history.xlsx").arg(m_brand, m_part).trimmed());
    const FileChoice choice = chooseExportPath ? chooseExportPath(suggested) : FileChoice{};
    if (choice.path.isEmpty())
        return;
    try {
        // A failed export is reported in a dialog rather than passed on to the caller.
        SaveHistoryExport(HistoryExportPath(choice.path, choice.filter), exportedObservations());
    } catch (const std::exception& e) {
        UserDialogs().show(QStringLiteral("The price history could not be exported: ") + ErrorMessage(e),
                           Dialogs::Icon::Error, QStringLiteral("Error"));
    }
}

// Keeps an observation only if its shop's series is visible and its time lies inside the chart's
// shown range, both ends included. Zooming or hiding a shop in the chart therefore narrows the
// export.
QList<Observation> PriceHistoryWindow::exportedObservations() const
{
    QSet<int> hidden;
    for (int i = 0; i < int(m_seriesRows.size()); ++i) {
        if (!m_chart->isSeriesVisible(i))
            hidden.insert(m_seriesRows[i]);
    }
    const auto [first, last] = m_chart->shownTimeRange();
    QList<Observation> shown;
    for (const Observation& o : m_observations) {
        if (!hidden.contains(o.shopRow) && o.observedMs >= first && o.observedMs <= last)
            shown << o;
    }
    return shown;
}

// The rules box is visible only when a rules callback is set. Reload runs only once a part has
// been shown, because before showPart there is nothing to load.
void PriceHistoryWindow::setRuleStore(RuleStore store)
{
    m_ruleStore = std::move(store);
    RulesBox->setVisible(bool(m_ruleStore.rules));
    if (!m_part.isEmpty())
        reload();
}

void PriceHistoryWindow::reloadRules()
{
    m_rules.clear();
    QList<ChartThreshold> thresholds;
    // Without a rules callback the list and the thresholds are left empty.
    if (m_ruleStore.rules) {
        try {
            for (const AlertRule& r : m_ruleStore.rules()) {
                // Only the rules of the shown brand and part are kept; RulesList row i is
                // m_rules[i], and editing and removing rely on that.
                if (r.isOfPart(m_brand, m_part))
                    m_rules << r;
            }
        } catch (const std::exception& e) {
            Message->setText(ErrorMessage(e));
        }
    }
    RulesList->clear();
    for (const AlertRule& r : m_rules) {
        RulesList->addItem(r.text());
        // Only Below and Above rules have a fixed price, so only they are drawn as threshold lines
        // at their value.
        if (r.condition == AlertCondition::Below || r.condition == AlertCondition::Above)
            thresholds << ChartThreshold{r.value, r.conditionText()};
    }
    EditRuleButton->setEnabled(false);
    RemoveRuleButton->setEnabled(false);
    m_chart->setThresholds(thresholds);
}

// Store errors go to a dialog, and the reload runs either way, so the list and chart always show
// what the store now holds.
void PriceHistoryWindow::changeRules(const std::function<void()>& change)
{
    try {
        change();
    } catch (const std::exception& e) {
        UserDialogs().show(QStringLiteral("The alert rule could not be stored: ") + ErrorMessage(e),
                           Dialogs::Icon::Error, QStringLiteral("Error"));
    }
    reload();
}

namespace {

// The (shop row, shop name) pairs offered as choices in the rule dialog, taken from the statistics
// of the current range.
QList<QPair<int, QString>> ShopsOf(const QList<ShopStatistics>& statistics)
{
    QList<QPair<int, QString>> shops;
    for (const ShopStatistics& s : statistics)
        shops << qMakePair(s.shopRow, s.shop);
    return shops;
}

} // namespace

void PriceHistoryWindow::addRule()
{
    // Does nothing before showPart or when no chooser is set.
    if (!chooseRule || m_part.isEmpty())
        return;
    AlertRule given;
    given.brand = m_brand;
    given.part = m_part;
    // A new rule starts as a Change condition with value 5, which the dialog lets the user change.
    given.condition = AlertCondition::Change;
    given.value = 5;
    const std::optional<AlertRule> rule = chooseRule(given, ShopsOf(m_statistics));
    if (rule)
        changeRules([&] { m_ruleStore.add(*rule); });
}

void PriceHistoryWindow::editSelectedRule()
{
    const int row = RulesList->currentRow();
    // The row is checked against m_rules as well, so a list out of step with m_rules cannot index
    // past its end.
    if (!chooseRule || row < 0 || row >= int(m_rules.size()))
        return;
    const std::optional<AlertRule> rule = chooseRule(m_rules[row], ShopsOf(m_statistics));
    if (rule)
        changeRules([&] { m_ruleStore.update(*rule); });
}

void PriceHistoryWindow::removeSelectedRule()
{
    const int row = RulesList->currentRow();
    if (row < 0 || row >= int(m_rules.size()))
        return;
    // Taken as a copy so the rule's text and id stay at hand through the confirmation dialog and
    // the removal.
    const AlertRule rule = m_rules[row];
    if (!UserDialogs().confirm(
            QStringLiteral("Remove the rule \"%1\"? The alerts it fired stay.").arg(rule.text()),
            QStringLiteral("Remove rule")))
        return;
    changeRules([&] { m_ruleStore.remove(rule.id); });
}
