#pragma once
// Runs the test binary again for one case in a child process: with little memory, or as the
// unprivileged user "nobody" (CI runs as root, which reads files whatever their permissions).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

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
