/*
 * Turns a run's labels into a progress line on a console stream. setLabel stores the texts and,
 * when the active item changes, closes the previous item's line and restarts its counts and timer.
 * processPendingEvents lets Qt handle events, then redraws no more often than the style allows.
 * draw builds the line from the count and progress labels, less the rows still waiting for an
 * answer. Bar style rewrites one terminal line in place and ends it with a newline per item; Lines
 * style appends one line per draw.
 */
#include "tools/run/ConsoleProgress.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

constexpr qint64 kBarRedrawMs = 100;
constexpr int kBarWidth = 24;

// Gives minutes and seconds, with hours only from 3600 seconds on: 125 gives 2:05 and 3725 gives
// 1:02:05.
QString duration(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ConsoleProgress::ConsoleProgress(std::FILE* stream, Style style, std::chrono::milliseconds interval,
                                 const std::atomic<bool>& stop)
    : m_stream(stream), m_style(style), m_interval(interval), m_stop(stop)
{
    m_drawn.start();
    m_itemTime.start();
}

ConsoleProgress::Style ConsoleProgress::styleFor(std::FILE* stream)
{
    // A stream attached to a terminal gets the in-place bar; a redirected stream, such as a file
    // or pipe, gets plain lines.
    return isatty(fileno(stream)) ? Style::Bar : Style::Lines;
}

QString ConsoleProgress::value(RunLabel label) const
{
    const QString& text = m_labels[size_t(label)];
    const qsizetype at = text.indexOf(QLatin1String(" :: "));
    // For a label such as "Rows :: 120" this gives "120"; the separator is 4 characters long,
    // hence the + 4.
    return at < 0 ? text : text.mid(at + 4);
}

qint64 ConsoleProgress::number(RunLabel label) const
{
    // Text that is not a number reads as 0, which draw treats as an unknown total.
    return value(label).trimmed().toLongLong();
}

void ConsoleProgress::setLabel(RunLabel label, const QString& text)
{
    m_labels[size_t(label)] = text;
    if (label != RunLabel::ActiveItem)
        return;
    const QString item = value(RunLabel::ActiveItem);
    // Setting the same item again keeps its timer and counts.
    if (item == m_item)
        return;
    itemDone();
    m_item = item;
    // The count and progress labels still hold the previous item's numbers until the run sets them.
    m_labels[size_t(RunLabel::Count)].clear();
    m_labels[size_t(RunLabel::Progress)].clear();
    // -1 never equals a rows count, so in Lines style itemDone always draws the item's last line
    // at least once.
    m_drawnDone = -1;
    m_itemTime.restart();
}

void ConsoleProgress::processPendingEvents()
{
    QCoreApplication::processEvents();
    // Nothing is drawn before the first item is set, or after finish has cleared it.
    if (m_style == Style::Quiet || m_item.isEmpty())
        return;
    // A terminal bar redraws at most every 100 ms whatever the interval; a log writes at most once
    // per interval.
    const qint64 every = m_style == Style::Bar ? kBarRedrawMs : qint64(m_interval.count());
    if (m_drawn.elapsed() < every)
        return;
    draw();
}

void ConsoleProgress::draw()
{
    m_drawn.restart();
    const qint64 total = number(RunLabel::Count);
    const qint64 done = rowsDone();
    m_drawnDone = done;
    const double seconds = double(m_itemTime.elapsed()) / 1000.0;
    // Under 0.2 s the rate stays 0, so no rate or time left appears. For example, 300 rows in 6 s
    // is 50 rows/s, and 900 rows still to do leave 0:18.
    const double rate = seconds > 0.2 ? double(done) / seconds : 0;
    QString line = m_item + QLatin1Char(' ');
    if (m_style == Style::Bar && total > 0) {
        // 30 of 120 rows fills 24 · 30 / 120 = 6 of the 24 cells.
        const int filled = int(kBarWidth * done / total);
        line += QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                QString(kBarWidth - filled, QLatin1Char('-')) + QStringLiteral("] ");
    }
    line +=
        total > 0 ? QStringLiteral("%1/%2 rows").arg(done).arg(total) : QStringLiteral("%1 rows").arg(done);
    if (rate > 0) {
        line += QStringLiteral(", %1 rows/s").arg(qRound64(rate));
        if (total > done)
            line += QStringLiteral(", %1 left").arg(duration(qRound64(double(total - done) / rate)));
    }
    // A shop's pause may last minutes: the line says so rather than only a falling rate.
    if (const QString& status = m_labels[size_t(RunLabel::Status)];
        status.contains(QLatin1String(" refused; asking again in ")))
        line += QStringLiteral("; ") + status;
    if (m_style == Style::Bar) {
        // Back to the line's start and clear it: the bar is redrawn in place.
        write(QStringLiteral("\r") + line + QStringLiteral("\x1b[K"));
        m_lineOpen = true;
    } else {
        write(line + QLatin1Char('\n'));
    }
}

qint64 ConsoleProgress::rowsDone() const
{
    const qint64 total = number(RunLabel::Count);
    const qint64 handled = number(RunLabel::Progress) - (m_waiting ? m_waiting() : 0);
    // Rows still waiting are subtracted, then the result is clamped to 0..total, or only from
    // below while the total is unknown.
    return qBound(qint64(0), handled, total > 0 ? total : LLONG_MAX);
}

void ConsoleProgress::itemDone()
{
    if (m_style == Style::Quiet || m_item.isEmpty())
        return;
    // A log gets the item's last line once: not again when the last one drawn said the same.
    if (m_style == Style::Bar || m_drawnDone != rowsDone())
        draw();
    if (m_style == Style::Bar) {
        write(QStringLiteral("\n"));
        m_lineOpen = false;
    }
}

void ConsoleProgress::finish()
{
    itemDone();
    // Clearing the item makes a second finish, or a later processPendingEvents, do nothing.
    m_item.clear();
}

void ConsoleProgress::write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    // Each write is flushed, so a bar line without a newline appears at once.
    std::fflush(m_stream);
}
