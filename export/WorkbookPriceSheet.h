#pragma once

#include "export/PriceSheet.h"

// Opens a price workbook through the workbook access layer (its first worksheet). Throws
// WorkbookError when the file cannot be opened, WorkbookAbandoned when 'keepWaiting' ended a
// conversion.
std::unique_ptr<PriceSheet> OpenPriceWorkbook(const QString& path,
                                              const std::function<bool()>& keepWaiting = {});
