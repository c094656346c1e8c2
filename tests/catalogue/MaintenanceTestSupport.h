#pragma once

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/MaintenanceList.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cataloguetest {

// The progress lines of a build that runs to its end.
inline const QStringList kCompleteRun{"Connect to TecDoc. OK !",
                                      "Created database and tables. OK !",
                                      "Created table LANGUAGE. OK !",
                                      "Created table SUPPLIERS. OK !",
                                      "Created tables TRADEGROUPS and DATATEXT. OK !",
                                      "Wait, load table PARTS ...",
                                      "Created table PARTS. OK !"};

// The six scripts as a refreshed file list shows them: sorted by name.
inline const QStringList kScriptsInListOrder{kCreationScriptName, kDataTextScriptName, kLanguageScriptName,
                                             kPartScriptName,     kSupplierScriptName, kTradeGroupScriptName};

// The file list of the maintenance functions, recorded: its items, and every call in order
// ("add <text>", "select <i>", "text <i> <text>", "untick <i>", "events", "unsorted").
class RecordingFileList : public MaintenanceList
{
public:
    struct Item
    {
        QString text;
        bool ticked = false;
    };

    RecordingFileList() = default;
    // Items as a refreshed file list holds them, the given ones ticked.
    RecordingFileList(const QStringList& texts, const QList<int>& ticked)
    {
        for (int i = 0; i < texts.size(); ++i)
            items.append({texts[i], ticked.contains(i)});
    }

    int count() const override { return int(items.size()); }
    QString itemText(int index) const override { return items.at(index).text; }
    bool isTicked(int index) const override { return items.at(index).ticked; }
    void stopSorting() override
    {
        sorted = false;
        calls << QStringLiteral("unsorted");
    }
    void addLine(const QString& text) override
    {
        items.append({text, false});
        calls << QStringLiteral("add ") + text;
    }
    void setItemText(int index, const QString& text) override
    {
        items[index].text = text;
        calls << QStringLiteral("text %1 %2").arg(index).arg(text);
    }
    void selectItem(int index) override
    {
        selected = index;
        calls << QStringLiteral("select %1").arg(index);
    }
    void untick(int index) override
    {
        items[index].ticked = false;
        calls << QStringLiteral("untick %1").arg(index);
    }
    void processEvents() override { calls << QStringLiteral("events"); }

    QStringList texts() const
    {
        QStringList out;
        for (const Item& item : items)
            out << item.text;
        return out;
    }
    QList<bool> ticks() const
    {
        QList<bool> out;
        for (const Item& item : items)
            out << item.ticked;
        return out;
    }
    // The calls that start with 'prefix'.
    QStringList callsStartingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& call : calls)
            if (call.startsWith(prefix))
                out << call;
        return out;
    }

    QList<Item> items;
    int selected = -1;
    bool sorted = true;
    QStringList calls;
};

} // namespace cataloguetest
