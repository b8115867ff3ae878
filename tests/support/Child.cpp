/*
 * Starts processes in groups of their own, judges from /proc whether a group still works, and
 * kills it as a whole. RunAgain builds on this: it copies the running test binary, prepares its
 * environment and command, starts it through TestProcess and returns its output or a description
 * of the failure. The group's number is stored when the process starts, and both the measuring and
 * the killing depend on it.
 */
#include "Child.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

TestProcess::TestProcess()
{
    // Runs in the child before the program is executed. The child then leads a new group whose
    // number is its own process id, which is why processId() serves as group_ below.
    setChildProcessModifier([] { ::setpgid(0, 0); });
    // Kept past the leader's end: what it started may outlive it.
    connect(this, &QProcess::started, this, [this] { group_ = processId(); });
}

TestProcess::~TestProcess()
{
    EndAll();
}

void TestProcess::EndAll()
{
    // killpg with 0 would signal the test's own group, so nothing is sent before a start.
    if (group_ > 0)
        ::killpg(pid_t(group_), SIGKILL);
    if (state() != QProcess::NotRunning)
        waitForFinished(5000);
}

namespace {

// What the processes of a group have done so far: processor ticks and bytes read and written.
qint64 WorkDone(qint64 group)
{
    qint64 done = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry.front().isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The fields after the command's name, which is in parentheses and may hold anything.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Counted from the state letter as 0, the group is field 2 and the times are 11 and 12: "7
        // (a) b) S 1 7 ..." gives S, 1, 7.
        if (fields.size() < 13 || fields[2].toLongLong() != group)
            continue;
        // Ticks and bytes can share one sum because it is only compared with the previous one; a
        // fall, as when a process ends, counts as work too.
        done += fields[11].toLongLong() + fields[12].toLongLong(); // user and system time
        QFile io(QStringLiteral("/proc/%1/io").arg(entry));
        if (io.open(QIODevice::ReadOnly))
            for (const QByteArray &row : io.readAll().split('\n'))
                if (row.startsWith("rchar: ") || row.startsWith("wchar: "))
                    done += row.mid(7).toLongLong();
    }
    return done;
}

} // namespace

bool TestProcess::WaitWhileWorking(int idleMs)
{
    if (!waitForStarted())
        return false;
    const qint64 group = group_;
    // No sum is -1, so the first reading counts as work.
    qint64 done = -1;
    QElapsedTimer idle;
    idle.start();
    while (!waitForFinished(1000)) {
        const qint64 now = WorkDone(group);
        if (now != done) {
            done = now;
            idle.restart();
        } else if (idle.hasExpired(idleMs)) {
            EndAll();
            return false;
        }
    }
    return true;
}

QByteArray RunAgain(const char *variable, const char *which, const ChildOptions &options)
{
    // A copy the unprivileged user can reach, wherever the build lies.
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString copy = dir.filePath(QStringLiteral("child"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return "cannot copy the test binary";
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOther | QFile::ReadOther);

    // Declared after dir, so the group is killed before the folder holding its binary is removed.
    TestProcess child;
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
    // start takes the list by reference, so it reads the list after takeFirst has removed the
    // program.
    child.start(command.takeFirst(), command);
    if (!child.WaitWhileWorking())
        return "the child hung: it did no work for 30 s";
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return "the child failed: " + child.readAllStandardError();
    return child.readAllStandardOutput();
}
