// Display, Audio, Controls, Player Controllers, Hotkeys, Gameplay, Gadgets
// and the gadget editor.
#include <unistd.h>

#include "frontend/menu/fe_menu.h"
#include "tests/frontend/pages/pages_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

// Checks the settings pages by pressing rows found by label, then comparing the field in
// g_fe.settings, the value drawn and the line written to the settings file. A step_case is one row
// of the table behind the StepLimits test: it names a page, a row and a field, the value to start
// from, the presses to make and the number and text expected at the end. The other tests set g_fe
// by hand before opening a page. A press changes the field directly, but drawn values and greyed
// rows follow only with the next frame, and leaving a page writes the file.
struct step_case {
    // Appears in the failure message only, to tell which table row went wrong.
    const char *what;
    int32_t page;
    const char *label;
    // A pointer to member lets one test body set and read whichever setting the case names.
    int32_t fe_settings::*field;
    int32_t start;
    bool right;
    // For the limits this is more than the distance needs, so that running on past the end is
    // tested too: brightness goes from 100 to 150 in 10 steps of 5, and the case presses 30 times.
    int presses;
    int32_t expected;
    const char *shown;
};

class StepLimits : public PagesTest, public ::testing::WithParamInterface<step_case> {};

TEST_P(StepLimits, StopsAtTheEnds) {
    const step_case &c = GetParam();
    g_fe.settings.rewind = 1; // the rewind budget is greyed without it
    // The start value is set before the page opens and need not be a default; cases begin near an
    // end to reach it in few presses.
    g_fe.settings.*c.field = c.start;
    open(c.page);
    for (int i = 0; i < c.presses; i++) on_row(c.label, c.right ? press_right() : press_left());
    EXPECT_EQ(g_fe.settings.*c.field, c.expected) << c.what;
    // The field is already right after the last press; the text needs a fresh frame.
    frame();
    EXPECT_EQ(value_of(c.label), c.shown) << c.what;
}

// Amounts stop at their ends, while lists of choices go round: Phosphor Mask steps from 3 to 0,
// and Menu Accent steps left from 0 to 6. Gamma is held in hundredths, so 50 is drawn as "0.50"
// and 200 as "2.00".
const step_case step_cases[] = {
    {"brightness ceiling", FE_PAGE_DISPLAY, "Brightness", &fe_settings::brightness, 100, true, 30, 150, "150%"},
    {"brightness floor", FE_PAGE_DISPLAY, "Brightness", &fe_settings::brightness, 100, false, 30, 50, "50%"},
    {"gamma ceiling", FE_PAGE_DISPLAY, "Gamma", &fe_settings::gamma, 100, true, 30, 200, "2.00"},
    {"gamma floor", FE_PAGE_DISPLAY, "Gamma", &fe_settings::gamma, 100, false, 30, 50, "0.50"},
    {"scanlines in tens", FE_PAGE_DISPLAY, "Scanlines", &fe_settings::scanlines, 0, true, 3, 30, "30%"},
    {"window size ceiling", FE_PAGE_DISPLAY, "Window Size", &fe_settings::window_scale, 3, true, 9, 8, "8x"},
    {"mask wraps", FE_PAGE_DISPLAY, "Phosphor Mask", &fe_settings::mask, 3, true, 1, 0, "Off"},
    {"accent wraps back", FE_PAGE_DISPLAY, "Menu Accent", &fe_settings::accent, 0, false, 1, 6, "Per profile"},
    {"volume floor", FE_PAGE_AUDIO, "Master Volume", &fe_settings::volume, 10, false, 5, 0, "0%"},
    {"latency ceiling", FE_PAGE_AUDIO, "Latency Target", &fe_settings::latency_ms, 240, true, 3, 250, "250 ms"},
    {"latency floor", FE_PAGE_AUDIO, "Latency Target", &fe_settings::latency_ms, 24, false, 3, 16, "16 ms"},
    {"dead zone floor", FE_PAGE_CONTROLS, "Stick Dead Zone", &fe_settings::deadzone, 15, false, 5, 5, "5%"},
    {"dead zone ceiling", FE_PAGE_CONTROLS, "Stick Dead Zone", &fe_settings::deadzone, 80, true, 5, 90, "90%"},
    {"menu combination wraps", FE_PAGE_CONTROLS, "Quick Menu (controller)", &fe_settings::menu_combo, 3, true, 1, 0,
     "Back + Start"},
    {"rewind budget ceiling", FE_PAGE_EXTRAS, "Rewind Memory Limit", &fe_settings::rewind_mb, 496, true, 3, 512, "512 MB"},
    {"rewind budget floor", FE_PAGE_EXTRAS, "Rewind Memory Limit", &fe_settings::rewind_mb, 32, false, 3, 16, "16 MB"},
};
// Makes each table row a test of its own, so one failing limit does not hide the others.
INSTANTIATE_TEST_SUITE_P(Pages, StepLimits, ::testing::ValuesIn(step_cases));

