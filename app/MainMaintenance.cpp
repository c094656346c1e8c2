// The hidden maintenance key of the export file list: the catalogue builder and upload.
#include "MainWindow.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueUpload.h"
#include "catalogue/MaintenanceList.h"
#include "catalogue/TecDocConnection.h"
#include "export/ExportFileList.h"
#include "platform/EventPump.h"
#include "platform/FolderPath.h"
#include "settings/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace {

constexpr char16_t kMaintenanceKey = 30; // Ctrl+^

// The export file list as the maintenance functions use it: its items in the list model, which
// the control mirrors, and the control's selection.
class FileListProgress final : public MaintenanceList
{
public:
    FileListProgress(ExportFileList& files, QListWidget* control) : m_files(files), m_control(control) {}

    int count() const override { return m_files.count(); }
    QString itemText(int index) const override { return m_files.text(index); }
    QString itemFileName(int index) const override { return m_files.fileName(index); }
    bool isTicked(int index) const override { return m_files.isChecked(index); }
    void stopSorting() override { m_files.setSorted(false); }
    void addLine(const QString& text) override { m_files.add(text); }
    void setItemText(int index, const QString& text) override { m_files.setText(index, text); }
    void selectItem(int index) override
    {
        m_control->setCurrentRow(index);
        m_control->scrollToItem(m_control->item(index));
    }
    void untick(int index) override { m_files.setChecked(index, false); }
    void processEvents() override { ProcessPendingMessages(); }

private:
    ExportFileList& m_files;
    QListWidget* m_control;
};

// Hands every key typed into the list to the handler and lets the list have it as well.
class KeyPressTap final : public QObject
{
public:
    KeyPressTap(QObject* parent, std::function<void(QChar)> handler)
        : QObject(parent), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (!key->text().isEmpty())
                m_handler(key->text().front());
            // Where the platform leaves Ctrl+^ without its control character.
            else if (key->key() == Qt::Key_AsciiCircum && key->modifiers().testFlag(Qt::ControlModifier))
                m_handler(QChar(kMaintenanceKey));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QChar)> m_handler;
};

} // namespace

void MainWindow::connectMaintenance()
{
    tecDocConnection = std::make_unique<TecDocConnection>();
    fileList->installEventFilter(new KeyPressTap(fileList, [this](QChar key) { fileListKeyPressed(key); }));
}

void MainWindow::fileListKeyPressed(QChar key)
{
    if (key.unicode() != kMaintenanceKey)
        return;
    // The folder as typed, not trimmed.
    const QString typed = workingFolderField->text();
    if (typed.isEmpty() || !QFileInfo(typed).isDir())
        return;
    // An installed program ships its maintenance settings beside the executable, not in the
    // user's folder.
    const QString settingsPath =
        ShippedFilePath(QLatin1String(kMaintenanceSettingsName), m_options.folder, ExecutableFolder());
    if (!QFileInfo(settingsPath).isFile())
        return;
    // The run lets the window handle events; the key pressed again meanwhile starts nothing, and
    // a close waits for the run's end, as the run holds the connections and the file list.
    if (m_busy.work() == BusyState::Work::Maintaining)
        return;
    const QString folder = WithTrailingSeparator(typed);

    const BusyState::Scope maintaining(m_busy, BusyState::Work::Maintaining);
    FileListProgress list(*exportFiles, fileList);
    if (!exportFiles->isEmpty())
        UploadCatalogueScripts(*catalogueConnection, settingsPath, folder, list);
    else
        BuildCatalogueScripts(*tecDocConnection, settingsPath, folder, list);
}
