#pragma once

#include "history/AlertRule.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;

// Adds or edits one rule of one part: the condition, the shops and the value. OK is refused, with
// the reason shown, until the rule can be stored. Window thread only.
class AlertRuleDialog : public QDialog
{
    Q_OBJECT
public:
    // shops: (row, caption) of the shops offered; a rule's shops that are missing are added.
    AlertRuleDialog(const AlertRule& rule, const QList<QPair<int, QString>>& shops,
                    QWidget* parent = nullptr);

    // The rule as the controls give it (its id, part and brand as given).
    AlertRule rule() const;
    // Empty when rule() can be stored, else why not.
    QString problem() const;
    void accept() override;

    QComboBox* ConditionBox = nullptr;
    QLabel* ValueCaption = nullptr;
    QLineEdit* ValueField = nullptr;
    QComboBox* DirectionBox = nullptr;
    QCheckBox* EveryShopBox = nullptr;
    QListWidget* ShopList = nullptr;
    QLabel* Problem = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void conditionChanged();

    AlertRule m_given;
};

// The conditions the dialog offers, in its order: those on one part.
QList<AlertCondition> PartConditions();
