// Loaded into the program under test (LD_PRELOAD): X requests that fail,
// sent from inside the program while its main loop waits for events (the
// Paused menu), on the program's main thread as SDL sends its own.  The
// session writes a word to $TB77_X_REQUESTS/ask; the next wait takes it
// (ask becomes took) and:
//   harmless  on the window's own connection, a request naming a window
//             that is gone but not the program's (BadWindow), and one
//             naming the program's window as a colormap (BadColor); then
//             writes done.
//   hold send, hold geometry
//             writes held and holds the main loop until go names a window
//             id; then, on a connection of its own, as SDL's wake-up event
//             goes, sends a client message to that window (send) or asks
//             for its geometry (geometry), and waits for the server's
//             answer.  Writes done should the program go on.
// Xlib is the one the program has loaded; nothing here links it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

template <typename F> F x11(const char *name) {
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

std::string in_folder(const char *name) {
    const char *folder = getenv("TB77_X_REQUESTS");
    return std::string(folder ? folder : ".") + "/" + name;
}

std::string read_file(const std::string &path) {
    std::string text;
    if (FILE *f = fopen(path.c_str(), "r")) {
        char buffer[64];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

void write_file(const char *name) {
    const std::string path = in_folder(name), part = path + ".part";
    if (FILE *f = fopen(part.c_str(), "w")) {
        fclose(f);
        rename(part.c_str(), path.c_str());
    }
}

// The program's display and X window, through SDL's record of its window.
bool program_window(Display **display, Window *window) {
    for (Uint32 id = 1; id < 64; id++) {
        SDL_Window *w = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
            *display = info.info.x11.display;
            *window = info.info.x11.window;
            return true;
        }
    }
    return false;
}

// A client message to `window`, as SDL's wake-up event is sent.
void send_client_message(Display *display, Window window) {
    const auto send = x11<Status (*)(Display *, Window, Bool, long, XEvent *)>("XSendEvent");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    event.xclient.window = window;
    if (send)
        send(display, window, False, NoEventMask, &event);
}

void harmless() {
    const auto open = x11<Display *(*)(const char *)>("XOpenDisplay");
    const auto close = x11<int (*)(Display *)>("XCloseDisplay");
    const auto create = x11<Window (*)(Display *, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                       unsigned long)>("XCreateSimpleWindow");
    const auto destroy = x11<int (*)(Display *, Window)>("XDestroyWindow");
    const auto root = x11<Window (*)(Display *)>("XDefaultRootWindow");
    const auto colormap = x11<int (*)(Display *, Window, Colormap)>("XSetWindowColormap");
    const auto sync = x11<int (*)(Display *, Bool)>("XSync");
    Display *display = nullptr;
    Window window = 0;
    if (!open || !close || !create || !destroy || !root || !colormap || !sync ||
        !program_window(&display, &window))
        return;
    // A window of another client that is gone.
    Display *other = open(nullptr);
    if (!other)
        return;
    const Window gone = create(other, root(other), 0, 0, 8, 8, 0, 0, 0);
    destroy(other, gone);
    sync(other, False);
    close(other);
    send_client_message(display, gone);
    colormap(display, window, window);
    sync(display, False);
}

void hold(bool geometry) {
    write_file("held");
    std::string id;
    for (int i = 0; i < 12000 && (id = read_file(in_folder("go"))).empty(); i++)
        usleep(10000);
    const auto open = x11<Display *(*)(const char *)>("XOpenDisplay");
    const auto close = x11<int (*)(Display *)>("XCloseDisplay");
    const auto get_geometry = x11<Status (*)(Display *, Drawable, Window *, int *, int *, unsigned *, unsigned *,
                                             unsigned *, unsigned *)>("XGetGeometry");
    const auto sync = x11<int (*)(Display *, Bool)>("XSync");
    const Window window = strtoul(id.c_str(), nullptr, 0);
    Display *second = open && close && get_geometry && sync && window ? open(nullptr) : nullptr;
    if (!second)
        return;
    if (geometry) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        get_geometry(second, window, &root, &x, &y, &w, &h, &border, &depth);
    } else {
        send_client_message(second, window);
    }
    sync(second, False);
    close(second);
}

}  // namespace

extern "C" int SDL_WaitEventTimeout(SDL_Event *event, int timeout) {
    static const auto wait = reinterpret_cast<int (*)(SDL_Event *, int)>(dlsym(RTLD_NEXT, "SDL_WaitEventTimeout"));
    const std::string ask = in_folder("ask"), took = in_folder("took");
    if (rename(ask.c_str(), took.c_str()) == 0) {
        const std::string word = read_file(took);
        if (word.rfind("harmless", 0) == 0)
            harmless();
        else if (word == "hold send" || word == "hold geometry")
            hold(word == "hold geometry");
        write_file("done");
    }
    return wait(event, timeout);
}
