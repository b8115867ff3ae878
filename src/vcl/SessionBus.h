#pragma once
#include <QByteArray>

namespace vcl {

// The address of the user's session bus when one runs but the environment does not name it:
// the socket "bus" in the runtime folder, or else the bus an X display advertises (the one
// dbus-launch --autolaunch starts for a session that has no user bus). Empty when there is
// none. Only looks: it never starts a bus and writes nothing.
QByteArray FindSessionBus(const QByteArray &runtimeDir);

} // namespace vcl
