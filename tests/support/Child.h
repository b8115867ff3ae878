#pragma once
// Processes a test starts: the program, a helper, or the test binary again for one case (with
// little memory, or as the unprivileged user "nobody": CI runs as root, which reads files
// whatever their permissions).
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// A process in a process group of its own: whatever it starts in turn (the program under a
// display server's wrapper, a shell's commands) ends with it when the test is done with it,
// whatever the outcome.
class TestProcess : public QProcess {
public:
    TestProcess();
    ~TestProcess() override;
    // Waits for the end as long as the group works: uses a processor or moves bytes. A group
    // that did neither for idleMs waits for something that never comes; it is ended, and the
    // wait returns false. How long a loaded machine takes does not decide it.
    bool WaitWhileWorking(int idleMs = 30000);
    // Ends every process of the group.
    void EndAll();

private:
    qint64 group_ = 0;
};

struct ChildOptions {
    bool unprivileged = false;
    QStringList wrapper;                // a command that runs the child, such as a display server's
    QMap<QString, QString> environment; // set or, when empty, removed
};

// The child sees the environment variable variable=which. Returns what it printed, or a
// description of how it failed.
QByteArray RunAgain(const char *variable, const char *which, const ChildOptions &options);
inline QByteArray RunAgain(const char *variable, const char *which, bool unprivileged)
{
    ChildOptions options;
    options.unprivileged = unprivileged;
    return RunAgain(variable, which, options);
}
