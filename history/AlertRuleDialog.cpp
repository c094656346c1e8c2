/*
 * Builds the form that adds or edits one part's rule. The constructor fills the controls from the
 * given rule. conditionChanged() keeps the value caption, value field and direction box in step
 * with the chosen condition. rule() reads the controls back into a copy of the given rule, keeping
 * its id, brand and part. accept() asks problem(), which adds the dialog's own shop check to
 * AlertRule::problem(), and keeps the dialog open with the reason shown while there is one.
 */
#include "history/AlertRuleDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Captions for the combo box. The box is filled only from PartConditions(), so the default branch,
// which shows the stored name, is reached only by the shop conditions.
QString ConditionCaption(AlertCondition c)
{
    switch (c) {
    case AlertCondition::Below:
        return QStringLiteral("Price below");
    case AlertCondition::Above:
        return QStringLiteral("Price above");
    case AlertCondition::Change:
        return QStringLiteral("Change of at least");
    case AlertCondition::NewLow:
        return QStringLiteral("New lowest price of the last days");
    case AlertCondition::BackInOffer:
        return QStringLiteral("Back in offer");
    case AlertCondition::GoneFromOffer:
        return QStringLiteral("No longer offered");
    default:
        return AlertConditionName(c);
    }
}

// What the value field means for a condition; empty when it takes none.
QString ValueMeaning(AlertCondition c)
{
    switch (c) {
    case AlertCondition::Below:
    case AlertCondition::Above:
        return QStringLiteral("Price (the shop's, before the factor):");
    case AlertCondition::Change:
        return QStringLiteral("Percent:");
    case AlertCondition::NewLow:
        return QStringLiteral("Days:");
    // BackInOffer and GoneFromOffer land here: they take no value, so conditionChanged() disables
    // the field and rule() stores 0.
    default:
        return QString();
    }
}

} // namespace

// The combo box takes its items in this order, with each condition's enum value as the item data.
QList<AlertCondition> PartConditions()
{
    return {AlertCondition::Below,  AlertCondition::Above,       AlertCondition::Change,
            AlertCondition::NewLow, AlertCondition::BackInOffer, AlertCondition::GoneFromOffer};
}

