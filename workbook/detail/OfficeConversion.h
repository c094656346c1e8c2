#pragma once

#include <QString>

#include <chrono>

namespace detail {

// soffice of an installed LibreOffice, empty when there is none.
QString officeProgram();

// Converts 'source' to .xlsx with LibreOffice in headless mode, inside 'folder' (a private,
// empty folder the caller removes): the source is copied in first, so nothing is ever created
// beside the user's file, and LibreOffice runs with its own profile there, apart from a
// LibreOffice the user has open and from other conversions. A conversion still running after
// 'timeout' is killed. Returns the path of the .xlsx; throws WorkbookError on any failure.
QString convertWithOffice(const QString& source, const QString& folder,
                          std::chrono::milliseconds timeout = std::chrono::minutes(2));

} // namespace detail
