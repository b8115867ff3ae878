#pragma once
// Runs the test binary again for one case in a child process: with little memory, or as the
// unprivileged user "nobody" (CI runs as root, which reads files whatever their permissions).
#include <QByteArray>

// The child sees the environment variable variable=which. Returns what it printed, or a
// description of how it failed.
QByteArray RunAgain(const char *variable, const char *which, bool unprivileged);
