#include "frontend/video/fe_x11.h"

#include <dlfcn.h>
#include <poll.h>

#include <cstdio>
#include <vector>

#include <SDL.h>

#include "frontend/platform/fe_platform.h"
// Last: it brings in Xlib, whose macros no other header expects.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

void *fe_x11_function(const char *name, bool load)
{
    static void *kept = nullptr;
    void *x11 = kept ? kept : dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11 && load)
        x11 = kept = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11)
        return nullptr;
    void *f = dlsym(x11, name);
    if (x11 != kept)
        dlclose(x11);  // SDL's own reference keeps it loaded
    return f;
}

namespace {

int ignore_error(Display *, XErrorEvent *)
{
    return 0;
}

using get_property = int (*)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                             unsigned long *, unsigned char **);

// The window's display and X window; false off X11.
bool x11_window(SDL_Window *window, Display **display, Window *id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *id = info.info.x11.window;
    return true;
}

SDL_Window *(*own_window)() = nullptr;
void (*own_window_lost)(const char *) = nullptr;

// What Xlib's own handler would say, in one line.  The error texts come
// from Xlib's tables: nothing here sends a request.
void describe(Display *display, const XErrorEvent &e, char *out, size_t capacity)
{
    const auto text = reinterpret_cast<int (*)(Display *, int, char *, int)>(fe_x11_function("XGetErrorText"));
    const auto database = reinterpret_cast<int (*)(Display *, const char *, const char *, const char *, char *, int)>(
        fe_x11_function("XGetErrorDatabaseText"));
    char error[160] = "", request[80] = "";
    if (text)
        text(display, e.error_code, error, sizeof error);
    // Only the core requests have names in the tables.
    if (database && e.request_code < 128) {
        char number[8];
        snprintf(number, sizeof number, "%d", e.request_code);
        database(display, "XRequest", number, "", request, sizeof request);
    }
    if (request[0])
        snprintf(out, capacity, "X error %s on %s", error[0] ? error : "?", request);
    else
        snprintf(out, capacity, "X error %s on request %d.%d", error[0] ? error : "?", e.request_code,
                 e.minor_code);
}

// Whether the error says that there is no window, nor anything to draw on,
// of the window's id: the window is gone.  An id names the same window on
// every connection to its server, and SDL sends on one of its own beside
// the window's: the connection the error came on does not count.
bool says_window_gone(const XErrorEvent &e, Window id)
{
    return (e.error_code == BadWindow || e.error_code == BadDrawable) && e.resourceid == id;
}

// Xlib's own handler, the one before this, ends the process with status 1,
// unsaved: every other error is the failed request's alone.
int window_error(Display *display, XErrorEvent *e)
{
    char what[300];
    describe(display, *e, what, sizeof what);
    Display *own_display = nullptr;
    Window id = 0;
    // SDL's window info is its own record: no request either.
    if (own_window && x11_window(own_window(), &own_display, &id) && says_window_gone(*e, id))
        own_window_lost(what);
    log_printf("%s (resource 0x%lx); going on", what, e->resourceid);
    return 0;
}

} // namespace

void fe_x11_catch_window_errors(SDL_Window *(*window)(), void (*lost)(const char *what))
{
    static bool caught = false;
    const auto set_handler =
        reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(fe_x11_function("XSetErrorHandler"));
    // Once: SDL chains its own handler to the one it found, which may be
    // this one, and a second turn would have this one call itself.
    if (caught || !set_handler)
        return;
    own_window = window;
    own_window_lost = lost;
    set_handler(window_error);
    caught = true;
}

