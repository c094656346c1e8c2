#pragma once

#include "tests/fixtures/QtPrinters.h"

#include "platform/RunWindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <array>
#include <functional>
#include <utility>

namespace tablestest {

// Lets the windows work until 'done' holds or 'ms' passed; true when it holds.
template <typename Done> bool WaitFor(Done done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// The progress window as plain data: the labels with their history, the stop request, and a hook
// that runs at every event pass (where a real window would answer Escape).
class RecordingRunWindow : public RunWindow
{
public:
    void setLabel(RunLabel label, const QString& text) override
    {
        labels[size_t(label)] = text;
        history.append({label, text});
    }
    bool stopRequested() const override { return stop; }
    void processPendingEvents() override
    {
        ++eventPasses;
        if (onEvents)
            onEvents();
    }

    QString label(RunLabel label) const { return labels[size_t(label)]; }
    // Texts given to one label, in order.
    QStringList texts(RunLabel label) const
    {
        QStringList out;
        for (const auto& [l, text] : history) {
            if (l == label)
                out << text;
        }
        return out;
    }

    std::array<QString, 5> labels;
    QList<std::pair<RunLabel, QString>> history;
    bool stop = false;
    int eventPasses = 0;
    std::function<void()> onEvents;
};

} // namespace tablestest
