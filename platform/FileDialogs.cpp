/*
 * Sets up file dialogs that pick icons and type labels from path and folder flag only, never from
 * file contents, and runs the program's save dialog with them.
 */
#include "platform/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    // Only the two generic icons are used, chosen by whether the entry is a folder.
    return icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    const QString suffix = info.suffix();
    // Example: "prices.xlsx" gives "XLSX File", and a name without a suffix gives "File".
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
}

void MakeNamesOnly(QFileDialog& dialog)
{
    // One provider for all dialogs: the dialog keeps a pointer to it, not a copy.
    static NameOnlyIconProvider provider;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&provider);
}

FileChoice ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                          const QString& filters)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    MakeNamesOnly(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The first filter in the list is the one selected when the dialog opens.
    dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    const QFileInfo start(suggested);
    // A bare file name in 'suggested' resolves against the current folder.
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    // A cancelled or empty choice returns an empty path and filter.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}
