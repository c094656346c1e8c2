/*
 * Keeps the export list's items (shown text, file name, tick) in a QList and emits a signal for
 * each change, so the window can mirror the list into its control. refresh() fills the list from
 * WorkingFolderEntries, which reads the folder and passes the names through WorkbookCandidates to
 * drop lock files and the program's own outputs. folderChanged() repeats that, but only for a list
 * that refresh() filled. While sorting is on, the order is ListTextLess, and switching sorting off
 * marks the list as holding maintenance lines, which folder changes leave alone.
 */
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
#include <QSet>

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
    // Sorted example: with texts "a", "b", "b", "c", adding "b" lands at position 3, after the
    // equal texts, because upper_bound gives the first item greater than the text.
    qsizetype position = m_items.size();
    if (m_sorted) {
        position =
            std::upper_bound(m_items.cbegin(), m_items.cend(), text,
                             [](const QString& t, const Item& item) { return ListTextLess(t, item.text); }) -
            m_items.cbegin();
    }
    // Text and name start out equal; setText() later changes only the text, so fileName() still
    // finds the file.
    m_items.insert(position, Item{text, text, checked});
    emit inserted(int(position));
    return int(position);
}

void ExportFileList::setChecked(int position, bool checked)
{
    // An out-of-range position or an unchanged tick does nothing and emits nothing, so toggleAll()
    // signals only the items that really change.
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
    if (!sorted) {
        // The maintenance functions' progress lines, which a folder change must not wipe.
        m_followsFolder = false;
        return;
    }
    // A stable sort keeps the current order among texts that ListTextLess ties, so the
    // case-sensitive presort in refresh() decides their order. Every position may have moved,
    // hence reset rather than single signals.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const Item& a, const Item& b) { return ListTextLess(a.text, b.text); });
    emit reset();
}

bool ExportFileList::refresh(const QString& folderText)
{
    // Clearing first means a failed refresh leaves an empty list, and the window still gets its
    // reset.
    clear();
    if (TrimBlanks(folderText).isEmpty() || !QFileInfo(folderText).isDir()) {
        UserDialogs().show(kWrongFolderMessage);
        return false;
    }
    m_followsFolder = true;
    // Stored in WorkingFolderPath form, the same form folderChanged() compares, so " dir" and
    // "dir/" count as one folder.
    m_listedFolder = WorkingFolderPath(folderText);
    QStringList names = WorkingFolderEntries(WorkingFolderPath(folderText));
    // Names equal but for letter case keep one order from refresh to refresh.
    std::sort(names.begin(), names.end());
    // Forced off so that setSorted(true) below does not return early, and really sorts and emits
    // reset. Going through setSorted(true) also leaves m_followsFolder set.
    m_sorted = false;
    for (const QString& name : std::as_const(names))
        m_items.append(Item{name, name, false});
    emit reset();
    setSorted(true);
    return true;
}

void ExportFileList::folderChanged(const QString& folderText)
{
    // Retyping the same folder, even with other blanks or a trailing separator, does not wipe the
    // ticks.
    if (!m_followsFolder || WorkingFolderPath(folderText) == m_listedFolder)
        return;
    // No message here, unlike refresh(). Forgetting the listed folder makes a later return to the
    // same folder fill the list again. Clearing only a non-empty list avoids a needless reset.
    if (TrimBlanks(folderText).isEmpty() || !QFileInfo(folderText).isDir()) {
        m_listedFolder.clear();
        if (!m_items.isEmpty())
            clear();
        return;
    }
    // The same checks refresh() makes have just passed, so it fills the list rather than showing
    // the message.
    refresh(folderText);
}

void ExportFileList::toggleAll(int selected)
{
    // The current ticks go to ToggleAllTicks. Applying its result through setChecked() emits
    // checkChanged only where a tick flips.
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
    // The item's name, not its text, builds the path, so a progress text in the item does not
    // matter.
    const QString path = WorkingFolderPath(folderText) + m_items[selected].name;
    if (QFileInfo(path).isFile())
        ShellOpen(path);
}

