/* Starts a program under the X server of $DISPLAY and reports, in milliseconds from just
 * before it was started, when its first top-level window first showed more than one colour
 * (its first painted frame) and when its windows last changed before a quiet spell (the
 * frame that shows what it loaded), and its resident memory at each of the two. No window
 * manager is needed.
 *   first-frame [--quiet MS] [--settle MS] -- PROGRAM ARGS...
 * Output, one line: first_frame_ms=N settled_ms=N rss_kb=N settled_rss_kb=N
 * rss_kb is read as soon as the first frame is seen.  */
#define _GNU_SOURCE
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static long rss_kb(pid_t pid)
{
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

/* Whether the window's pixels hold more than one colour. */
static int painted(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
    if (!g)
        return 0;
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u), NULL);
    free(g);
    if (!img)
        return 0;
    const uint32_t* px = (const uint32_t*)xcb_get_image_data(img);
    int n = xcb_get_image_data_length(img) / 4, varied = 0;
    for (int i = 1; i < n && !varied; ++i)
        varied = (px[i] & 0xffffff) != (px[0] & 0xffffff);
    free(img);
    return varied;
}

int main(int argc, char** argv)
{
    int quiet = 1500, settle = 3000, i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc)
            return 2;
        if (!strcmp(argv[i], "--quiet"))
            quiet = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--settle"))
            settle = atoi(argv[i + 1]);
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: first-frame [--quiet MS] [--settle MS] -- PROGRAM ARGS...\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "first-frame: no X server at $DISPLAY\n");
        return 1;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        fprintf(stderr, "first-frame: the X server has no DAMAGE extension\n");
        return 1;
    }
    xcb_damage_query_version_reply_t* v =
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL);
    free(v);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }
    double first = -1, last = -1;
    long first_kb = -1;
    struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        double t = now_ms();
        if (t - start > 60000 || (last >= 0 && t - last > quiet && t - start > settle))
            break;
        if (poll(&p, 1, 50) <= 0)
            continue;
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c))) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                xcb_map_notify_event_t* m = (xcb_map_notify_event_t*)e;
                if (!m->override_redirect) {
                    xcb_damage_damage_t d = xcb_generate_id(c);
                    xcb_damage_create(c, d, m->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(c);
                }
            } else if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
                xcb_damage_notify_event_t* d = (xcb_damage_notify_event_t*)e;
                const double at = now_ms();
                xcb_damage_subtract(c, d->damage, XCB_NONE, XCB_NONE);
                xcb_flush(c);
                if (first < 0 && painted(c, d->drawable)) {
                    first = at;
                    first_kb = rss_kb(pid);
                }
                if (first >= 0)
                    last = at;
            }
            free(e);
        }
    }
    long kb = rss_kb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    printf("first_frame_ms=%.0f settled_ms=%.0f rss_kb=%ld settled_rss_kb=%ld\n",
           first < 0 ? -1 : first - start, last < 0 ? -1 : last - start, first_kb, kb);
    xcb_disconnect(c);
    return first < 0;
}
