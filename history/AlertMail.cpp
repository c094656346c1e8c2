/*
 * Builds and sends the alert mail of an unattended run. MailAddressProblem screens the recipient,
 * AlertMailMessage assembles the headers and body into UTF-8 bytes, and SendMail pipes those bytes
 * to a sendmail process and reduces its outcome to an empty string or a reason.
 */
#include "history/AlertMail.h"

#include <QDateTime>
#include <QProcess>
#include <QTimeZone>

QString MailAddressProblem(const QString& address)
{
    if (address.isEmpty())
        return QStringLiteral("no mail address");
    if (address.startsWith(QLatin1Char('-')))
        return QStringLiteral("a mail address cannot start with \"-\"");
    for (const QChar c : address) {
        // Codes below 0x21 cover space, tab, CR and LF, so an accepted address cannot split the To
        // line into extra headers; DEL, list separators, angle brackets and quotes are refused for
        // the same one-address rule.
        if (c.unicode() < 0x21 || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QLatin1Char('"') || c.unicode() == 0x7f)
            return QStringLiteral("\"%1\" is not one plain mail address (name@host)").arg(address);
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Exactly one '@' with text on both sides: "@host" (at 0), "a@b@c" (first 1, last 3) and
    // "name@" (at equals size minus 1) all fail.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1)
        return QStringLiteral("\"%1\" is not one plain mail address (name@host)").arg(address);
    return QString();
}

QByteArray AlertMailMessage(const QString& to, const QList<FiredAlert>& alerts, const QString& what,
                            qint64 nowMs)
{
    const QString count = alerts.size() == 1 ? QStringLiteral("1 price alert")
                                             : QStringLiteral("%1 price alerts").arg(alerts.size());
    // A subject in plain ASCII needs no encoding; the run's name may hold any letter, so it stays
    // in the body only when it does not.
    QString subject = QStringLiteral("Corvinel: ") + count;
    // Also false for any control character, so a line break in the run's name can never reach the
    // Subject header; an empty name adds nothing there.
    bool ascii = true;
    for (const QChar c : what)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii && !what.isEmpty())
        subject += QStringLiteral(" (") + what + QLatin1Char(')');
    const QString date = QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc()).toString(Qt::RFC2822Date);
    QString text = QStringLiteral("To: ") + to + QLatin1Char('\n') + QStringLiteral("Subject: ") + subject +
                   QLatin1Char('\n') + QStringLiteral("Date: ") + date + QLatin1Char('\n') +
                   QStringLiteral("MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                                  "Content-Transfer-Encoding: 8bit\n\n");
    text += count + QStringLiteral(" fired by ") + (what.isEmpty() ? QStringLiteral("a run") : what) +
            QStringLiteral(":\n\n");
    for (const FiredAlert& alert : alerts) {
        QString line = alert.text();
        // Each alert must stay on one body line, so any CR or LF inside its text becomes a space.
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += line + QLatin1Char('\n');
    }
    return text.toUtf8();
}

QString SendMail(const QByteArray& message, const QString& sendmail, int timeoutMs)
{
    QProcess process;
    // Merged channels make sendmail's error output part of what readAll returns below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(sendmail, {QStringLiteral("-t"), QStringLiteral("-oi")});
    if (!process.waitForStarted(timeoutMs))
        return QStringLiteral("%1 cannot be started: %2").arg(sendmail, process.errorString());
    process.write(message);
    process.closeWriteChannel();
    // This wait starts after the start wait, so a slow start and a slow finish together can take
    // nearly twice timeoutMs.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        // Whole seconds by integer division: 60000 ms reads "60 s", 1500 ms reads "1 s".
        return QStringLiteral("%1 did not finish within %2 s").arg(sendmail).arg(timeoutMs / 1000);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // At most 300 characters of the process's output are appended, after a colon.
        const QString said = QString::fromUtf8(process.readAll()).trimmed();
        return QStringLiteral("%1 failed (exit status %2)%3")
            .arg(sendmail)
            .arg(process.exitCode())
            .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said.left(300));
    }
    return QString();
}
