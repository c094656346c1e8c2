#pragma once

#include "platform/Error.h"

#include <QSqlError>

// An error of the catalogue server or of the client layer, with the server's own text.
class DatabaseError : public AppError
{
public:
    explicit DatabaseError(const QString& message, const QString& nativeCode = QString())
        : AppError(message), m_nativeCode(nativeCode)
    {
    }
    // Qt's error with the server's or driver's own text when there is one, else Qt's.
    explicit DatabaseError(const QSqlError& error)
        : DatabaseError(error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                        error.nativeErrorCode())
    {
    }
    QString typeName() const override { return QStringLiteral("EDatabaseError"); }
    // The server's or client library's error number as text ("2013"); empty when there is none.
    const QString& nativeCode() const { return m_nativeCode; }

private:
    QString m_nativeCode;
};

// A value from a data source that does not have the form its use needs, such as a number field
// that holds no integer.
class ConvertError : public AppError
{
public:
    using AppError::AppError;
    QString typeName() const override { return QStringLiteral("EConvertError"); }
};