TEST_F(PagesTest, SelectStepsForward) {
    g_fe.settings.brightness = 100;
    open(FE_PAGE_DISPLAY);
    select_row("Brightness");
    EXPECT_EQ(g_fe.settings.brightness, 105);
    select_row("Scaling");
    EXPECT_EQ(g_fe.settings.scale_mode, 1);
    // Select steps forward like a right press, and with two scaling modes the second select comes
    // back to 0.
    select_row("Scaling");
    EXPECT_EQ(g_fe.settings.scale_mode, 0);
}

TEST_F(PagesTest, WindowSizeGreyedInFullscreen) {
    g_fe.settings.fullscreen = 1;
    g_fe.settings.window_scale = 3;
    open(FE_PAGE_DISPLAY);
    ASSERT_NE(row("Window Size"), nullptr);
    EXPECT_FALSE(row("Window Size")->enabled);
    EXPECT_EQ(value_of("Mode"), "Fullscreen");
    // A greyed row can still be highlighted, so the press itself has to be ignored, not just the
    // look changed.
    on_row("Window Size", press_right());
    EXPECT_EQ(g_fe.settings.window_scale, 3);
}

TEST_F(PagesTest, WindowSizeResizesTheWindowTurnedForOddRotations) {
    // The page resizes g_fe.window itself, so a real SDL window is needed; 320 x 240 is the size
    // at scale 1.
    g_fe.window = SDL_CreateWindow("t", 0, 0, 320, 240, 0);
    ASSERT_NE(g_fe.window, nullptr);
    g_fe.settings.fullscreen = 0;
    g_fe.settings.window_scale = 1;
    g_fe.settings.rotation = 0;
    open(FE_PAGE_DISPLAY);
    on_row("Window Size", press_right());
    int w = 0, h = 0;
    SDL_GetWindowSize(g_fe.window, &w, &h);
    // One step right makes the scale 2: 2 x 320 by 2 x 240.
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // A quarter turn swaps the sides: the step back to scale 1 gives 240 x 320, not 320 x 240.
    g_fe.settings.rotation = 1;
    on_row("Window Size", press_left());
    SDL_GetWindowSize(g_fe.window, &w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
}

TEST_F(PagesTest, RotationNamesTheOriginal) {
    // Rotation counts quarter turns, so 1 is 90 degrees and the next step is 180. The note
    // "(original)" goes to the value that equals the adapter's own rotation.
    g_fe.adapter_copy.rotation = 1;
    g_fe.settings.rotation = 1;
    open(FE_PAGE_DISPLAY);
    EXPECT_EQ(value_of("Rotation"), "90 (original)");
    on_row("Rotation", press_right());
    frame();
    EXPECT_EQ(value_of("Rotation"), "180");
}

TEST_F(PagesTest, AspectNamesFollowTheGame) {
    open(FE_PAGE_DISPLAY);
    EXPECT_EQ(value_of("Aspect Ratio"), "Original 4:3");
    // The ratio is named only while the adapter's aspect is 4:3; at 1.5 the row says just
    // "Original".
    g_fe.adapter_copy.aspect = 1.5;
    frame();
    EXPECT_EQ(value_of("Aspect Ratio"), "Original");
}

TEST_F(PagesTest, MaskStrengthGreyedWithoutMask) {
    g_fe.settings.mask = 0;
    open(FE_PAGE_DISPLAY);
    EXPECT_FALSE(row("Mask Strength")->enabled);
    // Whether the row is enabled is worked out again with each frame, so the page need not be
    // reopened.
    g_fe.settings.mask = 2;
    frame();
    EXPECT_TRUE(row("Mask Strength")->enabled);
}

TEST_F(PagesTest, RestoreDefaultsTouchesOnlyTheDisplay) {
    g_fe.settings.brightness = 140;
    g_fe.settings.scanlines = 50;
    g_fe.settings.border = 2;
    // The accent sits on the Display page too, yet it must survive the restore, as the volume,
    // dead zone and bindings of other pages do.
    g_fe.settings.accent = 3;
    g_fe.settings.volume = 20;
    g_fe.settings.deadzone = 60;
    g_fe.bindings[0].key = 5;
    open(FE_PAGE_DISPLAY);
    select_row("Restore Defaults");
    EXPECT_EQ(g_fe.settings.brightness, 100);
    EXPECT_EQ(g_fe.settings.scanlines, 0);
    // The default border is 1, not 0, so clearing the display fields to zero would not pass as a
    // restore.
    EXPECT_EQ(g_fe.settings.border, 1);
    EXPECT_EQ(g_fe.settings.accent, 3);
    EXPECT_EQ(g_fe.settings.volume, 20);
    EXPECT_EQ(g_fe.settings.deadzone, 60);
    EXPECT_EQ(g_fe.bindings[0].key, 5);
    EXPECT_STREQ(g_fe.toast_text, "Display settings restored");
}

TEST_F(PagesTest, LeavingEachSettingsPageWritesTheFile) {
    for (int32_t page : {FE_PAGE_DISPLAY, FE_PAGE_AUDIO, FE_PAGE_CONTROLS, FE_PAGE_PLAYER_CONTROLLERS, FE_PAGE_HOTKEYS, FE_PAGE_GAMEPLAY,
                         FE_PAGE_GADGETS, FE_PAGE_GADGET_EDITOR, FE_PAGE_EXTRAS}) {
        // The file is removed before each page, so one found afterwards was written by leaving
        // that page and not by an earlier pass.
        unlink(g_fe.settings_path);
        open(page);
        back();
        EXPECT_EQ(top_page(), FE_PAGE_MAIN) << "page " << page;
        EXPECT_FALSE(settings_file().empty()) << "page " << page;
    }
}

TEST_F(PagesTest, DisplayChangeReachesTheFile) {
    open(FE_PAGE_DISPLAY);
    on_row("Scanlines", press_right());
    // From its default of 1, one step left takes the border to 0; Scanlines moves from 0 to 10 in
    // one step.
    on_row("Background", press_left());
    back();
    EXPECT_EQ(saved("display", "scanlines"), "10");
    EXPECT_EQ(saved("display", "border"), "0");
}

TEST_F(PagesTest, AudioWithoutDevicesReadsSystemDefault) {
    open(FE_PAGE_AUDIO);
    ASSERT_NE(row("Output Device"), nullptr);
    // The checks below hold only where SDL lists no output device, so they are skipped on a
    // machine that has one.
    if (SDL_GetNumAudioDevices(0) > 0) GTEST_SKIP() << "this machine lists output devices";
    EXPECT_FALSE(row("Output Device")->enabled);
    EXPECT_EQ(value_of("Output Device"), "System default");
    EXPECT_FALSE(row("Output Format")->enabled);
    EXPECT_EQ(value_of("Music / Effects Volume"), "Not exposed");
}

// Time without a device is said apart from underruns and drops.
TEST_F(PagesTest, AudioDiagnosticsSayTheTimeWithoutADevice) {
    g_fe.audio_underruns = 3;
    g_fe.audio_drops = 1;
    open(FE_PAGE_AUDIO);
    EXPECT_EQ(value_of("Diagnostics"), "3 underruns, 1 drops");
    // The row is left out altogether while no time has been lost, rather than drawn as zero.
    EXPECT_EQ(row("Without a Device"), nullptr);
    // Held in milliseconds and drawn in seconds with one decimal: 35000 becomes "35.0 s". The
    // underrun and drop counts must not move with it.
    g_fe.audio_life.lost_ms = 35000;
    frame();
    EXPECT_EQ(value_of("Diagnostics"), "3 underruns, 1 drops");
    EXPECT_EQ(value_of("Without a Device"), "35.0 s");
}

TEST_F(PagesTest, MuteToggles) {
    open(FE_PAGE_AUDIO);
    // On a row with two values a left press turns it over just as a right press would move it on.
    on_row("Mute", press_left());
    EXPECT_EQ(g_fe.settings.mute, 1);
    back();
    EXPECT_EQ(saved("audio", "mute"), "1");
}

// Controls: the 23 fake inputs follow the fixed rows.
TEST_F(PagesTest, ControlsRowsFollowTheInputTable) {
    open(FE_PAGE_CONTROLS);
    // Four fixed rows, one for each of the 23 inputs, and the restore row last; input i is
    // therefore drawn in row i + 4.
    ASSERT_EQ(rows.size(), 4u + 23u + 1u);
    EXPECT_EQ(rows[0].label, "Quick Menu (controller)");
    EXPECT_EQ(rows[4].label, "P1 Up");
    EXPECT_EQ(rows.back().label, "Restore Default Controls");
}

TEST_F(PagesTest, DeleteClearsAllThreeBindings) {
    open(FE_PAGE_CONTROLS);
    // Makes sure there is a binding to clear; without one the check after the press would prove
    // nothing.
    EXPECT_NE(value_of("P1 Start"), "- / -   |   -");
    on_row("P1 Start", press_aux(2));
    // An index into the bindings, which is also the input's place in the adapter's table, so it
    // changes if inputs are added before it.
    int i = 8; // "P1 Start"
    EXPECT_EQ(g_fe.bindings[i].key, -1);
    EXPECT_EQ(g_fe.bindings[i].alt_key, -1);
    EXPECT_EQ(g_fe.bindings[i].pad_binding, -1);
    frame();
    EXPECT_EQ(value_of("P1 Start"), "- / -   |   -");
    back();
    // All three slots go into one entry, with -1 for a slot that has no binding.
    EXPECT_EQ(saved("input", "fake_p1_start"), "-1,-1,-1");
}

TEST_F(PagesTest, BindingRowsStartTheCaptureOfEachSlot) {
    struct {
        fe_ui_input input;
        int32_t slot;
    } cases[] = {{press_select(), 0}, {press_right(), 1}, {press_aux(1), 2}};
    for (const auto &c : cases) {
        // Opened again on each pass, because the last one ended on the capture page.
        open(FE_PAGE_CONTROLS);
        on_row("P1 Button A", c.input);
        EXPECT_EQ(top_page(), FE_PAGE_CAPTURE);
        EXPECT_EQ(g_fe.capture_slot, c.slot);
        EXPECT_EQ(g_fe.capture_target, 4);
        EXPECT_FALSE(g_fe.capture_hotkey);
    }
    open(FE_PAGE_CONTROLS);
    // Left has no slot on a binding row, so no capture may start.
    on_row("P1 Button A", press_left());
    EXPECT_EQ(top_page(), FE_PAGE_CONTROLS);
}

TEST_F(PagesTest, BindingTextNamesKeysAndButtons) {
    // The third value comes to 102, the same code that is given to fe_pad_input_name below; the
    // expected text thus follows the function's wording instead of repeating it.
    g_fe.bindings[0] = {SDL_SCANCODE_UP, SDL_SCANCODE_W, 100 + 2 * 1 + 0};
    open(FE_PAGE_CONTROLS);
    char pad[48];
    fe_pad_input_name(102, pad);
    EXPECT_EQ(value_of("P1 Up"), std::string("Up / W   |   ") + pad);
}

TEST_F(PagesTest, HotkeysListTheElevenWithTheirCapture) {
    open(FE_PAGE_HOTKEYS);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].label, "Quick Menu");
    EXPECT_EQ(rows[7].label, "Rewind (hold)");
    EXPECT_EQ(rows[10].label, "Reset Game");
    EXPECT_EQ(value_of("Pause"), "Pause / P   |   -");
    on_row("Screenshot", press_aux(1));
    EXPECT_EQ(top_page(), FE_PAGE_CAPTURE);
    // Tells the capture page which table to write to: target 5 here is a hotkey, while the same
    // number from the Controls page would mean an input.
    EXPECT_TRUE(g_fe.capture_hotkey);
    EXPECT_EQ(g_fe.capture_target, 5);
    EXPECT_EQ(g_fe.capture_slot, 2);
}

