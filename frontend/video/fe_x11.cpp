#include "frontend/video/fe_x11.h"

#include <dlfcn.h>

#include <cstdio>

#include <SDL.h>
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

XErrorHandler earlier_error_handler = nullptr;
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

int window_error(Display *display, XErrorEvent *e)
{
    SDL_Window *window = own_window ? own_window() : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // SDL's window info is its own record: no request either.
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display == display && e->resourceid == info.info.x11.window) {
        char what[300];
        describe(display, *e, what, sizeof what);
        own_window_lost(what);
    }
    return earlier_error_handler ? earlier_error_handler(display, e) : 0;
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
    earlier_error_handler = set_handler(window_error);
    caught = true;
}

bool fe_window_manager_runs(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window)
        return false;
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    using get_property = int (*)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                                 unsigned long *, unsigned char **);
    const auto intern = reinterpret_cast<Atom (*)(Display *, const char *, Bool)>(fe_x11_function("XInternAtom"));
    const auto get = reinterpret_cast<get_property>(fe_x11_function("XGetWindowProperty"));
    const auto release = reinterpret_cast<int (*)(void *)>(fe_x11_function("XFree"));
    const auto sync = reinterpret_cast<int (*)(Display *, Bool)>(fe_x11_function("XSync"));
    const auto set_handler =
        reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(fe_x11_function("XSetErrorHandler"));
    if (!intern || !get || !release || !sync || !set_handler)
        return true;
    Display *display = info.info.x11.display;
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
