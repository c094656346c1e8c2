#pragma once

#include "app/ComparePanel.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueConnection.h"
#include "platform/ProgressWindow.h"
#include "tests/app/FindControl.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/ShellRecorder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

using ScriptedDialogs = fixtures::ScriptedDialogs;
using ShellRecorder = fixtures::ShellRecorder;

// A port on 127.0.0.1 where nothing listens.
inline quint16 ClosedPort()
{
    // A port the system just handed out and that is free again.
    fixtures::TestHttpServer probe;
    const quint16 port = probe.port();
    probe.stop();
    return port;
}

inline MainOptions OptionsFor(const fixtures::TempDir& dir)
{
    MainOptions options = MainOptions::defaults();
    options.folder = dir.folder();
    options.releaseCheck = false;
    // An update never touches the test program or waits for this process to end.
    options.update.folder = dir.folder();
    options.update.programPath = dir.path(QStringLiteral("Corvinel"));
    options.update.waitForPid = 0;
    return options;
}

// A main window whose catalogue server cannot be reached.
inline std::unique_ptr<MainWindow> OfflineWindow(const MainOptions& options)
{
    auto form = std::make_unique<MainWindow>(options);
    form->catalogueConnection->setHost(QStringLiteral("127.0.0.1"));
    form->catalogueConnection->setPort(ClosedPort());
    form->catalogueConnection->setConnectTimeout(2);
    return form;
}

// The main window's start-up with its progress window, as the program shows them; false when the
// window did not appear.
inline bool ShowWithProgressWindow(MainWindow& mainWindow, std::unique_ptr<ProgressWindow>& progressWindow)
{
    progressWindow = std::make_unique<ProgressWindow>(&mainWindow);
    mainWindow.setProgressWindow(progressWindow.get());
    mainWindow.startUpOnFirstShow();
    mainWindow.show();
    return QTest::qWaitForWindowExposed(&mainWindow);
}

// The progress window offers "Close panel": its run has ended.
inline bool RunEnded(const ProgressWindow& progressWindow)
{
    return progressWindow.bottomButton->isVisible() &&
           progressWindow.bottomButton->text() == ProgressWindow::kCloseCaption;
}

// Ticks the one item of the list that has this text.
inline void Tick(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << qPrintable(text);
    items.first()->setCheckState(Qt::Checked);
}

// Items of a list control and their ticks.
inline QStringList Texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline QList<bool> Ticks(const QListWidget* list)
{
    QList<bool> out;
    for (int i = 0; i < list->count(); ++i)
        out << (list->item(i)->checkState() == Qt::Checked);
    return out;
}

// Items of a combo box.
inline QStringList ComboItems(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Settings file text: UTF-8 with BOM and CR LF.
inline QByteArray Ini(const QByteArray& body)
{
    QByteArray text = body;
    text.replace("\n", "\r\n");
    return "\xEF\xBB\xBF" + text;
}

} // namespace apptest
