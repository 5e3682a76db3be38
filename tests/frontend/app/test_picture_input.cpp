// Picture rectangle, colour table, masks, frame fetch, bindings and pulses,
// audio buffer sizes: the pure parts of the pipeline.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/video/fe_picture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

// Checks small pieces of the frontend one by one, from picture placement and pixel conversion to
// input pulses, audio buffer sizes and the data folder's name, without running the main loop.
// Tests that depend on frontend state first zero the shared g_fe and hook the fake adapter into
// it, then set fields by hand. The others pass plain values in and compare what comes back.
void use_fake_game()
{
    memset(&g_fe, 0, sizeof g_fe);
    // The adapter pointer leads to g_fe's own copy, so a test can swap a callback there and the
    // next call of this function undoes it.
    g_fe.adapter_copy = fake_adapter();
    g_fe.adapter = &g_fe.adapter_copy;
}

// The wanted rectangle is the one before turning: at rotation 3 in 1280x720, 720x540 ends up 540
// across and 720 down, centred on (640, 360).
TEST(FePicture, RectangleTable)
{
    use_fake_game();
    struct row {
        int32_t ww, wh, rotation, scale_mode, aspect_mode;
        SDL_Rect want;
        const char *why;
    } rows[] = {
        {1280, 720, 3, 0, 0, {280, 90, 720, 540}, "fit, turned: height runs across"},
        {1280, 720, 3, 1, 0, {320, 120, 640, 480}, "integer, turned: 5, 4, 3 too wide, 2 fits"},
        {1920, 1080, 0, 0, 0, {240, 0, 1440, 1080}, "fit, upright"},
        {1920, 1080, 0, 1, 1, {320, 60, 1280, 960}, "integer, square pixels: scale 4"},
        {200, 150, 0, 1, 0, {-60, -45, 320, 240}, "smaller than one frame: scale 1, centred"},
        {1000, 240, 0, 0, 0, {340, 0, 320, 240}, "fit limited by height"},
        {320, 1000, 0, 0, 0, {0, 380, 320, 240}, "fit limited by width"},
    };
    for (const row &r : rows) {
        g_fe.settings.rotation = r.rotation;
        g_fe.settings.scale_mode = r.scale_mode;
        g_fe.settings.aspect_mode = r.aspect_mode;
        SDL_Rect got = fe_picture_rect(r.ww, r.wh);
        EXPECT_EQ(got.x, r.want.x) << r.why;
        EXPECT_EQ(got.y, r.want.y) << r.why;
        EXPECT_EQ(got.w, r.want.w) << r.why;
        EXPECT_EQ(got.h, r.want.h) << r.why;
    }
}

TEST(FePicture, ColourTable)
{
    uint8_t lut[256];
    fe_build_colour_lut(lut, 100, 100);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(lut[i], i);
    fe_build_colour_lut(lut, 150, 100);
    // At brightness 150, 169 comes to 253.5 and 170 to exactly 255, so these two sit on either
    // side of the limit.
    EXPECT_LT(lut[169], 255);
    EXPECT_EQ(lut[170], 255); // saturated from 170 up
    EXPECT_EQ(lut[171], 255);
    EXPECT_EQ(lut[100], 150);
    fe_build_colour_lut(lut, 100, 200);
    EXPECT_GT(lut[64], 64); // gamma above 100 brightens the mid-tones
    EXPECT_EQ(lut[255], 255);
    EXPECT_EQ(lut[0], 0);
}

