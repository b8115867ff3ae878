#include "Child.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

QByteArray RunAgain(const char *variable, const char *which, const ChildOptions &options)
{
    // A copy the unprivileged user can reach, wherever the build lies.
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString copy = dir.filePath(QStringLiteral("child"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return "cannot copy the test binary";
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOther | QFile::ReadOther);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QString::fromLatin1(which));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    for (auto it = options.environment.begin(); it != options.environment.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QStringLiteral("/tmp"));
    QStringList command = options.wrapper;
    if (options.unprivileged && ::geteuid() == 0)
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                << QStringLiteral("--clear-groups");
    command << copy;
    child.start(command.takeFirst(), command);
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return "the child hung";
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return "the child failed: " + child.readAllStandardError();
    return child.readAllStandardOutput();
}
