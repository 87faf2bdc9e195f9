/* Starts a program under the X server of $DISPLAY, waits until its window has shown and the
 * program has gone quiet, then presses F5 in it again and again, and reports for each press
 * the program's CPU time (all threads), how long it stayed busy, how many frames its render
 * loop made meanwhile and how many of them changed the window's pixels (DAMAGE reports on
 * the window, each cleared as it comes). The frames are the lines of Qt Quick's render loop
 * timing ("Frame rendered", logged under qt.scenegraph.time.renderloop) on the program's stderr,
 * which the probe reads and passes on to its own. During the first
 * --pinged presses it also keeps one _NET_WM_PING in flight at the window, so the longest
 * ping round trip is the longest time the UI thread answered no event. No window manager is
 * needed. The window must be the program's only top-level window that answers pings.
 *   reload-probe [--reloads N] [--pinged N] [--quiet MS] -- PROGRAM ARGS...
 * Output, one line per phase:
 *   loaded rss_kb=N cpu_ms=N              (the start and its first load)
 *   reload n=N cpu_ms=N ui_ms=N busy_ms=N stall_ms=N pings=N frames=N drawn=N
 *   after n=N rss_kb=N hwm_kb=N cpu_total_ms=N
 * cpu_ms of a single reload comes from the live threads' run times (nanoseconds), ui_ms from
 * the main thread's;
 * cpu_total_ms is the kernel's total for the process, threads that ended included. */
#define _GNU_SOURCE
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <dirent.h>
#include <fcntl.h>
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

/* Run time of one thread, in milliseconds with nanosecond resolution. */
static double thread_cpu_ms(pid_t pid, const char* tid)
{
    char path[320];
    snprintf(path, sizeof path, "/proc/%d/task/%s/schedstat", (int)pid, tid);
    FILE* f = fopen(path, "r");
    unsigned long long ns = 0;
    if (!f)
        return 0;
    if (fscanf(f, "%llu", &ns) != 1)
        ns = 0;
    fclose(f);
    return ns / 1e6;
}

/* Run time of the main thread, which is the UI thread. */
static double ui_cpu_ms(pid_t pid)
{
    char tid[32];
    snprintf(tid, sizeof tid, "%d", (int)pid);
    return thread_cpu_ms(pid, tid);
}

/* Run time of every live thread of pid. */
static double threads_cpu_ms(pid_t pid)
{
    char path[320];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* dir = opendir(path);
    if (!dir)
        return -1;
    double total = 0;
    struct dirent* entry;
    while ((entry = readdir(dir)))
        if (entry->d_name[0] != '.')
            total += thread_cpu_ms(pid, entry->d_name);
    closedir(dir);
    return total;
}

/* utime + stime of the whole process, ended threads included, in milliseconds. */
static double process_cpu_ms(pid_t pid)
{
    char path[64], buf[4096];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char* p = strrchr(buf, ')'); /* the command name may hold spaces */
    unsigned long utime = 0, stime = 0;
    if (!p ||
        sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

static long status_kb(pid_t pid, const char* key)
{
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    const size_t len = strlen(key);
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, key, len) && line[len] == ':') {
            kb = atol(line + len + 1);
            break;
        }
    fclose(f);
    return kb;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

static int has_ping(xcb_connection_t* c, xcb_window_t w, xcb_atom_t protocols, xcb_atom_t ping)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, protocols, XCB_ATOM_ATOM, 0, 32), NULL);
    int found = 0;
    if (r) {
        const xcb_atom_t* atoms = xcb_get_property_value(r);
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            found |= atoms[i] == ping;
        free(r);
    }
    return found;
}

static xcb_keycode_t keycode_for(xcb_connection_t* c, xcb_keysym_t sym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
    xcb_keycode_t code = 0;
    if (r) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        for (int i = 0; i < count * r->keysyms_per_keycode && !code; ++i)
            if (syms[i] == sym)
                code = (xcb_keycode_t)(setup->min_keycode + i / r->keysyms_per_keycode);
        free(r);
    }
    return code;
}

struct probe
{
    xcb_connection_t* c;
    xcb_window_t root, window;
    xcb_atom_t protocols, ping;
    uint8_t damage_event;
    int log_fd; /* the program's stderr */
    char line[512];
    size_t line_len;
    pid_t pid;
    double quiet_ms;
};