TEST(FePicture, MaskPixels)
{
    uint32_t px[12 * 4];
    fe_build_mask_pixels(px, 12, 4, 1, 30);
    EXPECT_EQ(px[0], 0xFFFFCDCDu);  // d = 205: red lit
    EXPECT_EQ(px[1], 0xFFCDFFCDu);
    EXPECT_EQ(px[2], 0xFFCDCDFFu);
    EXPECT_EQ(px[12 + 0], px[0]);    // every row alike
    fe_build_mask_pixels(px, 12, 4, 1, 0);
    for (uint32_t p : px)
        ASSERT_EQ(p, 0xFFFFFFFFu); // strength 0 leaves the picture unchanged
    fe_build_mask_pixels(px, 12, 4, 2, 100); // d = 85
    EXPECT_EQ(px[0], 0xFFFF5555u);
    // Rounded down, 255 x 9/10 is 229 and 85 x 9/10 is 76.
    EXPECT_EQ(px[12], 0xFF000000u | 229u << 16 | 76u << 8 | 76u); // odd row x 9/10
    EXPECT_EQ(px[24], 0xFF000000u | 85u << 16 | 85u << 8 | 255u); // row 2: phase + 2
    fe_build_mask_pixels(px, 12, 4, 3, 100);
    // Pixels 0 to 2 are triad 0 and 3 to 5 triad 1; row 1 darkens the odd triad, row 3 the even
    // one.
    EXPECT_EQ(px[12 + 3], 0xFF555555u); // row 1: odd triad dark
    EXPECT_EQ(px[12 + 0], 0xFFFF5555u); // row 1: even triad shown
    EXPECT_EQ(px[36 + 0], 0xFF555555u); // row 3: even triad dark
    EXPECT_EQ(px[36 + 3], 0xFFFF5555u);
}

void rgb555_frame(uint16_t *dst)
{
    dst[0] = 0x7FFF;
    // A 1 in each five-bit channel, which must widen to 8; a full 31 must widen to 255.
    dst[1] = 0x0421;
    dst[2] = 0xFC00; // bit 15 ignored
}

TEST(FePicture, Rgb555FetchAndUpload)
{
    use_fake_game();
    g_fe.adapter_copy.get_frame_xrgb8888 = nullptr;
    g_fe.adapter_copy.get_frame_rgb555 = rgb555_frame;
    static uint32_t xrgb[320 * 240], upload[320 * 240];
    static uint16_t rgb555[320 * 240];
    g_fe.frame_xrgb = xrgb;
    g_fe.frame_upload = upload;
    g_fe.frame_rgb555 = rgb555;
    fe_fetch_frame();
    EXPECT_EQ(xrgb[0], 0x00FFFFFFu);
    EXPECT_EQ(xrgb[1], 0x00080808u);
    EXPECT_EQ(xrgb[2], 0x00FF0000u);
    g_fe.settings.brightness = 100;
    g_fe.settings.gamma = 100;
    // The upload rebuilds the colour table only when told it is stale. At 100 and 100 the table
    // changes nothing, so only the top byte differs from the fetched pixel: 00 becomes FF.
    g_fe.lut_dirty = true;
    fe_upload_frame();
    EXPECT_EQ(upload[1], 0xFF080808u);
    EXPECT_FALSE(g_fe.lut_dirty);
}

// The size doubles at 24, 44, 88 and 172, and the rows test the last latency before each step and
// the first one on it.
TEST(FeAudio, BufferFramesByLatency)
{
    struct row {
        int32_t latency, frames;
    } rows[] = {{16, 256}, {23, 256}, {24, 512}, {43, 512}, {44, 1024}, {64, 1024},
                {87, 1024}, {88, 2048}, {171, 2048}, {172, 4096}, {250, 4096}};
    for (const row &r : rows)
        EXPECT_EQ(fe_audio_buffer_frames(r.latency), r.frames) << r.latency;
}

