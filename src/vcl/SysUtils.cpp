#include "vcl/SysUtils.h"

namespace vcl {

EFOpenError::EFOpenError(const QString &fileName)
    : Exception(QStringLiteral("Cannot open file %1").arg(fileName))
{
}

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace vcl
