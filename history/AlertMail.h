#pragma once

#include "history/AlertRule.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The mail of an unattended run that fired alerts: one message with all of them, handed to the
// system's sendmail ("sendmail -t -oi": the recipients from the To header, a lone "." no end).

inline const QString kSendmailPath = QStringLiteral("/usr/sbin/sendmail");

// Empty for an address a mail can go to, else why not. Only one plain address ("name@host"):
// no blanks, line breaks, commas or a leading "-", so it can neither add headers nor options.
QString MailAddressProblem(const QString& address);

// The whole message: To, Subject ("Corvinel: N price alerts (what)"), Date (RFC 2822, UTC),
// MIME-Version, Content-Type text/plain UTF-8, then one line per alert (FiredAlert::text), lines
// ending in LF as sendmail reads them. 'what' names the run, e.g. "compare 0986424815".
QByteArray AlertMailMessage(const QString& to, const QList<FiredAlert>& alerts, const QString& what,
                            qint64 nowMs);

// Runs 'sendmail' -t -oi with the message on its standard input and waits up to timeoutMs.
// Empty when sendmail took it (exit status 0), else the reason. Never throws.
QString SendMail(const QByteArray& message, const QString& sendmail = kSendmailPath, int timeoutMs = 60000);
