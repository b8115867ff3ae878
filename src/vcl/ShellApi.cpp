#include "vcl/ShellApi.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vcl {

namespace {

// The desktop's opener from the folders of PATH that name themselves. A relative entry (or an
// empty one) names a folder of the working folder, which is the catalogue's: a stranger's
// archive could hold an "xdg-open" there.
QString OpenerOnPath()
{
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &folder : path.split(QDir::listSeparator())) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo opener(QDir(folder).filePath(QStringLiteral("xdg-open")));
        if (opener.isFile() && opener.isExecutable())
            return opener.absoluteFilePath();
    }
    return {};
}

} // namespace

bool ShellOpen(const QString &address)
{
    // The desktop's opener is what the toolkit would start too. Started here, it is all the
    // toolkit does: Qt first looks for a sandbox's marker in the runtime folder, which it
    // makes if it is missing.
    const QString opener = OpenerOnPath();
    if (!opener.isEmpty())
        return QProcess::startDetached(opener, {QString::fromLatin1(QUrl(address).toEncoded())});
    // The toolkit looks for the same opener on the whole PATH, its relative entries too: where
    // only those hold one, nothing is started.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    // No opener anywhere (a system without one, such as macOS): the toolkit's own way.
    return QDesktopServices::openUrl(QUrl(address));
}

} // namespace vcl
