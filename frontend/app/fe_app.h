#pragma once
// Start-up, main loop and game control: the states the frontend moves
// between and the operations that move it.
#include <cstdint>

// The command line as fe_run reads it.
struct fe_cmdline {
    bool help;
    bool portable;
    bool no_menu;
    bool version_given;  // "--version" anywhere on the line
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

int fe_run(int argc, char **argv);

// Game control.
void fe_start_session();
void fe_end_session(bool autosave);
void fe_open_menu(int32_t page);
void fe_resume();
void fe_release_inputs();
void fe_audio_flush();
void fe_toggle_fullscreen();
