#pragma once

#include <QLatin1String>
#include <QString>

#include <exception>

// The export file list as the catalogue builder and upload see it: the builder appends its
// progress lines to it, the upload loads its ticked items and shows each one's progress in the
// item's text. The main window implements it over its list; tests record the calls. Window thread
// only; no call throws.
class MaintenanceList
{
public:
    virtual ~MaintenanceList() = default;

    virtual int count() const = 0;
    virtual QString itemText(int index) const = 0;
    // The file the item stands for: its text until the upload writes its progress into that text.
    virtual QString itemFileName(int index) const { return itemText(index); }
    virtual bool isTicked(int index) const = 0;

    // Stops the list from sorting, so that lines stay in the order they are added; the next
    // refresh of the file list sorts again.
    virtual void stopSorting() = 0;
    // A new unticked item at the end.
    virtual void addLine(const QString& text) = 0;
    virtual void setItemText(int index, const QString& text) = 0;
    // Makes the item the selected one and scrolls it into view.
    virtual void selectItem(int index) = 0;
    virtual void untick(int index) = 0;

    // Lets the window repaint and handle what is pending.
    virtual void processEvents() = 0;
};

// The one failure message of a maintenance run: prefix + the error's type name + " : " + its text
// + "]". The type name is the program's own for its errors (a database, file or conversion
// error), the C++ type for any other.
QString MaintenanceFailureText(QLatin1String prefix, const std::exception& error);
