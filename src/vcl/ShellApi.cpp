#include "vcl/ShellApi.h"

#include <QDesktopServices>
#include <QUrl>

namespace vcl {

bool ShellOpen(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

} // namespace vcl
