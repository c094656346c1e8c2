#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace workbook::detail {

// soffice of an installed LibreOffice, empty when there is none.
QString OfficeProgram();

// Converts 'source' to .xlsx with LibreOffice in headless mode, inside 'folder' (a private,
// empty folder the caller removes): the source is copied in first, so nothing is ever created
// beside the user's file, and LibreOffice runs with its own profile there, apart from a
// LibreOffice the user has open and from other conversions; its temporary files go into 'folder'
// too. A conversion still running after 'timeout' is killed. 'keepWaiting', when given, is called
// about every 30 ms while LibreOffice works (the caller's window answers its user there); when it
// returns false the conversion is killed at once. Returns the path of the .xlsx; throws
// WorkbookError on any failure, WorkbookAbandoned when 'keepWaiting' said no.
QString ConvertWithOffice(const QString& source, const QString& folder,
                          std::chrono::milliseconds timeout = std::chrono::minutes(2),
                          const std::function<bool()>& keepWaiting = {});

} // namespace workbook::detail
