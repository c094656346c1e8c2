#pragma once

#include "tests/fixtures/QtPrinters.h"

#include "history/Observation.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace historytest {

// Milliseconds of a UTC time text "2026-03-01T09:15:42.123".
inline qint64 At(const char* utc)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch();
}

inline Observation Obs(qint64 ms, int row, const QString& brand, const QString& part,
                       std::optional<double> price, FetchOutcome outcome = FetchOutcome::Priced,
                       ObservationSource source = ObservationSource::Compare)
{
    Observation o;
    o.observedMs = ms;
    o.source = source;
    o.shopRow = row;
    o.shop = QStringLiteral("SHOP %1").arg(row);
    o.brand = brand;
    o.part = part;
    o.price = price;
    o.factor = 1;
    o.outcome = outcome;
    return o;
}

// Runs a Python script (the system's python3, so with its Debian packages) with arguments and
// returns its standard output parsed as JSON; a failure is a test failure.
inline QJsonDocument RunPython(const char* script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(CORVINEL_PYTHON3),
            QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// Rows of a query on a SQLite file, read by Python's sqlite3 module: a list of lists.
inline QJsonArray SqliteRows(const QString& file, const QString& sql)
{
    const char* script = R"(
import json, sqlite3, sys
con = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
print(json.dumps([list(r) for r in con.execute(sys.argv[2])]))
)";
    return RunPython(script, {file, sql}).array();
}

} // namespace historytest