/* Passes on what the program wrote to its stderr; returns how many frames it reported. */
static int read_log(struct probe* p)
{
    char buf[4096];
    int frames = 0;
    ssize_t n;
    while ((n = read(p->log_fd, buf, sizeof buf)) > 0) {
        fwrite(buf, 1, (size_t)n, stderr);
        for (ssize_t k = 0; k < n; ++k) {
            if (buf[k] == '\n' || p->line_len == sizeof p->line - 1) {
                p->line[p->line_len] = 0;
                frames += strstr(p->line, "Frame rendered") != NULL;
                p->line_len = 0;
            } else {
                p->line[p->line_len++] = buf[k];
            }
        }
    }
    return frames;
}

static void send_ping(struct probe* p, uint32_t serial)
{
    xcb_client_message_event_t ev;
    memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = p->window;
    ev.type = p->protocols;
    ev.data.data32[0] = p->ping;
    ev.data.data32[1] = serial;
    ev.data.data32[2] = p->window;
    xcb_send_event(p->c, 0, p->window, XCB_EVENT_MASK_NO_EVENT, (const char*)&ev);
    xcb_flush(p->c);
}

/* Waits until the program has been quiet for quiet_ms, pinging when asked: quiet is less than
 * a quarter of a core in every 20 ms, so that answering the pings themselves (a ping every
 * 2 ms, answered in about 0.15 ms) does not count.
 * Returns the time of its last activity; *stall gets the longest ping round trip, *pings how
 * many returned, *frames how many frames the program rendered, *drawn how many of them
 * reached the window. */
static double wait_quiet(struct probe* p, double start, int pinging, double* stall, int* pings,
                         int* frames, int* drawn)
{
    double last_busy = start, last_sample = start, sent_at = -1, answered_at = start;
    double cpu = threads_cpu_ms(p->pid);
    uint32_t serial = 1;
    struct pollfd fds[2] = {{xcb_get_file_descriptor(p->c), POLLIN, 0}, {p->log_fd, POLLIN, 0}};
    *stall = 0;
    *pings = 0;
    *frames = 0;
    *drawn = 0;
    for (;;) {
        const double t = now_ms();
        if (t - last_sample >= 20) {
            const double used = threads_cpu_ms(p->pid);
            if (used < 0)
                return -1; /* the program ended */
            if (used - cpu > (t - last_sample) / 4)
                last_busy = t;
            cpu = used;
            last_sample = t;
        }
        if (t - last_busy > p->quiet_ms && (!pinging || sent_at < 0))
            return last_busy;
        if (pinging && sent_at < 0 && t - answered_at >= 2) {
            send_ping(p, serial);
            sent_at = now_ms();
        }
        poll(fds, 2, 1);
        *frames += read_log(p);
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(p->c))) {
            if ((e->response_type & 0x7f) == p->damage_event) {
                const xcb_damage_notify_event_t* d = (const xcb_damage_notify_event_t*)e;
                xcb_damage_subtract(p->c, d->damage, XCB_NONE, XCB_NONE);
                xcb_flush(p->c);
                ++*drawn;
            } else if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)e;
                if (m->window == p->root && m->data.data32[0] == p->ping &&
                    m->data.data32[1] == serial && sent_at >= 0) {
                    answered_at = now_ms();
                    if (answered_at - sent_at > *stall)
                        *stall = answered_at - sent_at;
                    ++*pings;
                    ++serial;
                    sent_at = -1;
                }
            }
            free(e);
        }
        if (xcb_connection_has_error(p->c))
            return -1;
    }
}