bool fe_window_manager_runs(SDL_Window *window)
{
    if (!window)
        return false;
    Display *display = nullptr;
    Window id = 0;
    if (!x11_window(window, &display, &id))
        return true;
    const auto intern = reinterpret_cast<Atom (*)(Display *, const char *, Bool)>(fe_x11_function("XInternAtom"));
    const auto get = reinterpret_cast<get_property>(fe_x11_function("XGetWindowProperty"));
    const auto release = reinterpret_cast<int (*)(void *)>(fe_x11_function("XFree"));
    const auto sync = reinterpret_cast<int (*)(Display *, Bool)>(fe_x11_function("XSync"));
    const auto set_handler =
        reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(fe_x11_function("XSetErrorHandler"));
    if (!intern || !get || !release || !sync || !set_handler)
        return true;
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", False);
    // The window that `w` names (0: none).  A manager that ended leaves its
    // name on the root, naming a window that is gone: that error is ours.
    const auto named = [&](Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        Window found = 0;
        if (get(display, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data)
            found = static_cast<Window>(*reinterpret_cast<unsigned long *>(data));
        if (data)
            release(data);
        return found;
    };
    sync(display, False);
    const XErrorHandler before = set_handler(ignore_error);
    const Window manager = named(DefaultRootWindow(display));
    const bool runs = manager != 0 && named(manager) == manager;
    sync(display, False);
    set_handler(before);
    return runs;
}

bool fe_x11_display_closed(SDL_Window *window)
{
    Display *display = nullptr;
    Window id = 0;
    if (!x11_window(window, &display, &id))
        return false;
    // A hang-up shows whether or not anything was read; events waiting to be
    // read are no loss.
    pollfd watch{ConnectionNumber(display), POLLRDHUP, 0};
    return poll(&watch, 1, 0) == 1 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

bool fe_x11_map_window(SDL_Window *window, uint32_t within_ms, bool (*stop)())
{
    Display *display = nullptr;
    Window id = 0;
    if (!x11_window(window, &display, &id))
        return true;
    const auto map = reinterpret_cast<int (*)(Display *, Window)>(fe_x11_function("XMapWindow"));
    const auto attributes =
        reinterpret_cast<Status (*)(Display *, Window, XWindowAttributes *)>(fe_x11_function("XGetWindowAttributes"));
    const auto flush = reinterpret_cast<int (*)(Display *)>(fe_x11_function("XFlush"));
    if (!map || !attributes || !flush)
        return true;
    // Mapped as SDL counts it: a manager may keep its frame unmapped (another
    // desktop), and the window is then mapped all the same.
    const auto mapped = [&] {
        XWindowAttributes a;
        return attributes(display, id, &a) && a.map_state != IsUnmapped;
    };
    const uint64_t start = SDL_GetTicks64();
    uint64_t ask_at = start;
    uint32_t pause = 100;
    while (!mapped()) {
        const uint64_t now = SDL_GetTicks64();
        if (stop() || now - start >= within_ms)
            return false;
        if (now >= ask_at) {
            map(display, id);
            flush(display);
            // A manager still setting up may be slow to answer, not deaf.
            ask_at = now + pause;
            if (pause < 1600)
                pause *= 2;
        }
        SDL_Delay(10);
    }
    return true;
}

void fe_x11_drop_fullscreen_state(SDL_Window *window)
{
    Display *display = nullptr;
    Window id = 0;
    if (!x11_window(window, &display, &id))
        return;
    using change_property = int (*)(Display *, Window, Atom, Atom, int, int, const unsigned char *, int);
    const auto intern = reinterpret_cast<Atom (*)(Display *, const char *, Bool)>(fe_x11_function("XInternAtom"));
    const auto get = reinterpret_cast<get_property>(fe_x11_function("XGetWindowProperty"));
    const auto change = reinterpret_cast<change_property>(fe_x11_function("XChangeProperty"));
    const auto release = reinterpret_cast<int (*)(void *)>(fe_x11_function("XFree"));
    const auto flush = reinterpret_cast<int (*)(Display *)>(fe_x11_function("XFlush"));
    if (!intern || !get || !change || !release || !flush)
        return;
    const Atom state = intern(display, "_NET_WM_STATE", False);
    const Atom fullscreen = intern(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> kept;
    bool held = false;
    if (get(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32 && data) {
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; i++) {
            if (atoms[i] == fullscreen)
                held = true;
            else
                kept.push_back(atoms[i]);
        }
    }
    if (data)
        release(data);
    if (!held)
        return;
    change(display, id, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(kept.data()),
           static_cast<int>(kept.size()));
    flush(display);
}
