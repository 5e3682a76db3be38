#pragma once
// Start-up, main loop and game control: the states the frontend moves
// between and the operations that move it.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/fe_adapter.h"
#include "frontend/menu/fe_menu_types.h"

union SDL_Event;
struct SDL_Window;

// The command line as fe_run reads it.
struct fe_cmdline {
    bool help;
    bool portable;
    bool no_menu;
    bool version_given;  // "--version" anywhere on the line
    bool refused;        // a value that must not be guessed at: the program ends with 2
    int32_t fullscreen;  // -1 as the settings say, 0 windowed, 1 fullscreen
    int32_t scale;       // 0: as the settings say
    int32_t window_w;    // 0 x 0: no exact size
    int32_t window_h;
    int32_t rotate;      // -1: as the settings say
    char rom[2048];
    char profile[2048];
    char state[2048];
};


// Reads argv into cmd (and frame_limit / screenshot_path into g_fe).
void fe_parse_cmdline(int argc, char **argv, fe_cmdline *cmd);
// The usage text for the current adapter / application record.
void fe_print_usage(const char *program);
// The data folder's name for an application title (125 characters at most).
void fe_data_folder_name(const char *title, char *out, size_t capacity);
// The program's title (the game's without an app record): the data folder's
// name, the message boxes' title.
const char *fe_app_title();
// The window's title: the program's and the game's, shown as on screen.
void fe_window_title(char *out, size_t capacity);

// When "--screenshot" names a file of the program's own (settings, log,
// lock; with game_files also the ROM set played, and the NVRAM file and the
// states of the game loaded): a message naming both, else "".  The one list
// of them; the check touches nothing on disk.
std::string fe_screenshot_clash(bool game_files);

int fe_run(int argc, char **argv);
// fe_run's start-up alone: -1 when the loop is to run, else fe_run's result.
int fe_startup(int argc, char **argv);
// fe_run_multi's checks and version choice, then fe_startup (for drivers
// that run the loop passes themselves).
int fe_startup_multi(const fe_app *app, int argc, char **argv);
// Where start-up finds the per-user data folder unless portable
// (fe_user_data_folder); tests give a run one of its own, which on Windows
// no variable can.
extern bool (*fe_find_user_data_folder)(const char *org, const char *app, char *out, size_t capacity, char *why,
                                        size_t why_capacity);

// The clock, the sleep and the display's refresh rate (Hz, 0 when it
// cannot be read) of the main loop; tests replace them.
extern uint64_t (*fe_clock_now)();
// Ticks of fe_clock_now in a second.
uint64_t fe_clock_frequency();
extern void (*fe_clock_sleep)(uint32_t ms);
extern int32_t (*fe_display_refresh_hz)();
// Waits up to ms for an event (true with it in *e), for a loop with
// nothing to draw.
extern bool (*fe_wait_event)(SDL_Event *e, uint32_t ms);
// The picture just drawn changes by itself at `when` (loop clock; now or
// earlier: in the next frame).  A loop with nothing to draw waits for
// events until the earliest such time.
void fe_redraw_at(uint64_t when);
// The requests from outside to end the program: SIGTERM, SIGINT and SIGHUP;
// on Windows the console's Ctrl+C, Ctrl+Break and close, and the end of the
// session a console is told of.  Each system's file (fe_quit_posix.cpp,
// fe_quit_win32.cpp) holds the one list of them, with their names, that
// catching them, a box's wait and the exit line go by.
// From the call on (the program's first line, and start-up's), they ask for
// the end: before the window is shown the start ends, from then on the main
// loop quits as on the window's close.  A signal the run was started
// ignoring (Ctrl+C on Windows) stays ignored.
void fe_catch_quit_signals();
// The quit request received and not yet taken (0: none); fe_take_quit_signal
// takes it, for the main loop's quit or the start's end.
int fe_quit_signal();
int fe_take_quit_signal();
// The name of such a request ("SIGTERM", "CTRL_C_EVENT"; the list's first
// for any other).
const char *fe_quit_signal_name(int sig);
// While `status` is not 0 (a box is up, and the main loop waits for it),
// a quit request ends the process at once with `status`, writing nothing
// more; 0 lets them ask the main loop again.
void fe_quit_ends_process(int status);
// One pass of the main loop; false once a quit was requested.
bool fe_loop_pass();
// Everything after the loop; returns fe_run's result.
int fe_shutdown();
// The part of the shutdown that frees, saving nothing: a movie stopped, the
// rewind ring, the slot thumbnails, audio, controllers, the textures, the
// ROM browser's listing and the settings store.  The adapter, the window,
// the renderer, the frame and audio buffers, the log and the data folder
// are left to the caller.  A fresh context then holds nothing SDL still does.
void fe_release_run();

