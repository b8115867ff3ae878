/*
 * Looks for a session bus address in two places. A socket at "bus" under the runtime folder gives
 * the address from its path alone; otherwise the X display is asked, over a connection of its own
 * that closes on return. There the user name and machine id form a selection name, the selection
 * leads to its owner window, and a property of that window holds the address. A step that finds
 * nothing ends the search with an empty result.
 */
#include "vcl/SessionBus.h"

#include <QFile>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <xcb/xcb.h>

namespace vcl {
namespace {

bool IsSocket(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The machine's id, as the D-Bus library reads it.
QByteArray MachineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QFile::decodeName(path));
        if (file.open(QIODevice::ReadOnly)) {
            // Trimmed because a trailing newline would end up in the selection's name; a file that
            // is blank falls through to the next.
            const QByteArray id = file.read(64).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
// XCB allocates replies with malloc, so free must release them, not delete.
template <class Reply> Owned<Reply> Own(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

xcb_atom_t ExistingAtom(xcb_connection_t *connection, const QByteArray &name)
{
    const auto reply = Own(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr));
    // The 1 above asks for existing atoms only: an unknown name gives XCB_ATOM_NONE and adds
    // nothing to the server.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A bus advertised on the display: the owner of the selection named after the user and the
// machine holds the bus's address in a property.
QByteArray AdvertisedBus()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    const passwd *user = ::getpwuid(::getuid());
    const QByteArray machine = MachineId();
    if (!user || machine.isEmpty())
        return {};
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
        &xcb_disconnect);
    // xcb_connect returns an object even when it fails, so the error is asked for here and the
    // object is still disconnected.
    if (xcb_connection_has_error(connection.get()))
        return {};
    const xcb_atom_t selection = ExistingAtom(connection.get(),
        QByteArray("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + '_' + machine);
    const xcb_atom_t address = ExistingAtom(connection.get(), "_DBUS_SESSION_BUS_ADDRESS");
    if (selection == XCB_ATOM_NONE || address == XCB_ATOM_NONE)
        return {};
    const auto owner = Own(
        xcb_get_selection_owner_reply(connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return {};
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes.
    const auto property = Own(xcb_get_property_reply(connection.get(),
        xcb_get_property(connection.get(), 0, owner->owner, address, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (!property || property->format != 8)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(property.get())),
        xcb_get_property_value_length(property.get()));
    // Cut at the first NUL: "unix:path=/a" followed by a NUL is 13 bytes, and 12 are kept.
    return value.left(value.indexOf('\0') < 0 ? value.size() : value.indexOf('\0'));
}

} // namespace

QByteArray FindSessionBus(const QByteArray &runtimeDir)
{
    if (!runtimeDir.isEmpty() && IsSocket(runtimeDir + "/bus"))
        return "unix:path=" + runtimeDir + "/bus";
    return AdvertisedBus();
}

} // namespace vcl
