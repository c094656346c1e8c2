/*
 * Writes a new workbook through libxlsxwriter into a temporary file beside the target, which
 * replaces the target only once the library has closed it without error. Callers fill the workbook
 * through a callback. Cell write codes become WorkbookError through checkCellWritten. sheetNameFor
 * turns a file name into a sheet name Excel accepts.
 */
#include "export/workbook/detail/NewXlsx.h"

#include "export/workbook/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <xlsxwriter.h>

namespace detail {

// The temporary file is removed on every failure, including an exception thrown by 'fill'. Only a
// successful close and rename leave the file under the target's name.
void writeNewXlsx(const QString& path, bool constantMemory, const std::function<void(lxw_workbook*)>& fill)
{
    const QFileInfo target(path);
    const QString shown = target.fileName();
    // A name of our own beside the target: the rename then stays on one file system. The file is
    // removed with 'reserved' on every failure; libxlsxwriter writes it by name, so it is closed.
    QTemporaryFile reserved(target.absolutePath() + QStringLiteral("/.") + shown + QStringLiteral(".XXXXXX"));
    if (!reserved.open())
        throw WorkbookError(
            QStringLiteral("The copy %1 could not be saved (%2).").arg(shown, reserved.errorString()));
    const QByteArray tempName = QFile::encodeName(reserved.fileName());
    reserved.close();

    // With constant_memory the library writes rows as they come. Its own scratch files go to the
    // system temp folder; 'tmpdir' must stay alive while the workbook is open.
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book)
        throw WorkbookError(QStringLiteral("The copy %1 could not be saved.").arg(shown));
    try {
        fill(book);
    } catch (...) {
        // Closed even on failure so the library frees what it holds; its return code is dropped
        // because the original exception is what gets rethrown.
        workbook_close(book);
        throw;
    }
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR)
        throw WorkbookError(QStringLiteral("The copy %1 could not be saved (%2).")
                                .arg(shown, QString::fromUtf8(lxw_strerror(rc))));
    // QFile::rename does not replace an existing file.
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw WorkbookError(
            QStringLiteral("The copy %1 could not be saved (it cannot replace the file there).").arg(shown));
    // Reached only after the rename, so the temporary name is already gone and must not be
    // removed.
    reserved.setAutoRemove(false);
}

void checkCellWritten(lxw_error rc, int row, int column)
{
    if (rc != LXW_NO_ERROR)
        throw WorkbookError(QStringLiteral("Cell %1 of row %2 could not be written (%3).")
                                .arg(column)
                                .arg(row)
                                .arg(QString::fromUtf8(lxw_strerror(rc))));
}

// Strips the characters Excel refuses in sheet names and control characters, then leading and
// trailing apostrophes, and keeps 31 characters. For example, "Prices [Q1].csv" gives "Prices Q1".
// An empty result or "History" in any case gives "Sheet1".
QString sheetNameFor(const QString& fileName)
{
    QString name = QFileInfo(fileName).completeBaseName();
    static const QString kRefused = QStringLiteral("[]:*?/\\");
    name.removeIf([](QChar c) { return kRefused.contains(c) || c.unicode() < 0x20; });
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    name = name.left(31);
    if (name.isEmpty() || name.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Sheet1");
    return name;
}

} // namespace detail
