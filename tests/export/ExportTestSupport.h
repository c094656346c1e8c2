#pragma once

#include "tests/fixtures/QtPrinters.h"

#include "export/PriceSheet.h"
#include "harvest/PricePool.h"
#include "platform/Error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace exporttest {

// A price sheet kept as a tab-separated text file: one line per row, cells split by tabs. Saved
// copies list every cell as "row<TAB>column<TAB>t:text" or "...n:number", so a test sees which
// cells were written as numbers. A file whose first line is "broken" cannot be opened.
class TextSheet : public PriceSheet
{
public:
    static std::unique_ptr<PriceSheet> open(const QString& path,
                                            const std::function<bool()>& /*keepWaiting*/ = {})
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Cannot open ") + path);
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty() && lines.front() == QLatin1String("broken"))
            throw AppError(QStringLiteral("Not a workbook: ") + path);
        auto sheet = std::make_unique<TextSheet>();
        for (int r = 0; r < lines.size(); ++r) {
            const QStringList cells = lines[r].split(QLatin1Char('\t'));
            for (int c = 0; c < cells.size(); ++c)
                if (!cells[c].isEmpty())
                    sheet->m_cells[{r + 1, c + 1}] = QStringLiteral("t:") + cells[c];
        }
        return sheet;
    }

    int lastRow() const override
    {
        int last = 0;
        for (auto it = m_cells.keyBegin(); it != m_cells.keyEnd(); ++it)
            last = std::max(last, it->first);
        return last;
    }
    int lastColumn() const override
    {
        int last = 0;
        for (auto it = m_cells.keyBegin(); it != m_cells.keyEnd(); ++it)
            last = std::max(last, it->second);
        return last;
    }
    QString cellText(int row, int column) const override { return m_cells.value({row, column}).mid(2); }
    void setCellText(int row, int column, const QString& text) override
    {
        m_cells[{row, column}] = QStringLiteral("t:") + text;
    }
    void setCellNumber(int row, int column, double value) override
    {
        m_cells[{row, column}] = QStringLiteral("n:") + QString::number(value, 'g', 15);
    }
    void saveCopyAs(const QString& path) override
    {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("Cannot write ") + path);
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
            f.write(QStringLiteral("%1\t%2\t%3\n")
                        .arg(it.key().first)
                        .arg(it.key().second)
                        .arg(it.value())
                        .toUtf8());
        if (!f.commit())
            throw AppError(QStringLiteral("Cannot write ") + path);
    }

private:
    QMap<QPair<int, int>, QString> m_cells;
};

// The cells of a saved copy: (row, column) -> "t:text" or "n:number".
inline QMap<QPair<int, int>, QString> ReadCopy(const QString& path)
{
    QMap<QPair<int, int>, QString> cells;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return cells;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() == 3)
            cells[{parts[0].toInt(), parts[1].toInt()}] = parts[2];
    }
    return cells;
}

// Waits up to ms for the export workers a stop abandoned (their request ends when its shop goes)
// to be joined; true when none is left.
inline bool NoAbandonedExportWorkersWithin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (AbandonedPriceWorkers() > 0 && timer.elapsed() < ms)
        QThread::msleep(10);
    return AbandonedPriceWorkers() == 0;
}

} // namespace exporttest