TEST(FeInput, PulseLastsFiveFramesHoweverLongTheKeyIsHeld)
{
    use_fake_game();
    SDL_Init(0);
    // Only Coin 1 bound, to key 5.
    int32_t coin = -1;
    for (int32_t i = 0; i < g_fe.adapter->input_count; i++) {
        g_fe.bindings[i] = fe_binding{-1, -1, -1};
        if (strcmp(g_fe.adapter->inputs[i].name, "fake_coin1") == 0)
            coin = i;
    }
    // Stops here if the fake has no such input, since coin would still be -1 and index before the
    // arrays.
    ASSERT_GE(coin, 0);
    ASSERT_EQ(g_fe.adapter->inputs[coin].mask, 1u << 16);
    ASSERT_EQ(g_fe.adapter->inputs[coin].pulse_frames, 5);
    g_fe.bindings[coin] = fe_binding{SDL_SCANCODE_5, -1, -1};
    // The keyboard state is SDL's own array; press keys by writing it.
    Uint8 *keys = (Uint8 *)SDL_GetKeyboardState(nullptr);
    keys[SDL_SCANCODE_5] = 1;
    int coin_frames = 0;
    // Each call stands for one frame, so the key is held for 60 frames while the bit may show in
    // only 5.
    for (int f = 0; f < 60; f++)
        if (fe_input_word_from_bindings() & (1u << 16))
            coin_frames++;
    EXPECT_EQ(coin_frames, 5);
    // A release and a new press start a new pulse.
    keys[SDL_SCANCODE_5] = 0;
    // This call's result is not needed, but without it the release would go unseen and the next
    // press would look like the same hold.
    fe_input_word_from_bindings();
    keys[SDL_SCANCODE_5] = 1;
    EXPECT_TRUE(fe_input_word_from_bindings() & (1u << 16));
    // Released inputs wait for a release; release_wait holds everything back.
    fe_release_inputs();
    g_fe.release_wait = true;
    EXPECT_EQ(fe_input_word_from_bindings(), 0u);
    EXPECT_TRUE(g_fe.release_wait);
    keys[SDL_SCANCODE_5] = 0;
    // The call that sees the key up still returns 0; it only clears release_wait, so the press
    // after it is the first to count.
    EXPECT_EQ(fe_input_word_from_bindings(), 0u);
    EXPECT_FALSE(g_fe.release_wait);
    keys[SDL_SCANCODE_5] = 1;
    EXPECT_TRUE(fe_input_word_from_bindings() & (1u << 16));
    keys[SDL_SCANCODE_5] = 0;
    SDL_Quit();
}

TEST(FeInput, KeysAndUnboundBindings)
{
    use_fake_game();
    Uint8 keys[512] = {};
    keys[SDL_SCANCODE_B] = 1;
    const fe_binding alt{SDL_SCANCODE_A, SDL_SCANCODE_B, -1};
    const fe_binding none{-1, -1, -1};
    // Both codes lie past the 512 entries of keys, so they must be refused before the array is
    // read.
    const fe_binding wild{600, 9999, -1};
    EXPECT_TRUE(fe_binding_pressed(&alt, 1, keys));
    EXPECT_FALSE(fe_binding_pressed(&none, 0, keys));
    EXPECT_FALSE(fe_binding_pressed(&wild, 0, keys));
    // A controller binding with no controller open never fires.
    const fe_binding pad{-1, -1, SDL_CONTROLLER_BUTTON_DPAD_LEFT};
    g_fe.settings.p_controller[0] = 3;
    EXPECT_FALSE(fe_binding_pressed(&pad, 1, keys));
    EXPECT_FALSE(fe_binding_pressed(&pad, 7, keys));
}

TEST(FeStartup, DataFolderName)
{
    struct row {
        const char *title, *want;
    } rows[] = {
        {"A: B", "A - B"},
        {"A : B", "A - B"},
        {"Vantrelle Recomp", "Vantrelle Recomp"},
        {"a<b>c\"d/e\\f|g?h*i", "a_b_c_d_e_f_g_h_i"},
    };
    char out[128];
    for (const row &r : rows) {
        fe_data_folder_name(r.title, out, sizeof out);
        EXPECT_STREQ(out, r.want);
    }
    std::string long_title(300, 'x');
    fe_data_folder_name(long_title.c_str(), out, sizeof out);
    // The name is cut at 125 characters, though out could hold 127 and the terminator.
    EXPECT_EQ(strlen(out), 125u);
}

} // namespace
