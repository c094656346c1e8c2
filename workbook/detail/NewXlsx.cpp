/*
 * Helpers for writing a brand-new .xlsx with libxlsxwriter. WriteNewXlsx opens a SaveBeside for
 * the target and lets libxlsxwriter write to its temporary path. The caller's fill adds the
 * sheets, the workbook is closed, and only after a successful close is the file committed over the
 * target. CheckCellWritten turns a failed cell write into WorkbookError. SheetNameFor derives a
 * usable worksheet name from a file name.
 */
#include "workbook/detail/NewXlsx.h"

#include "platform/SaveBeside.h"
#include "workbook/WorkbookError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

namespace workbook::detail {

void WriteNewXlsx(const QString& path, bool constantMemory, const std::function<void(lxw_workbook*)>& fill)
{
    const QString shown = QFileInfo(path).fileName();
    // libxlsxwriter writes by name: into a file beside the target, renamed over it when complete.
    SaveBeside save(path);
    QString reason;
    if (!save.open(&reason))
        throw WorkbookError(QStringLiteral("The copy %1 could not be saved (%2).").arg(shown, reason));
    const QByteArray tempName = QFile::encodeName(save.path());

    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    // The const_cast only fits the C struct's field type. 'tmpdir' stays alive for the whole
    // function, which covers workbook_new_opt and close.
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book)
        throw WorkbookError(QStringLiteral("The copy %1 could not be saved.").arg(shown));
    // If fill throws, the workbook is still closed before the exception goes on. Commit is then
    // never reached, so the target stays as it was.
    try {
        fill(book);
    } catch (...) {
        workbook_close(book);
        throw;
    }
    // Closing is the step that writes the file, so its error is reported as the failure to save.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR)
        throw WorkbookError(QStringLiteral("The copy %1 could not be saved (%2).")
                                .arg(shown, QString::fromUtf8(lxw_strerror(rc))));
    // The temporary file replaces the target only here, after a successful close.
    if (!save.commit(&reason))
        throw WorkbookError(QStringLiteral("The copy %1 could not be saved (%2).").arg(shown, reason));
}

void CheckCellWritten(lxw_error rc, int row, int column)
{
    if (rc != LXW_NO_ERROR)
        throw WorkbookError(QStringLiteral("Cell %1 of row %2 could not be written (%3).")
                                .arg(column)
                                .arg(row)
                                .arg(QString::fromUtf8(lxw_strerror(rc))));
}

QString SheetNameFor(const QString& fileName)
{
    QString name = QFileInfo(fileName).completeBaseName();
    static const QString kRefused = QStringLiteral("[]:*?/\\");
    // Removes the characters in kRefused and every control character below 0x20.
    name.removeIf([](QChar c) { return kRefused.contains(c) || c.unicode() < 0x20; });
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    // A sheet name is limited to 31 characters. An empty result, such as from "***.csv", falls
    // back to "Sheet1", and so does "History" in any case.
    name = name.left(31);
    if (name.isEmpty() || name.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Sheet1");
    return name;
}

} // namespace workbook::detail