// Exit statuses of their own: the emulated CPU reached a state the core
// cannot handle; the connection to the display was lost.
enum { FE_EXIT_CORE_FATAL = 3, FE_EXIT_DISPLAY_LOST = 4 };
// The core's last words, from inside its call stack: the reason logged and
// shown, NVRAM and settings saved (the box says whether they were), the
// autosave left as it was (the machine
// cannot be resumed), then the process ends with FE_EXIT_CORE_FATAL.  From
// its first step on, a lost display only ends the process with that status.
[[noreturn]] void fe_core_fatal(const char *reason);
// Whether SDL's video driver has no screen (dummy, offscreen, evdev): what
// SDL falls back to when no display can be reached.
bool fe_video_shows_nothing();
// Whether a system message box can be shown: a video driver with a screen,
// and a run someone attends (no --frames).
bool fe_box_can_be_shown();
// Every system message box the program shows, when one can be shown: the
// text wrapped at 60 columns, the box on the screen, gone with the process
// however that ends.  Where a window manager runs it is the parent window's
// (when one is given), over it; without one it is centred on the screen.
// While it is up, a quit request (SIGTERM, SIGINT or SIGHUP; Ctrl+C and
// the console's other events on Windows) ends the process at once with
// `status` (the box's reason, already logged and saved), writing nothing
// more.  Only the line feeds `breaks` flags (fe_format_breaks) are the box's
// own; the others came in a name and are shown as escapes.
void fe_show_box(const char *text, SDL_Window *parent, int status, const char *breaks = nullptr);
// The text in lines of at most `columns` characters (UTF-8 sequences kept
// whole), broken at blanks, a longer word split; its newlines kept.  Cut to
// fit out.
void fe_wrap_text(const char *text, size_t columns, char *out, size_t capacity);
// The title of every system message box: the program's title (a profile's
// text) as shown, its control bytes as escapes.
std::string fe_box_title();
// A box's text as it is shown: its control bytes as escapes, but for its
// own line breaks (as fe_show_box), wrapped at 60 columns.
std::string fe_box_lines(const char *text, const char *breaks = nullptr);
// A lost X display connection, or an X error on the program's own window
// (another client destroyed it), ends the process with FE_EXIT_DISPLAY_LOST
// and a log line, before the X library ends it.  Start-up calls this with false
// before SDL reaches the display (a loss then only ends the process), and
// with true once the window is open: a loss ends the process as a window
// close would (autosave, NVRAM, settings).  Shutdown calls it with false
// once it has saved.  Windows has no such loss; the session's end (a
// sign-out, a shutdown) under the window is taken the same way
// (fe_last_words_win32.cpp).
void fe_watch_display(bool save);
// Ends the process as a lost display does (fe_watch_display) once the
// display's connection is closed at the server's end, which the X library
// sees only when it reads: a pass that sends and draws nothing may never
// make it.  The main loop asks once a pass; nothing to ask on Windows.
void fe_notice_display_loss();
// From the call on (the program's first line, and start-up's), a fault the
// program does not handle (a bad memory access, an illegal instruction)
// ends it as the system ends it: on POSIX systems by its signal; on Windows
// the fault is logged and, where a box can be shown, shown, and the process
// ends with the exception's code.  Nothing is saved after a fault: what is
// in memory can no longer be trusted, and the files keep the last good
// saves.
void fe_catch_crashes();

// One game frame.
void fe_frame_step();

// Game control.
void fe_start_session();
void fe_end_session(bool autosave);
// The player's quit (the window closed, the menu's Exit): the run is
// ending from here on, a game in progress ends (autosaved as the settings
// say), and the main loop stops after this pass.
void fe_quit();
void fe_open_menu(int32_t page);
void fe_resume();
void fe_toggle_fullscreen();
// The window size for a scale (no desktop fit: fe_fitted_window_size).
void fe_window_size_for_scale(int32_t scale, int32_t *w, int32_t *h);
