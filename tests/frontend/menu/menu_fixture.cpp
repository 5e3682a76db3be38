/*
 * Runs the frontend's menus against two fake games and draws them into a memory surface whose
 * pixels can be read back. SDL starts once for the whole test program with dummy drivers; after
 * that SetUp refills the global g_fe and a fresh data folder, and resize builds the renderer, font
 * and game texture. A test then passes an input to frame, which runs one menu pass, and looks at
 * the pixels, the call counters or g_fe. Both games share the same callbacks, so the counters do
 * not tell them apart.
 */
#include "menu_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/png_write.h"
#include "frontend/state/fe_state.h"

#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_picture.h"
#include "tests/frontend/support/fe_test_release.h"
#include "tests/support/test_host.h"

int test_unload_calls = 0;
int test_reset_calls = 0;

namespace {
const fe_input_def k_inputs[] = {
    {"p1_up", "P1 Up", 1, 1u << 0, SDL_SCANCODE_UP, -1, 11, 0},
    {"p1_button1", "P1 Button 1", 1, 1u << 4, SDL_SCANCODE_Z, -1, 0, 0},
    {"coin1", "Coin 1", 0, 1u << 8, SDL_SCANCODE_5, -1, 4, 5},
};
bool validate(const char *path, char *err, size_t n)
{
    // The path's text alone decides: any path containing "good" passes and no file is opened, so
    // both outcomes can be had without a ROM.
    if (strstr(path, "good"))
        return true;
    snprintf(err, n, "missing file %s", "prog.u1");
    return false;
}
bool load(const char *path, char *err, size_t n) { return validate(path, err, n); }
void unload() { ++test_unload_calls; }
void set_inputs(uint32_t) {}
void reset() { ++test_reset_calls; }
void apply_dips(const uint16_t *) {}
int32_t run_frame(int16_t *, int32_t *frames, char *, size_t)
{
    *frames = 0;
    return 0;
}
void get_frame(uint32_t *dst)
{
    // Column 0 is 0x204080 and the ramp carries from blue into green at column 128 (0x204100). The
    // 76800 pixels fill the 240 x 320 game as well, though there the ramp does not line up with
    // the rows.
    for (int i = 0; i < 320 * 240; ++i)
        dst[i] = 0x00204080u + static_cast<uint32_t>(i % 320);
}
void *save_state(size_t *size)
{
    *size = 16;
    void *p = malloc(16);
    // 15 characters and the closing NUL make up the 16 bytes. The block comes from malloc and
    // passes to the caller.
    memcpy(p, "TESTSTATE-PAYLD", 16);
    return p;
}
bool check_state(const void *, size_t size, char *err, size_t n)
{
    // Only the length counts: 16 bytes of any content are accepted, while another length gives the
    // error text a test can look for.
    if (size == 16)
        return true;
    snprintf(err, n, "payload of %zu bytes", size);
    return false;
}
bool load_state(const void *p, size_t size, char *err, size_t n) { return check_state(p, size, err, n); }

fe_adapter make_adapter(const char *id, const char *title, const char *subtitle, const char *zip, int32_t w,
                        int32_t h, double rate, int32_t max_audio_frames)
{
    fe_adapter a{};
    a.id = id;
    a.title = title;
    a.subtitle = subtitle;
    a.rom_file_name = zip;
    a.width = w;
    a.height = h;
    // The cast keeps the fraction: 240 / 320 gives 0.75, where integer division would give 0.
    a.aspect = double(w) / h;
    a.fps = 60.0;
    a.audio_rate = rate;
    a.max_audio_frames = max_audio_frames;
    a.players = 2;
    a.inputs = k_inputs;
    // Must equal the number of rows in k_inputs.
    a.input_count = 3;
    a.validate_rom = validate;
    a.load_rom = load;
    a.unload = unload;
    a.reset = reset;
    a.apply_dips = apply_dips;
    a.set_inputs = set_inputs;
    a.run_frame = run_frame;
    a.get_frame_xrgb8888 = get_frame;
    a.save_state = save_state;
    a.check_state = check_state;
    a.load_state = load_state;
    return a;
}
} // namespace

const fe_adapter test_adapters[2] = {
    make_adapter("alpha", "Alpha Game", "The first one", "alpha.zip", 320, 240, 16000.0, 400),
    make_adapter("beta", "Beta Game", "The second one", "beta.zip", 240, 320, 32000.0, 800),
};
const fe_app test_app = {"vantest", "Test Collection", "about", test_adapters, 2, "Game", "Select Game",
                         nullptr, nullptr};

