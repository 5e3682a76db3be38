#include "frontend/video/fe_x11.h"

#include <dlfcn.h>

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

} // namespace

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
