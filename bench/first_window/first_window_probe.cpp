// Starts a program on the X server of $DISPLAY and prints when its first
// top-level window was mapped (milliseconds after the program was started)
// and its resident memory a given number of seconds after the start; then
// ends it. Only the program runs on that server, so the first window mapped
// is its own.
// Usage: first_window_probe SECONDS -- PROGRAM [ARGUMENTS...]
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The first map of a window that is a child of the root and not override-redirect
// (menus and tooltips are); a negative time when none came within the limit.
double waitForFirstWindow(xcb_connection_t *x, double startedMs, double limitMs)
{
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (nowMs() - startedMs < limitMs) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                                && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
            std::free(event);
            if (mapped)
                return nowMs() - startedMs;
        }
        poll(&fd, 1, 5);
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: %s SECONDS -- PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const double memoryAtMs = std::atof(argv[1]) * 1000.0;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X server at DISPLAY\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so the selection is in place before the program starts.
    if (xcb_generic_error_t *error =
            xcb_request_check(x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask))) {
        std::fprintf(stderr, "cannot watch the root window (X error %d)\n", error->error_code);
        return 2;
    }

    const double startedMs = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }
    const double firstWindowMs = waitForFirstWindow(x, startedMs, 30'000);
    const double untilMemory = memoryAtMs - (nowMs() - startedMs);
    if (untilMemory > 0)
        usleep(useconds_t(untilMemory * 1000));
    const long rss = residentKiB(child);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(x);
    if (firstWindowMs < 0) {
        std::fprintf(stderr, "no window within 30 s\n");
        return 1;
    }
    std::printf("first window %.1f ms, RSS after %g s %.1f MiB\n", firstWindowMs, memoryAtMs / 1000, rss / 1024.0);
    return 0;
}
