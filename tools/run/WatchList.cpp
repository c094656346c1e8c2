#include "tools/run/WatchList.h"

#include "export/WorkbookPriceSheet.h"
#include "platform/TextFile.h"
#include "tools/run/RunSupport.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

QList<WatchedPart> ReadSheet(const QString& path)
{
    std::unique_ptr<PriceSheet> sheet;
    try {
        sheet = OpenPriceWorkbook(path);
    } catch (const std::exception& e) {
        throw CommandFailure{
            ExitBadInput,
            QStringLiteral("the watch list %1 cannot be read: %2").arg(path, QString::fromUtf8(e.what()))};
    }
    int manufacturer = 0;
    int reference = 0;
    for (int c = 1; c <= sheet->lastColumn(); ++c) {
        const QString header = sheet->cellText(1, c);
        if (header == QLatin1String("manufacturer"))
            manufacturer = c;
        else if (header == QLatin1String("reference"))
            reference = c;
    }
    if (manufacturer == 0 || reference == 0)
        throw CommandFailure{ExitBadInput, QStringLiteral("the watch list %1 has no \"manufacturer\" and "
                                                          "\"reference\" in row 1")
                                               .arg(path)};
    QList<WatchedPart> parts;
    for (int r = 2; r <= sheet->lastRow(); ++r) {
        const QString brand = sheet->cellText(r, manufacturer).trimmed();
        const QString number = sheet->cellText(r, reference).trimmed();
        if (!brand.isEmpty() && !number.isEmpty())
            parts << WatchedPart{number, brand};
    }
    return parts;
}

} // namespace

QList<WatchedPart> ReadWatchList(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw CommandFailure{
            ExitBadInput,
            QStringLiteral("the watch list %1 cannot be read (%2)")
                .arg(path, QFileInfo(path).isFile() ? file.errorString() : QStringLiteral("no such file"))};
    const QString suffix = QFileInfo(path).suffix().toLower();
    QList<WatchedPart> parts;
    bool sheet = suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm") ||
                 suffix == QLatin1String("xls") || suffix == QLatin1String("ods");
    QStringList lines;
    if (!sheet) {
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QChar(0xfeff)))
            text.remove(0, 1);
        lines = SplitLines(text);
        // A parts table as the program writes it names its columns in its first line.
        sheet = suffix == QLatin1String("csv") && !lines.isEmpty() &&
                lines.first().contains(QLatin1String("manufacturer")) &&
                lines.first().contains(QLatin1String("reference"));
    }
    file.close();
    if (sheet) {
        parts = ReadSheet(path);
    } else {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            qsizetype split = line.indexOf(QLatin1Char('\t'));
            if (split < 0)
                split = line.indexOf(QLatin1Char(';'));
            const QString number = split < 0 ? line : line.left(split).trimmed();
            const QString brand = split < 0 ? QString() : line.mid(split + 1).trimmed();
            if (number.isEmpty() || brand.isEmpty())
                throw CommandFailure{
                    ExitBadInput, QStringLiteral("the watch list %1, line %2: a part is its number and brand "
                                                 "separated by a tab or \";\" (\"%3\")")
                                      .arg(path)
                                      .arg(i + 1)
                                      .arg(line.left(80))};
            parts << WatchedPart{number, brand};
        }
    }
    if (parts.isEmpty())
        throw CommandFailure{ExitBadInput, QStringLiteral("the watch list %1 names no part").arg(path)};
    return parts;
}