namespace {
struct sdl_environment : ::testing::Environment {
    void SetUp() override
    {
        // SDL picks its drivers during SDL_Init, so both variables have to be set before it.
        test_setenv("SDL_VIDEODRIVER", "dummy");
        test_setenv("SDL_AUDIODRIVER", "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};
::testing::Environment *const sdl_env = ::testing::AddGlobalTestEnvironment(new sdl_environment);
} // namespace

void menu_fixture::SetUp()
{
    memset(&g_fe, 0, sizeof g_fe);
    data_dir = test_temp_dir("menu_test_");
    snprintf(g_fe.data_dir, sizeof g_fe.data_dir, "%s", data_dir.c_str());
    snprintf(g_fe.states_dir, sizeof g_fe.states_dir, "%s", test_join(data_dir, "states").c_str());
    snprintf(g_fe.settings_path, sizeof g_fe.settings_path, "%s", test_join(data_dir, "settings.ini").c_str());
    snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s", test_join(data_dir, "nvram").c_str());
    g_fe.app = &test_app;
    // The adapter in use is a copy, so a test can change its fields without touching the table.
    g_fe.adapter_copy = test_adapters[0];
    g_fe.adapter = &g_fe.adapter_copy;
    g_fe.current_slot = 1;
    g_fe.settings.autosave_exit = 1;
    g_fe.settings.autosave_menu = 1;
    g_fe.feature_on[FE_FEATURE_SAVE_STATES] = 1;
    g_fe.menu_open = true;
    frame_buffer.assign(320 * 240, 0);
    upload_buffer.assign(320 * 240, 0);
    g_fe.frame_xrgb = frame_buffer.data();
    g_fe.frame_upload = upload_buffer.data();
    g_fe.perf_frequency = SDL_GetPerformanceFrequency();
    test_unload_calls = 0;
    test_reset_calls = 0;
    // Comes last because it needs the cleared g_fe: release_renderer, which it calls first, would
    // otherwise act on stale pointers.
    resize(1280, 760);
}

void menu_fixture::TearDown()
{
    fe_test_release();
    test_remove_tree(data_dir);
    // A folder that outlives its removal fails the test but does not stop the teardown.
    if (std::filesystem::exists(test_fs_path(data_dir)))
        ADD_FAILURE() << "left behind: " << data_dir;
    release_renderer();
}

// Everything made on the renderer goes with it.
void menu_fixture::release_renderer()
{
    ui_font_unload();
    fe_slot_thumbs_free();
    ui_destroy_texture(g_fe.game_texture);
    // Textures go before their renderer, and the renderer before the surface it draws into. The
    // pointers are cleared so that a second call skips both.
    if (g_fe.renderer)
        SDL_DestroyRenderer(g_fe.renderer);
    g_fe.renderer = nullptr;
    if (surface)
        SDL_FreeSurface(surface);
    surface = nullptr;
}

void menu_fixture::resize(int w, int h)
{
    release_renderer();
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    g_fe.renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(g_fe.renderer, nullptr) << SDL_GetError();
    ASSERT_TRUE(ui_font_load(g_fe.renderer));
    ASSERT_TRUE(fe_create_game_texture());
    g_fe.output_w = w;
    g_fe.output_h = h;
    // Percent of a 1280 x 760 layout, by the tighter side and never under 45: 640 x 480 gives
    // min(50, 63) = 50, and 320 x 240 gives 25, raised to 45.
    g_fe.ui_scale = SDL_max(45, SDL_min(w * 100 / 1280, h * 100 / 760));
}

fe_ui_input menu_fixture::key(int32_t fe_ui_input::*field, int32_t value)
{
    // Filled by position, so the values must follow the declaration order of fe_ui_input; two
    // members rest at -1 instead of 0.
    fe_ui_input in{0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0};
    in.*field = value;
    return in;
}

void menu_fixture::frame(fe_ui_input in)
{
    g_fe.ui_input = in;
    SDL_SetRenderDrawColor(g_fe.renderer, 0x0c, 0x08, 0x07, 255);
    SDL_RenderClear(g_fe.renderer);
    if (g_fe.menu_open)
        menu_dispatch();
    // Carries out the queued drawing, so pixel reads the finished picture only after this. With
    // the menu closed that is the plain background.
    SDL_RenderPresent(g_fe.renderer);
}

uint32_t menu_fixture::pixel(int x, int y) const
{
    // Rows are stepped by pitch, in bytes, since a row may be padded; x and y must lie inside the
    // surface.
    const uint32_t *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(surface->pixels) +
                                                            static_cast<size_t>(y) * surface->pitch);
    return row[x] & 0xffffff;
}

bool menu_fixture::save_png(const std::string &path) const
{
    std::vector<uint8_t> rgb(static_cast<size_t>(surface->w) * surface->h * 3);
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            uint32_t p = pixel(x, y);
            uint8_t *d = &rgb[(static_cast<size_t>(y) * surface->w + x) * 3];
            d[0] = p >> 16 & 0xff;
            d[1] = p >> 8 & 0xff;
            d[2] = p & 0xff;
        }
    return png_write(path.c_str(), rgb.data(), surface->w, surface->h);
}
