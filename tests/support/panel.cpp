// A desktop panel along the top of the X screen: a dock window 40 px high that keeps that
// strip of the screen for itself (a strut), as a desktop's panel does.
//   panel <file to make once the window manager leaves the rest of the screen free>
// Runs until it is ended.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t Height = 40;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the window manager's free area (_NET_WORKAREA) starts below the panel.
bool AreaLeftFree(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t workarea)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, root, workarea, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    bool free = false;
    if (reply && xcb_get_property_value_length(reply) >= 16)
        free = static_cast<const uint32_t *>(xcb_get_property_value(reply))[1] >= Height;
    std::free(reply);
    return free;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &rootEvents);
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t background = screen->black_pixel;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels, Height, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    const xcb_atom_t dock = Atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_WINDOW_TYPE"),
        XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom, then the top strut's first and last column.
    const uint32_t strut[12] = {0, 0, Height, 0, 0, 0, 0, 0, 0, uint32_t(screen->width_in_pixels - 1), 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_STRUT_PARTIAL"),
        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL,
        32, 4, strut);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    const xcb_atom_t workarea = Atom(connection, "_NET_WORKAREA");
    bool told = false;
    for (;;) {
        if (!told && AreaLeftFree(connection, screen->root, workarea)) {
            if (FILE *mark = std::fopen(argv[1], "w"))
                std::fclose(mark);
            told = true;
        }
        xcb_generic_event_t *event = xcb_wait_for_event(connection);
        if (!event)
            return 0;
        std::free(event);
    }
}
