#include "vcl/ShellApi.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vcl {

bool ShellOpen(const QString &address)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener is what the toolkit would start too. Started here, it is all the
    // toolkit does: Qt first looks for a sandbox's marker in the runtime folder, which it
    // makes if it is missing.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return QProcess::startDetached(opener, {QString::fromLatin1(QUrl(address).toEncoded())});
#endif
    return QDesktopServices::openUrl(QUrl(address));
}

} // namespace vcl