TEST_F(PagesTest, RestoreDefaultControlsAsksFirst) {
    open(FE_PAGE_CONTROLS);
    select_row("Restore Default Controls");
    EXPECT_EQ(top_page(), FE_PAGE_CONFIRM);
    // The confirmation page is shared, and confirm_kind records which question is being asked: 8
    // for the mappings, 3 for the restart in GameplayWithoutSwitches.
    EXPECT_EQ(g_fe.confirm_kind, 8);
    EXPECT_STREQ(g_fe.confirm_text, "Restore all default keyboard and controller mappings?");
}

TEST_F(PagesTest, PlayerControllersStayInRange) {
    // Controllers are counted from 0 but shown from 1, so 7 reads "Controller 8"; -1 stands for
    // automatic.
    g_fe.settings.p_controller[0] = 7;
    g_fe.settings.p_controller[1] = -1;
    open(FE_PAGE_PLAYER_CONTROLLERS);
    EXPECT_EQ(value_of("Player 1"), "Controller 8 (not connected)");
    EXPECT_EQ(value_of("Player 2"), "Automatic");
    select_row("Player 1");
    // 7 is the top of the range: select neither goes past it nor wraps to automatic. Below, left
    // at -1 stays put in the same way.
    EXPECT_EQ(g_fe.settings.p_controller[0], 7);
    on_row("Player 2", press_left());
    EXPECT_EQ(g_fe.settings.p_controller[1], -1);
    // A chosen controller that is not connected keeps its number on screen and in the file, so the
    // choice is not lost while it is unplugged.
    g_fe.settings.p_controller[1] = 2;
    frame();
    EXPECT_EQ(value_of("Player 2"), "Controller 3 (not connected)");
    ASSERT_NE(row("No controllers connected"), nullptr);
    EXPECT_FALSE(row("No controllers connected")->enabled);
    back();
    EXPECT_EQ(saved("input", "p2_controller"), "2");
}