QStringList WorkingFolderEntries(const QString& folder)
{
    static const QStringList dots{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("...")};
    QStringList names;
    // Without QDir::System the iterator leaves out sockets, FIFOs, devices and dangling links.
    // Folders are no workbooks: the run would only pass them over.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        // isFile() follows symbolic links, so links to files stay, while folders and links leading
        // nowhere are passed over.
        if (!entry.isFile())
            continue;
        // Compared after trimming blanks, so a name such as " .. " is skipped too.
        if (dots.contains(TrimBlanks(entry.fileName())))
            continue;
        // The price history's files are no workbooks, and ticking one would open it behind SQLite.
        if (entry.isFile() && IsHistoryFileName(entry.fileName()))
            continue;
        names << entry.fileName();
    }
    // The same names serve as both the candidates and the files beside them.
    return WorkbookCandidates(names);
}

bool IsOfficeLockFileName(const QString& name)
{
    // ".~lock." plus "#" is 8 characters, so ".~lock.#" itself is rejected; ".~lock.a.xlsx#"
    // passes.
    return name.startsWith(QLatin1String(".~lock.")) && name.endsWith(QLatin1Char('#')) && name.size() > 8;
}

namespace {

// 'name' with 'suffix' cut off its end, or an empty string when it does not end so (or is no more).
QString BaseBefore(const QString& name, QLatin1String suffix)
{
    // Example: "a.report.csv" with ".report.csv" gives "a"; ".report.csv" alone gives an empty
    // string.
    if (name.size() <= suffix.size() || !name.endsWith(suffix))
        return {};
    return name.left(name.size() - suffix.size());
}

bool IsOwnOutput(const QString& name, const QSet<QString>& present, const QSet<QString>& workbookBases)
{
    const QLatin1String xlsx(".xlsx");
    for (const QLatin1String copyEnd : {QLatin1String(".changed"), QLatin1String(".interrupted")}) {
        // NAME.changed.report.csv beside NAME.changed.xlsx
        const QString report = BaseBefore(name, QLatin1String(".report.csv"));
        // Example: "P.changed.report.csv" gives "P.changed", which ends with ".changed", so the
        // name is dropped only when "P.changed.xlsx" is in 'present'.
        if (!report.isEmpty() && report.endsWith(copyEnd) && present.contains(report + xlsx))
            return true;
        // The earlier name: NAME.changed.xlsx.report.csv
        if (!report.isEmpty() && report.endsWith(copyEnd + xlsx) && present.contains(report))
            return true;
    }
    // Only the ".changed" copy has a change report: "P.changed.changes.csv" needs
    // "P.changed.xlsx".
    const QString changes = BaseBefore(name, QLatin1String(".changes.csv"));
    if (!changes.isEmpty() && changes.endsWith(QLatin1String(".changed")) && present.contains(changes + xlsx))
        return true;
    for (const QLatin1String matrixEnd :
         {QLatin1String(".shops.xlsx"), QLatin1String(".shops.interrupted.xlsx")}) {
        // Example: "P.shops.xlsx" gives "P", which is dropped when some file "P.EXT" is beside it.
        const QString base = BaseBefore(name, matrixEnd);
        if (!base.isEmpty() && workbookBases.contains(base))
            return true;
    }
    return false;
}

} // namespace

QStringList WorkbookCandidates(const QStringList& names)
{
    return WorkbookCandidates(names, names);
}

QStringList WorkbookCandidates(const QStringList& names, const QStringList& beside)
{
    const QSet<QString> present(beside.cbegin(), beside.cend());
    // The names without their last extension, of the files a matrix could have been made from.
    QSet<QString> workbookBases;
    for (const QString& name : beside) {
        // dot > 0 gives no base to names without a dot, or whose only dot is the first character
        // (".profile"). Leaving matrices out keeps "P.shops.xlsx" from making "P.shops" a base, so
        // "P.shops.shops.xlsx" stays.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && !name.endsWith(QLatin1String(".shops.xlsx")) &&
            !name.endsWith(QLatin1String(".shops.interrupted.xlsx")))
            workbookBases.insert(name.left(dot));
    }
    QStringList out;
    // The result keeps the order of 'names'.
    for (const QString& name : names) {
        if (!IsOfficeLockFileName(name) && !IsOwnOutput(name, present, workbookBases))
            out << name;
    }
    return out;
}

QString WorkingFolderPath(const QString& folderText)
{
    return WithTrailingSeparator(TrimBlanks(folderText));
}
