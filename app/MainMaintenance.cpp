// The hidden maintenance key of the export file list: the catalogue builder and upload.
#include "Main.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueUpload.h"
#include "catalogue/MaintenanceList.h"
#include "catalogue/TecDocConnection.h"
#include "platform/EventPump.h"
#include "settings/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>

namespace {

constexpr char16_t kMaintenanceKey = 30; // Ctrl+^

// The export file list as the maintenance functions use it.
class FileListProgress final : public MaintenanceList
{
public:
    explicit FileListProgress(QListWidget* list) : m_list(list) {}

    int count() const override { return m_list->count(); }
    QString itemText(int index) const override { return m_list->item(index)->text(); }
    bool isTicked(int index) const override { return m_list->item(index)->checkState() == Qt::Checked; }
    void stopSorting() override { m_list->setSortingEnabled(false); }
    void addLine(const QString& text) override
    {
        auto* item = new QListWidgetItem(text, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    void setItemText(int index, const QString& text) override { m_list->item(index)->setText(text); }
    void selectItem(int index) override
    {
        m_list->setCurrentRow(index);
        m_list->scrollToItem(m_list->item(index));
    }
    void untick(int index) override { m_list->item(index)->setCheckState(Qt::Unchecked); }
    void processEvents() override { ProcessPendingMessages(); }

private:
    QListWidget* m_list;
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

void TForm1::connectMaintenance()
{
    m_tecdoc = std::make_unique<TecDocConnection>();
    CON_TECDOC = m_tecdoc.get();
    CheckListBox3->installEventFilter(
        new KeyPressTap(CheckListBox3, [this](QChar key) { CheckListBox3KeyPress(key); }));
}

void TForm1::CheckListBox3KeyPress(QChar key)
{
    if (key.unicode() != kMaintenanceKey)
        return;
    // The folder as typed, not trimmed.
    const QString typed = Edit1->text();
    if (typed.isEmpty() || !QFileInfo(typed).isDir())
        return;
    const QString settingsPath = MaintenanceSettingsPath(m_options.folder);
    if (!QFileInfo(settingsPath).isFile())
        return;
    // The run lets the window handle events; the key pressed again meanwhile starts nothing.
    if (m_maintenanceRunning)
        return;
    const QString folder = typed.endsWith(QLatin1Char('/')) || typed.endsWith(QDir::separator())
                               ? typed
                               : typed + QDir::separator();

    m_maintenanceRunning = true;
    {
        const auto done = qScopeGuard([this] { m_maintenanceRunning = false; });
        FileListProgress list(CheckListBox3);
        if (CheckListBox3->count() > 0)
            UploadCatalogueScripts(*CON_MYSQL, settingsPath, folder, list);
        else
            BuildCatalogueScripts(*CON_TECDOC, settingsPath, folder, list);
    }
    if (m_closeAfterMaintenance) {
        m_closeAfterMaintenance = false;
        close();
    }
}
