#include "export/ExportFileList.h"

#include "history/HistorySettings.h"
#include "platform/Blanks.h"
#include "platform/Dialogs.h"
#include "platform/FolderPath.h"
#include "platform/ListOrder.h"
#include "platform/ListTicks.h"
#include "platform/ShellOpen.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

ExportFileList::ExportFileList(QObject* parent) : QObject(parent) {}

QStringList ExportFileList::texts() const
{
    QStringList out;
    for (const Item& item : m_items)
        out << item.text;
    return out;
}

QStringList ExportFileList::checkedTexts() const
{
    QStringList out;
    for (const Item& item : m_items) {
        if (item.checked)
            out << item.text;
    }
    return out;
}

QStringList ExportFileList::checkedFileNames() const
{
    QStringList out;
    for (const Item& item : m_items) {
        if (item.checked)
            out << item.name;
    }
    return out;
}

void ExportFileList::clear()
{
    m_items.clear();
    emit reset();
}

int ExportFileList::add(const QString& text, bool checked)
{
    qsizetype position = m_items.size();
    if (m_sorted) {
        position =
            std::upper_bound(m_items.cbegin(), m_items.cend(), text,
                             [](const QString& t, const Item& item) { return ListTextLess(t, item.text); }) -
            m_items.cbegin();
    }
    m_items.insert(position, Item{text, text, checked});
    emit inserted(int(position));
    return int(position);
}

void ExportFileList::setChecked(int position, bool checked)
{
    if (position < 0 || position >= m_items.size() || m_items[position].checked == checked)
        return;
    m_items[position].checked = checked;
    emit checkChanged(position);
}

void ExportFileList::setText(int position, const QString& text)
{
    if (position < 0 || position >= m_items.size() || m_items[position].text == text)
        return;
    m_items[position].text = text;
    emit textChanged(position);
}

void ExportFileList::setSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    m_sorted = sorted;
    if (!sorted)
        return;
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const Item& a, const Item& b) { return ListTextLess(a.text, b.text); });
    emit reset();
}

bool ExportFileList::refresh(const QString& folderText)
{
    clear();
    if (TrimBlanks(folderText).isEmpty() || !QFileInfo(folderText).isDir()) {
        UserDialogs().show(kWrongFolderMessage);
        return false;
    }
    QStringList names = WorkingFolderEntries(WorkingFolderPath(folderText));
    // Names equal but for letter case keep one order from refresh to refresh.
    std::sort(names.begin(), names.end());
    m_sorted = false;
    for (const QString& name : std::as_const(names))
        m_items.append(Item{name, name, false});
    emit reset();
    setSorted(true);
    return true;
}

void ExportFileList::toggleAll(int selected)
{
    QList<bool> ticks;
    for (const Item& item : std::as_const(m_items))
        ticks << item.checked;
    const QList<bool> toggled = ToggleAllTicks(ticks, selected);
    for (int i = 0; i < toggled.size(); ++i)
        setChecked(i, toggled[i]);
}

void ExportFileList::openSelected(const QString& folderText, int selected) const
{
    if (selected < 0 || selected >= m_items.size())
        return;
    const QString path = WorkingFolderPath(folderText) + m_items[selected].name;
    if (QFileInfo(path).isFile())
        ShellOpen(path);
}

QStringList WorkingFolderEntries(const QString& folder)
{
    static const QStringList dots{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("...")};
    QStringList names;
    // Without QDir::System the iterator leaves out sockets, FIFOs, devices and dangling links.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (!entry.isFile() && !entry.isDir())
            continue;
        if (dots.contains(TrimBlanks(entry.fileName())))
            continue;
        // The price history's files are no workbooks, and ticking one would open it behind SQLite.
        if (entry.isFile() && IsHistoryFileName(entry.fileName()))
            continue;
        names << entry.fileName();
    }
    return names;
}

QString WorkingFolderPath(const QString& folderText)
{
    return WithTrailingSeparator(TrimBlanks(folderText));
}