int main(int argc, char** argv)
{
    int reloads = 20, pinged = 20, i = 1;
    double quiet = 400;
    for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc)
            return 2;
        if (!strcmp(argv[i], "--reloads"))
            reloads = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--pinged"))
            pinged = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--quiet"))
            quiet = atof(argv[i + 1]);
        else
            return 2;
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: reload-probe [--reloads N] [--pinged N] [--quiet MS] -- "
                        "PROGRAM ARGS...\n");
        return 2;
    }
    struct probe p = {0};
    p.quiet_ms = quiet;
    p.c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(p.c)) {
        fprintf(stderr, "reload-probe: no X server at $DISPLAY\n");
        return 1;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(p.c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        fprintf(stderr, "reload-probe: the X server has no XTEST extension\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(p.c, &xcb_damage_id);
    if (!damage || !damage->present) {
        fprintf(stderr, "reload-probe: the X server has no DAMAGE extension\n");
        return 1;
    }
    free(xcb_damage_query_version_reply(p.c, xcb_damage_query_version(p.c, 1, 1), NULL));
    p.damage_event = (uint8_t)(damage->first_event + XCB_DAMAGE_NOTIFY);
    p.root = xcb_setup_roots_iterator(xcb_get_setup(p.c)).data->root;
    p.protocols = atom(p.c, "WM_PROTOCOLS");
    p.ping = atom(p.c, "_NET_WM_PING");
    const xcb_keycode_t f5 = keycode_for(p.c, 0xffc2 /* XK_F5 */);
    if (!f5) {
        fprintf(stderr, "reload-probe: no key for F5\n");
        return 1;
    }
    /* Map notifications of the top-level windows and the answers to pings. */
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(p.c, p.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(p.c);

    int log_pipe[2];
    if (pipe(log_pipe) != 0) {
        perror("reload-probe: pipe");
        return 1;
    }
    const double start = now_ms();
    p.pid = fork();
    if (p.pid == 0) {
        dup2(log_pipe[1], STDERR_FILENO);
        close(log_pipe[0]);
        close(log_pipe[1]);
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }
    close(log_pipe[1]);
    p.log_fd = log_pipe[0];
    fcntl(p.log_fd, F_SETFL, fcntl(p.log_fd, F_GETFL) | O_NONBLOCK);
    struct pollfd fd = {xcb_get_file_descriptor(p.c), POLLIN, 0};
    while (!p.window && now_ms() - start < 60000) {
        read_log(&p);
        if (poll(&fd, 1, 50) <= 0)
            continue;
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(p.c))) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
                if (!m->override_redirect && has_ping(p.c, m->window, p.protocols, p.ping))
                    p.window = m->window;
            }
            free(e);
        }
    }
    int status = 1;
    if (!p.window) {
        fprintf(stderr, "reload-probe: no window appeared\n");
        goto out;
    }
    xcb_set_input_focus(p.c, XCB_INPUT_FOCUS_POINTER_ROOT, p.window, XCB_CURRENT_TIME);
    xcb_damage_create(p.c, xcb_generate_id(p.c), p.window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(p.c);
    double stall;
    int pings, frames, drawn;
    if (wait_quiet(&p, now_ms(), 0, &stall, &pings, &frames, &drawn) < 0)
        goto out;
    printf("loaded rss_kb=%ld cpu_ms=%.1f\n", status_kb(p.pid, "VmRSS"), process_cpu_ms(p.pid));
    fflush(stdout);

    const double total_before = process_cpu_ms(p.pid);
    for (int n = 1; n <= reloads; ++n) {
        const double cpu = threads_cpu_ms(p.pid), ui = ui_cpu_ms(p.pid);
        const double pressed = now_ms();
        xcb_test_fake_input(p.c, XCB_KEY_PRESS, f5, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(p.c, XCB_KEY_RELEASE, f5, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(p.c);
        const double done = wait_quiet(&p, pressed, n <= pinged, &stall, &pings, &frames, &drawn);
        if (done < 0)
            goto out;
        printf("reload n=%d cpu_ms=%.2f ui_ms=%.2f busy_ms=%.1f stall_ms=%.1f pings=%d frames=%d "
               "drawn=%d\n",
               n, threads_cpu_ms(p.pid) - cpu, ui_cpu_ms(p.pid) - ui, done - pressed, stall, pings,
               frames, drawn);
        if (n == pinged || n == reloads)
            printf("after n=%d rss_kb=%ld hwm_kb=%ld cpu_total_ms=%.0f\n", n,
                   status_kb(p.pid, "VmRSS"), status_kb(p.pid, "VmHWM"),
                   process_cpu_ms(p.pid) - total_before);
        fflush(stdout);
    }
    status = 0;
out:
    kill(p.pid, SIGTERM);
    waitpid(p.pid, NULL, 0);
    read_log(&p);
    xcb_disconnect(p.c);
    return status;
}
