#pragma once

#include "workbook/detail/CellStore.h"

#include <QByteArray>
#include <QChar>
#include <QString>

namespace workbook::detail {

// The separator of a table: ";", "," or TAB, whichever occurs most often outside quotes in the
// header line (";" when none does).
QChar DetectSeparator(const QString& text);

// Reads a text table into the store, one row per line (CR LF, LF or CR): quoted fields with
// doubled quotes and line breaks inside, and a field written as ="..." read as the text between
// the quotes, also when the whole formula stands quoted ("=""A;1""" reads as A;1). Tables whose
// values were written without escaping (older parts tables) read as meant too: a quoted field that
// is not escaped as above is read so that a quote not followed by the separator or the line end is
// a quote, and a doubled quote right before them ends a value that ends in a quote. Unquoted
// fields are stored as CellKind::Plain, the others as Text. The bytes are UTF-8 (a byte-order mark
// is skipped), or Windows-1252 when they are not valid UTF-8. Throws WorkbookError past the
// sheet's bounds or for a field longer than 32,767 characters.
void ReadCsv(const QByteArray& bytes, CellStore& cells);

// A field that becomes a number when the table is saved as a workbook: an optional "-", digits
// without a leading zero, and at most one "." or "," followed by digits; 15 digits at most.
bool CsvNumber(const QString& field, double& value);

} // namespace workbook::detail