TEST_F(PagesTest, PlayerRowsFollowThePlayerCount) {
    struct {
        int32_t players;
        size_t rows;
    } cases[] = {{3, 3}, {0, 2}, {1, 1}, {6, 4}};
    for (const auto &c : cases) {
        g_fe.adapter_copy.players = c.players;
        open(FE_PAGE_PLAYER_CONTROLLERS);
        size_t players = 0;
        // Adds one for each label that begins with "Player "; rfind with position 0 matches at the
        // start only, which leaves out the rows listing controllers.
        for (const drawn_row &r : rows) players += r.label.rfind("Player ", 0) == 0;
        EXPECT_EQ(players, c.rows) << c.players << " players";
    }
}

// The fake game's bank 0: "Lives" (mask 3) and "Demo Sound" (mask 4).
TEST_F(PagesTest, GameplayStepsTheOptionsOfEachSwitch) {
    g_fe.settings.dsw[0] = 0xFFF8; // Lives bits 0: no option matches
    open(FE_PAGE_GAMEPLAY);
    // Bits that match no option still show a real choice, here "1", instead of an empty value.
    EXPECT_EQ(value_of("Lives"), "1");
    on_row("Lives", press_right());
    EXPECT_EQ(g_fe.settings.dsw[0], 0xFFFA);
    on_row("Lives", press_left());
    on_row("Lives", press_left());
    // Only the bits under mask 3 have moved, from 0 to 2 and on to 3; the rest of the word is
    // still that of 0xFFF8.
    EXPECT_EQ(g_fe.settings.dsw[0], 0xFFFB);
    frame();
    EXPECT_EQ(value_of("Lives"), "3");
    // The bit of mask 4 is clear in 0xFFFB, as it was at the start, so stepping Lives has not
    // touched its neighbour.
    EXPECT_EQ(value_of("Demo Sound"), "Off");
    select_row("Restore Defaults");
    EXPECT_EQ(g_fe.settings.dsw[0], 0xFFFF);
    back();
    // Bank 0 is saved under the name dsw1, as a hexadecimal word.
    EXPECT_EQ(saved("gameplay", "dsw1"), "0xFFFF");
}

