// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up as users see it: starts a program on the X server of DISPLAY and
// watches, as any other client could, its top-level windows through the
// server's DAMAGE extension, so that the times are those of the pixels on
// the server, whatever the program is:
//
//   nuvra_xstart [--quiet MS] program [args...]
//
// Prints, in microseconds from the start of the program, when its first
// window was mapped, its first pixels were drawn (the server's own fill of
// a window background counts), and its frame stood: the last drawing before
// its windows stayed unchanged for the quiet time (300 ms) or it ended.
// The program is ended once its frame stands. NUVRA_PROBE_T0_NS is set for
// it to this start, so that a probe's own stages line up with these times.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double UsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

pid_t Spawn(char** argv, Clock::time_point t0) {
    const std::string ns =
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count());
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("NUVRA_PROBE_T0_NS", ns.c_str(), 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    int quietMs = 300;
    if (argc > 2 && std::strcmp(argv[1], "--quiet") == 0) {
        quietMs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--quiet MS] program [args...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "nuvra_xstart: no X server\n");
        return 2;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "nuvra_xstart: the X server has no DAMAGE extension\n");
        return 2;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(c);

    const Clock::time_point t0 = Clock::now();
    const pid_t child = Spawn(argv + first, t0);
    if (child < 0) return 2;

    std::map<xcb_window_t, xcb_damage_damage_t> watched;
    bool mapped = false, drawn = false, ended = false;
    Clock::time_point mapAt, firstAt, lastAt;
    const Clock::time_point deadline = t0 + std::chrono::seconds(30);
    while (!ended && Clock::now() < deadline) {
        int wait = 100;
        if (drawn) {
            const auto quietFor =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastAt);
            if (quietFor.count() >= quietMs) break;
            wait = int(quietMs - quietFor.count());
        }
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, wait);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const Clock::time_point now = Clock::now();
            const int type = e->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* n = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (n->parent == root && !watched.count(n->window)) {
                    const xcb_damage_damage_t d = xcb_generate_id(c);
                    // Every drawing reported as it is made: a level that must
                    // be reset after each report could merge the fill made at
                    // mapping with the frame drawn right after it.
                    xcb_damage_create(c, d, n->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                    watched[n->window] = d;
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* n = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (watched.count(n->window) && !mapped) {
                    mapped = true;
                    mapAt = now;
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                // A program makes and drops windows of its own that are never
                // shown: only its end, or the quiet, ends the watch.
                watched.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
            } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
                if (!drawn) firstAt = now;
                drawn = true;
                lastAt = now;
            }
            std::free(e);
        }
        xcb_flush(c);
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) ended = true;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    if (!mapped || !drawn) {
        std::fprintf(stderr, "nuvra_xstart: no window of %s was drawn\n", argv[first]);
        return 1;
    }
    std::printf("map_us %.1f\nfirst_drawing_us %.1f\nframe_us %.1f\n", UsBetween(t0, mapAt),
                UsBetween(t0, firstAt), UsBetween(t0, lastAt));
    return 0;
}
