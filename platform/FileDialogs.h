#pragma once

#include <QFileIconProvider>
#include <QString>

class QFileDialog;
class QWidget;

// Every file dialog of the program goes through here. The dialogs learn a file's icon and type from
// its name alone: reading a file to guess its type opens and closes it, and closing any descriptor
// of a file drops every POSIX lock the process holds on it, so a dialog that lists the folder of the
// price history would silently take SQLite's locks away from the history (another program then
// thinks the file unused and deletes the journal still being written). For the same reason the
// desktop's own dialog, which runs in this process and reads the files it lists, is not used.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};

// Sets a dialog up as the program's dialogs are: the icon provider above, Qt's own dialog.
void MakeNamesOnly(QFileDialog& dialog);

struct FileChoice
{
    QString path;   // empty when the user cancelled
    QString filter; // the name filter chosen, as given in 'filters'
};

// A modal "save as" dialog starting at 'suggested' (a folder and file name); 'filters' as
// QFileDialog takes them ("Workbook (*.xlsx);;CSV table (*.csv)"), the first chosen at the start.
FileChoice ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                          const QString& filters);
