// Ends of the process that do not come back to the main loop: the core's
// fatal states and the loss of the display, and the message boxes the
// program shows on its way out.  The ends run deep inside someone else's
// call stack, so they save through the file layer and end with _Exit: no
// SDL video call but the box, no destructor, nothing that runs the machine.
// What the system adds (signals, the X display, a box's process, faults)
// lives in fe_last_words_posix.cpp and fe_last_words_win32.cpp.
#include "frontend/app/fe_last_words.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/shown_text.h"
#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/state/fe_movie.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_x11.h"

namespace {

// Set first thing on the fatal path, before anything can reach the display:
// the machine stopped inside a frame, and a lost display from then on only
// ends the process.  The core may stop on another thread than Xlib's.
std::atomic<bool> core_stopped{false};

// SDL centres a box on its parent from the parent's place within the
// parent's own parent, then counts the parent's place on the root once
// more.  Where a window manager runs, framing windows or not, the box is
// its parent's transient: the manager places it and keeps it in front of
// the game's window (fullscreen too).  Without one nothing places it: over
// an unframed window, a child of the root, it would land at twice the
// window's place, so it is shown without a parent, centred on the screen,
// where nothing is stacked over a window just mapped.
SDL_Window *box_owner(SDL_Window *window)
{
    return fe_window_manager_runs(window) ? window : nullptr;
}

// The box text in lines of at most 60 characters: a reason on one line
// would make the box wider than a small screen.
constexpr size_t box_columns = 60;

} // namespace

void fe_end_process(int status)
{
    log_close();
    fflush(stdout);
    fflush(stderr);
    _Exit(status);
}

void fe_end_lost(const char *reason, bool save)
{
    log_printf("%s", reason);
    if (core_stopped.load())
        fe_end_process(FE_EXIT_CORE_FATAL);
    if (!save)
        fe_end_process(FE_EXIT_DISPLAY_LOST);
    if (g_fe.game_started)
        fe_end_session(g_fe.settings.autosave_exit != 0);
    else
        fe_nvram_save();
    fe_settings_save();
    fe_end_process(FE_EXIT_DISPLAY_LOST);
}

bool fe_box_can_be_shown()
{
    // A box nobody is there to close would hold an unattended run for ever.
    return g_fe.frame_limit == 0 && !fe_video_shows_nothing();
}

void fe_wrap_text(const char *text, size_t columns, char *out, size_t capacity)
{
    if (!out || capacity == 0)
        return;
    if (columns == 0)
        columns = 1;
    size_t n = 0;
    bool full = false;
    // Whole characters: the first that does not fit ends the text.
    auto put = [&](const char *from, size_t count) {
        for (size_t i = 0, length; i < count && !full; i += length) {
            for (length = 1; i + length < count && ui_utf8_continuation(from[i + length]);)
                length++;
            full = n + length >= capacity;
            for (size_t k = 0; k < length && !full; k++)
                out[n++] = from[i + k];
        }
    };
    const char *p = text ? text : "";
    while (*p && !full) {
        const size_t line = strcspn(p, "\n");
        // The byte after `columns` characters, or the line's end.
        size_t cut = 0, chars = 0;
        while (cut < line && (chars < columns || ui_utf8_continuation(p[cut])))
            chars += ui_utf8_continuation(p[cut++]) ? 0 : 1;
        if (cut == line) {
            put(p, line);
            p += line;
            if (*p == '\n')
                put(p++, 1);
            continue;
        }
        // At the last blank that fits; a word longer than a line is split.
        size_t end = cut;
        while (end > 0 && p[end] != ' ')
            end--;
        size_t next = end;
        if (end == 0)
            end = next = cut;
        while (end > 0 && p[end - 1] == ' ')
            end--;
        while (p[next] == ' ')
            next++;
        put(p, end);
        put("\n", 1);
        p += next;
    }
    out[n] = 0;
}

std::string fe_box_lines(const char *text, const char *breaks)
{
    // A name's control bytes are shown as escapes, its line feeds too, while
    // the line breaks of the program's own text stay breaks.
    std::string shown;
    const size_t length = strlen(text);
    size_t from = 0;
    for (size_t i = 0; i <= length; i++)
        if (i == length || (breaks && text[i] == '\n' && breaks[i])) {
            shown += shown_text(text + from, i - from);
            if (i < length)
                shown += '\n';
            from = i + 1;
        }
    std::string lines(shown.size() + shown.size() / box_columns + 2, '\0');
    fe_wrap_text(shown.c_str(), box_columns, lines.data(), lines.size());
    lines.resize(strlen(lines.c_str()));
    return lines;
}

std::string fe_box_title()
{
    return shown_text(fe_app_title());
}

void fe_show_box(const char *text, SDL_Window *parent, int status, const char *breaks)
{
    if (!fe_box_can_be_shown())
        return;
    const std::string lines = fe_box_lines(text, breaks), title = fe_box_title();
    fe_box_opens(status);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), lines.c_str(), box_owner(parent)) != 0)
        log_printf("message box failed: %s", SDL_GetError());
    fe_box_closed();
}

void fe_box_text(char *out, char *breaks, size_t capacity, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    fe_format_breaks(out, breaks, capacity, format, ap);
    va_end(ap);
}

// What the fatal box says of the saves it made: whether the NVRAM and the
// settings reached their files.
static const char *saves_text(bool nvram, bool settings)
{
    if (nvram && settings)
        return "NVRAM and settings are saved";
    if (nvram)
        return "NVRAM is saved, the settings could not be (the log says why)";
    if (settings)
        return "Settings are saved, the NVRAM could not be (the log says why)";
    return "Neither NVRAM nor settings could be saved (the log says why)";
}

void fe_core_fatal(const char *reason)
{
    core_stopped = true;
    log_printf("core: fatal error: %s; the game cannot go on", reason);
    const bool nvram = fe_nvram_save();
    fe_movie_stop();
    // Saved before the box: a player may end the process rather than close it.
    const bool settings = fe_settings_save();
    char text[700], breaks[sizeof text];
    fe_box_text(text, breaks, sizeof text,
             "The game stopped: the emulated CPU reached a state it cannot handle (%s).\n\n"
             "%s; the autosave is left as it was.",
             reason, saves_text(nvram, settings));
    fe_show_box(text, g_fe.window, FE_EXIT_CORE_FATAL, breaks);
    fe_end_process(FE_EXIT_CORE_FATAL);
}
