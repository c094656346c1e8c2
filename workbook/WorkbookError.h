#pragma once

#include "platform/Error.h"

#include <QtGlobal>

// A workbook could not be opened, read or saved; the text says which file and why.
class WorkbookError : public AppError
{
public:
    using AppError::AppError;
};

// Opening a workbook was given up at the caller's request while a slow step ran.
class WorkbookAbandoned : public WorkbookError
{
public:
    using WorkbookError::WorkbookError;
};

// The bounds of a worksheet and of one package part, shared by the workbook and its readers.
namespace WorkbookLimits {
inline constexpr qint64 kMaxPartBytes = qint64(1) << 30;
inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxColumn = 16384;
} // namespace WorkbookLimits