AlertRuleDialog::AlertRuleDialog(const AlertRule& rule, const QList<QPair<int, QString>>& shops,
                                 QWidget* parent)
    : QDialog(parent), m_given(rule)
{
    setObjectName(QStringLiteral("AlertRuleDialog"));
    setWindowTitle(rule.id ? QStringLiteral("Edit rule") : QStringLiteral("Add rule"));

    ConditionBox = new QComboBox(this);
    for (const AlertCondition c : PartConditions())
        ConditionBox->addItem(ConditionCaption(c), int(c));
    ValueCaption = new QLabel(this);
    ValueField = new QLineEdit(this);
    DirectionBox = new QComboBox(this);
    DirectionBox->addItem(QStringLiteral("up or down"), int(ChangeDirection::Either));
    DirectionBox->addItem(QStringLiteral("up"), int(ChangeDirection::Up));
    DirectionBox->addItem(QStringLiteral("down"), int(ChangeDirection::Down));
    EveryShopBox = new QCheckBox(QStringLiteral("Every shop"), this);
    ShopList = new QListWidget(this);
    Problem = new QLabel(this);
    Problem->setWordWrap(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    const std::pair<QWidget*, const char*> names[] = {
        {ConditionBox, "ConditionBox"}, {ValueField, "ValueField"},    {DirectionBox, "DirectionBox"},
        {EveryShopBox, "EveryShopBox"}, {ShopList, "ShopList"},        {Problem, "Problem"},
        {Buttons, "Buttons"},           {ValueCaption, "ValueCaption"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    ConditionBox->setAccessibleName(QStringLiteral("Condition"));
    ValueField->setAccessibleName(QStringLiteral("Value of the condition"));
    DirectionBox->setAccessibleName(QStringLiteral("Direction of the change"));
    EveryShopBox->setAccessibleName(QStringLiteral("Every shop"));
    ShopList->setAccessibleName(QStringLiteral("Shops of the rule"));
    Problem->setAccessibleName(QStringLiteral("Why the rule cannot be stored"));
    ValueCaption->setAccessibleName(QStringLiteral("Meaning of the value"));
    Buttons->setAccessibleName(QStringLiteral("Dialog buttons"));
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    Buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("Store the rule"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    Buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));

    // rule() rebuilds shopRows only from the list's checked items. A rule row missing from 'shops'
    // is therefore appended with a caption such as "Shop 42"; otherwise editing the rule would
    // drop that shop.
    QList<QPair<int, QString>> offered = shops;
    for (const int row : rule.shopRows) {
        if (std::none_of(offered.begin(), offered.end(), [row](const auto& s) { return s.first == row; }))
            offered << qMakePair(row, QStringLiteral("Shop %1").arg(row));
    }
    for (const auto& [row, caption] : offered) {
        auto* item = new QListWidgetItem(caption, ShopList);
        item->setData(Qt::UserRole, row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(rule.shopRows.contains(row) ? Qt::Checked : Qt::Unchecked);
    }
    // An empty shopRows means every shop, so the box starts checked and the list disabled. The
    // list is still filled, so the seller can pick shops after clearing the box.
    EveryShopBox->setChecked(rule.shopRows.isEmpty());
    ShopList->setEnabled(!EveryShopBox->isChecked());

    // findData gives -1 for a condition or direction not in the box, such as StoppedAnswering, so
    // std::max picks index 0 (Below, or "up or down") instead of leaving no selection.
    ConditionBox->setCurrentIndex(std::max(0, ConditionBox->findData(int(rule.condition))));
    DirectionBox->setCurrentIndex(std::max(0, DirectionBox->findData(int(rule.direction))));
    // A value of 0 or less leaves the field empty. 'g' with 15 digits shows 12.5 as "12.5",
    // without trailing zeros.
    if (rule.value > 0)
        ValueField->setText(QString::number(rule.value, 'g', 15));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Condition:"), ConditionBox);
    form->addRow(ValueCaption, ValueField);
    form->addRow(QStringLiteral("Direction:"), DirectionBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(EveryShopBox);
    layout->addWidget(ShopList);
    layout->addWidget(Problem);
    layout->addWidget(Buttons);

    connect(ConditionBox, &QComboBox::currentIndexChanged, this, &AlertRuleDialog::conditionChanged);
    connect(EveryShopBox, &QCheckBox::toggled, ShopList,
            [this](bool every) { ShopList->setEnabled(!every); });
    connect(Buttons, &QDialogButtonBox::accepted, this, &AlertRuleDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Called once by hand because the index was set before this signal was connected. Without this
    // call, the caption and enabled states would not match the starting condition.
    conditionChanged();
    Problem->hide();
}

void AlertRuleDialog::conditionChanged()
{
    const auto c = AlertCondition(ConditionBox->currentData().toInt());
    const QString meaning = ValueMeaning(c);
    ValueCaption->setText(meaning.isEmpty() ? QStringLiteral("Value:") : meaning);
    ValueField->setEnabled(!meaning.isEmpty());
    DirectionBox->setEnabled(c == AlertCondition::Change);
    // Fills only an empty field, so a number the seller typed stays when switching to NewLow; an
    // empty field becomes "30".
    if (c == AlertCondition::NewLow && ValueField->text().isEmpty())
        ValueField->setText(QString::number(AlertRule::kDefaultNewLowDays));
}

AlertRule AlertRuleDialog::rule() const
{
    // Copying the given rule keeps its id, brand, part and createdMs. allParts is forced off
    // because the dialog edits one part's rule.
    AlertRule r = m_given;
    r.allParts = false;
    r.condition = AlertCondition(ConditionBox->currentData().toInt());
    // For any condition but Change, the disabled box's direction is dropped to Either, so
    // switching conditions leaves no stray direction.
    r.direction = r.condition == AlertCondition::Change ? ChangeDirection(DirectionBox->currentData().toInt())
                                                        : ChangeDirection::Either;
    r.value = 0;
    if (ValueField->isEnabled()) {
        // A decimal comma as typed in much of Europe, or a point.
        QString text = ValueField->text().trimmed();
        // e.g. " 12,5 " is trimmed and becomes "12.5", which reads as 12.5.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = text.toDouble(&ok);
        // Unreadable text or an infinite number becomes 0, which AlertRule::problem() reports for
        // conditions that need a value above 0.
        r.value = ok && std::isfinite(v) ? v : 0;
    }
    r.shopRows.clear();
    // Rows come in list order, not sorted. With Every shop checked, the list stays empty, which
    // means every shop.
    if (!EveryShopBox->isChecked()) {
        for (int i = 0; i < ShopList->count(); ++i) {
            if (ShopList->item(i)->checkState() == Qt::Checked)
                r.shopRows << ShopList->item(i)->data(Qt::UserRole).toInt();
        }
    }
    return r;
}

QString AlertRuleDialog::problem() const
{
    // Needed because an empty shopRows is a valid rule for every shop. With Every shop cleared and
    // nothing ticked, rule() alone could not be told apart from an every-shop rule.
    if (!EveryShopBox->isChecked() && rule().shopRows.isEmpty())
        return QStringLiteral("Choose a shop, or every shop.");
    return rule().problem();
}

void AlertRuleDialog::accept()
{
    // A refused OK shows the reason and returns without closing, so the seller can correct the
    // controls and press OK again.
    const QString why = problem();
    if (!why.isEmpty()) {
        Problem->setText(why);
        Problem->show();
        return;
    }
    QDialog::accept();
}
