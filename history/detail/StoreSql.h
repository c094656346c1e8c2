#pragma once

#include <QString>

class QSqlError;

namespace history::detail {

// The database's reason for a failed statement; never empty.
QString SqlErrorText(const QSqlError& error);

} // namespace history::detail
