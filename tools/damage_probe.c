/* Writes the time (CLOCK_MONOTONIC, nanoseconds) of every change of the X screen's pixels, one
   line each, as the X server reports them (the Damage extension on the root window, as screen
   sharing tools watch a screen). Used by tools/first_screen.py; built by it. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

int main(void)
{
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present)
        return 2;
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c);
    printf("ready\n");
    fflush(stdout);
    for (xcb_generic_event_t *event; (event = xcb_wait_for_event(c)); free(event)) {
        if ((event->response_type & 0x7f) != ext->first_event + XCB_DAMAGE_NOTIFY)
            continue;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fflush(stdout);
    }
    return 0;
}