TEST_F(PagesTest, GameplayWithoutSwitches) {
    g_fe.adapter_copy.dip_count = 0;
    // With no switches to take defaults from, the restore must leave the word as it found it.
    uint16_t before = g_fe.settings.dsw[0];
    open(FE_PAGE_GAMEPLAY);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Restore Defaults");
    select_row("Restore Defaults");
    EXPECT_EQ(g_fe.settings.dsw[0], before);
    // The restart row is offered only while a game runs, so the next frame has one row more.
    g_fe.game_started = true;
    frame();
    ASSERT_EQ(rows.size(), 2u);
    select_row("Restart Now to Apply");
    EXPECT_EQ(top_page(), FE_PAGE_CONFIRM);
    EXPECT_EQ(g_fe.confirm_kind, 3);
}

TEST_F(PagesTest, GadgetsToggleAndKeepTheirPlace) {
    open(FE_PAGE_GADGETS);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3].label, "Frame Counter");
    EXPECT_EQ(value_of("FPS"), "Off");
    // Place and offset are set while the gadget is off, to show that turning it on and off again
    // changes nothing but the enabled flag.
    g_fe.settings.gadget_cfg[0].position = 3;
    g_fe.settings.gadget_cfg[0].offset_x = 16;
    on_row("FPS", press_right());
    frame();
    EXPECT_EQ(value_of("FPS"), "On  -  Bottom right");
    on_row("FPS", press_left());
    EXPECT_EQ(g_fe.settings.gadget_cfg[0].enabled, 0);
    EXPECT_EQ(g_fe.settings.gadget_cfg[0].position, 3);
    EXPECT_EQ(g_fe.settings.gadget_cfg[0].offset_x, 16);
    // Left and right toggle a gadget, while select opens its editor; the fifth row gives index 4.
    select_row("Input Word");
    EXPECT_EQ(top_page(), FE_PAGE_GADGET_EDITOR);
    EXPECT_EQ(g_fe.editing_gadget, 4);
}

TEST_F(PagesTest, GadgetEditorClampsTheOffsets) {
    g_fe.editing_gadget = 1;
    open(FE_PAGE_GADGET_EDITOR);
    // The presses run on past the ends, so what is left is the limit itself: 400 across and -300
    // upwards.
    for (int i = 0; i < 51; i++) on_row("Offset X", press_right());
    EXPECT_EQ(g_fe.settings.gadget_cfg[1].offset_x, 400);
    for (int i = 0; i < 40; i++) on_row("Offset Y", press_left());
    EXPECT_EQ(g_fe.settings.gadget_cfg[1].offset_y, -300);
    on_row("Position", press_left());
    EXPECT_EQ(g_fe.settings.gadget_cfg[1].position, 5); // from top left, wrapping
    select_row("Size");
    // Select only steps forward, so ending at size 0 means that the sizes wrap round.
    select_row("Size");
    EXPECT_EQ(g_fe.settings.gadget_cfg[1].size, 0);
    back();
    // One entry holds the whole gadget: the second number is its position and the last two are the
    // X and Y offsets.
    EXPECT_EQ(saved("gadgets", "frame_time"), "0,5,0,400,-300");
}

} // namespace
