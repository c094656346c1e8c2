#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The export file list without its control: the entries of the working folder, each with a check
// mark, from which the workbook price export takes the checked files. The maintenance functions
// write their progress lines into the same list with its sorting switched off. Window thread only.
// The window mirrors the list into its control on the signals and hands the user's check marks
// back with setChecked().
class ExportFileList : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String kWrongFolderMessage{"The path to the output folder is empty or wrong !"};

    explicit ExportFileList(QObject* parent = nullptr);

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    // What the item shows: its file name, or the name with the upload's progress in it.
    QString text(int position) const { return m_items.value(position).text; }
    // The name of the file the item stands for, whatever its text shows.
    QString fileName(int position) const { return m_items.value(position).name; }
    bool isChecked(int position) const { return m_items.value(position).checked; }
    QStringList texts() const;
    // Texts of the checked items, in list order.
    QStringList checkedTexts() const;
    // File names of the checked items, in list order.
    QStringList checkedFileNames() const;

    void clear();
    // Adds an item at its sorted place (letter case ignored, after equal texts) while sorting is
    // on, at the end while it is off; the text is also its file name. Returns its position.
    int add(const QString& text, bool checked = false);
    void setChecked(int position, bool checked);
    // A new text for the item, which keeps its place and its file name, also while sorting is on:
    // the catalogue upload shows each script's progress in the text of its item.
    void setText(int position, const QString& text);

    // Sorting is on from the start. Switching it on sorts the items at once; switching it off
    // leaves them where they are and makes later items go to the end.
    bool isSorted() const { return m_sorted; }
    void setSorted(bool sorted);

    // The refresh button: the list cleared, then filled with the entries of the folder, sorted and
    // unchecked. An empty folder text (after trimming blanks) or a text that, as typed, is no
    // folder shows kWrongFolderMessage and leaves the list empty; the trimmed text is listed.
    // False when the message was shown.
    bool refresh(const QString& folderText);

    // The working folder's text changed: a list that refresh() filled is filled again with the new
    // folder's files (ticks cleared), or emptied without a word while the text is no folder, so it
    // never shows another folder's files. A list never refreshed, or holding the maintenance
    // functions' lines, is left alone.
    void folderChanged(const QString& folderText);

    // The check-all button: every item gets the opposite of the check mark of the selected item
    // (-1: none selected), or of the first item when none is selected. An empty list stays so.
    void toggleAll(int selected);

    // The open button: opens the selected item through the shell when its file name is an existing
    // file in the folder (trimmed text). Nothing happens, and nothing is said, otherwise.
    void openSelected(const QString& folderText, int selected) const;

signals:
    // The whole list changed (cleared, filled, sorted).
    void reset();
    // One item was added at 'position'; the items from there on moved down by one.
    void inserted(int position);
    void checkChanged(int position);
    void textChanged(int position);

private:
    struct Item
    {
        QString text;
        QString name;
        bool checked = false;
    };
    QList<Item> m_items;
    bool m_sorted = true;
    bool m_followsFolder = false; // filled by refresh(), not by the maintenance lines
    QString m_listedFolder;
};

// The names the list shows for 'folder': regular files, symbolic links to them, and hidden (dot)
// files; not folders, sockets, FIFOs, devices or links that lead nowhere, not the names ".", ".."
// and "..." (blanks trimmed), and not what WorkbookCandidates() leaves out. In no particular order.
QStringList WorkingFolderEntries(const QString& folder);

// 'names' (files of one folder) without the program's own outputs and LibreOffice's lock files
// (".~lock.NAME#"), in their order. An output is left out only under the exact name the program
// gives it beside the file it belongs to, so a user's file that merely looks alike stays:
// - a run report, NAME.changed.report.csv or NAME.interrupted.report.csv (earlier:
//   NAME.changed.xlsx.report.csv), when its copy NAME.changed.xlsx or NAME.interrupted.xlsx is there;
// - a change report, NAME.changed.changes.csv, when NAME.changed.xlsx is there;
// - a shop matrix, NAME.shops.xlsx or NAME.shops.interrupted.xlsx, when a workbook NAME.EXT is there.
// The copies themselves stay. 'beside' are all the files of the folder, when 'names' are fewer.
QStringList WorkbookCandidates(const QStringList& names);
QStringList WorkbookCandidates(const QStringList& names, const QStringList& beside);
bool IsOfficeLockFileName(const QString& name);

// The trimmed folder text with the native separator at its end.
QString WorkingFolderPath(const QString& folderText);
