// An X client that takes a selection and answers as a hung or slow program does:
//   selection_owner clipboard|primary never|late|incr-late|now
// never: never answers; late: answers each request 3 s after it comes; incr-late: says the
// text comes in pieces (INCR), then sends it 3 s later; now: answers at once. The text is
// "late text" ("now text" for now). Prints "owner" once it owns the selection and "answered"
// after each answer, then runs until it is ended.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Takes one X selection with a tiny window and serves requests for it from a single event loop. A
// request is delayed as the mode asks, answered by writing a property on the requestor's window,
// and then announced by Notify. The property has to be written first, since the requestor reads it
// when the notice comes. Atom and Notify share this connection, so main opens it before calling
// either. While the loop sleeps, further requests wait in the queue, so their delays add up.
xcb_connection_t *connection = nullptr;

xcb_atom_t Atom(const char *name)
{
    // The 0 lets the server create a name it does not know yet, so None stands for a failed
    // request.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void Notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // With an empty event mask the server sends this to the client that created the requestor
    // window, whatever events that client selected.
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
    xcb_flush(connection);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const bool primary = std::strcmp(argv[1], "primary") == 0;
    const char *how = argv[2];
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Any first argument other than "primary" means the clipboard.
    const xcb_atom_t selection = primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : Atom("CLIPBOARD");
    const xcb_atom_t targets = Atom("TARGETS"), utf8 = Atom("UTF8_STRING"), incr = Atom("INCR");
    xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    std::printf("owner\n");
    // Piped output is held in a buffer, so a parent waiting for the line would not see it without
    // the flush.
    std::fflush(stdout);
    const char *text = std::strcmp(how, "now") == 0 ? "now text" : "late text";
    // A null event means the connection is gone, which ends the program.
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST && std::strcmp(how, "never") != 0) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
            // The delay holds for a TARGETS request too, not just for the text.
            if (std::strcmp(how, "now") != 0)
                ::sleep(3);
            // Old clients may name no property; the convention is then to use the target's atom as
            // the property.
            const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
            if (request.target == targets) {
                const xcb_atom_t offered[] = {targets, utf8};
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                    2, offered);
                Notify(request, property);
            } else if (std::strcmp(how, "incr-late") == 0) {
                const uint32_t size = uint32_t(std::strlen(text));
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
                Notify(request, property);
                ::sleep(3);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8,
                    uint32_t(std::strlen(text)), text);
                // The pause below gives the requestor time to take the text before the empty value
                // replaces it.
                xcb_flush(connection);
                ::usleep(200000);
                // A piece of zero length ends an INCR transfer.
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8, 0,
                    nullptr);
                xcb_flush(connection);
            } else {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8,
                    uint32_t(std::strlen(text)), text);
                Notify(request, property);
            }
            // A requestor that asks for TARGETS and then for the text gets two answers, so this
            // prints twice.
            std::printf("answered\n");
            std::fflush(stdout);
        }
        std::free(event);
    }
    return 0;
}
