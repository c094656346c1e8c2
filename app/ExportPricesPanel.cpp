// The "EXPORT PRICES" panel: the export file list and its buttons. Its controls are built in
// MainControls.cpp.
#include "ExportPricesPanel.h"

#include "export/ExportFileList.h"
#include "platform/ControlNames.h"

#include <QCheckBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
QListWidgetItem* fileItem(const QString& text, bool checked)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}
} // namespace

ExportPricesPanel::ExportPricesPanel(QWidget* parent) : FoldPanel(parent)
{
    // buildControls must run first: NameControls and connectHandlers use the control pointers it
    // sets, which are null until then.
    buildControls();
    NameControls({{m_foldButton, "SpeedButton2"},
                  {m_title, "Label2"},
                  {m_refreshFilesButton, "SpeedButton14"},
                  {m_tickAllFilesButton, "SpeedButton18"},
                  {m_openFileButton, "SpeedButton15"},
                  {m_hint1, "Label23"},
                  {m_hint2, "Label22"},
                  {m_hint3, "Label21"},
                  {m_fileList, "CheckListBox3"},
                  {m_zeroPricesOnlyBox, "CheckBox1"},
                  {m_exportButton, "SpeedButton16"},
                  {m_matrixButton, "SpeedButton26"},
                  {m_matrixCopyBox, "CheckBox3"}});
    connectHandlers();
}

void ExportPricesPanel::connectHandlers()
{
    // The model is created before any connection, because the lambdas below and the button
    // handlers all reach it through m_files.
    m_files = new ExportFileList(this);
    connect(m_files, &ExportFileList::reset, this, &ExportPricesPanel::showFiles);
    connect(m_files, &ExportFileList::inserted, this, [this](int position) {
        // Blocking m_fileList's signals keeps this model-to-view update from firing itemChanged,
        // which would write the same check back into the model.
        const QSignalBlocker blocker(m_fileList);
        m_fileList->insertItem(position, fileItem(m_files->text(position), m_files->isChecked(position)));
    });
    connect(m_files, &ExportFileList::checkChanged, this, [this](int position) {
        const QSignalBlocker blocker(m_fileList);
        if (QListWidgetItem* item = m_fileList->item(position))
            item->setCheckState(m_files->isChecked(position) ? Qt::Checked : Qt::Unchecked);
    });
    connect(m_files, &ExportFileList::textChanged, this, [this](int position) {
        const QSignalBlocker blocker(m_fileList);
        if (QListWidgetItem* item = m_fileList->item(position))
            item->setText(m_files->text(position));
    });
    // This is the only view-to-model path: a tick the user makes goes to m_files by row. The
    // handlers above keep each list row equal to its position in the model.
    connect(m_fileList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        m_files->setChecked(m_fileList->row(item), item->checkState() == Qt::Checked);
    });

    connect(m_refreshFilesButton, &QToolButton::clicked, this, &ExportPricesPanel::refreshFileListClicked);
    connect(m_tickAllFilesButton, &QToolButton::clicked, this, &ExportPricesPanel::tickAllFilesClicked);
    connect(m_openFileButton, &QToolButton::clicked, this, &ExportPricesPanel::openSelectedFileClicked);
}

void ExportPricesPanel::showFiles()
{
    // On reset the list is rebuilt in full, with signals blocked, so the clearing and re-adding
    // reach no itemChanged handler.
    const QSignalBlocker blocker(m_fileList);
    m_fileList->clear();
    for (int i = 0; i < m_files->count(); ++i)
        m_fileList->addItem(fileItem(m_files->text(i), m_files->isChecked(i)));
}

bool ExportPricesPanel::editsOnlyZeroPrices() const
{
    return m_zeroPricesOnlyBox->isChecked();
}

bool ExportPricesPanel::makesMatrixCopy() const
{
    return m_matrixCopyBox->isChecked();
}

void ExportPricesPanel::setEditsOnlyZeroPrices(bool only)
{
    m_zeroPricesOnlyBox->setChecked(only);
}

// The selected row; a row can be current without being selected.
int ExportPricesPanel::selectedRow() const
{
    // Example: with row 2 current but nothing selected, this gives -1, and toggleAll or
    // openSelected receive -1 as it is.
    const QList<QListWidgetItem*> selected = m_fileList->selectedItems();
    return selected.isEmpty() ? -1 : m_fileList->row(selected.first());
}

void ExportPricesPanel::refreshFileListClicked()
{
    // Without a folder callback, the refresh is given an empty folder.
    m_files->refresh(folder ? folder() : QString());
}

void ExportPricesPanel::tickAllFilesClicked()
{
    m_files->toggleAll(selectedRow());
}

void ExportPricesPanel::openSelectedFileClicked()
{
    m_files->openSelected(folder ? folder() : QString(), selectedRow());
}
