// Picture pipeline and CRT effects.
#include "frontend/video/fe_picture.h"

#include <cmath>
#include <cstdlib>

#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/ui/ui_draw.h"

// Fills g_fe.frame_xrgb for fe_upload_frame. An adapter with an XRGB8888 getter writes there
// directly; otherwise the frame arrives as RGB555 and is widened pixel by pixel.
void fe_fetch_frame()
{
    const fe_adapter *ad = g_fe.adapter;
    if (ad->get_frame_xrgb8888) {
        ad->get_frame_xrgb8888(g_fe.frame_xrgb);
        return;
    }
    ad->get_frame_rgb555(g_fe.frame_rgb555);
    const int32_t n = ad->width * ad->height;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = g_fe.frame_rgb555[i];
        const uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
        // The top three bits of each 5-bit channel are repeated below it, so the range reaches
        // both ends: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132. The top byte stays 0;
        // fe_upload_frame sets the alpha.
        g_fe.frame_xrgb[i] = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
}

// Brightness and gamma are percentages, 100 being neutral, and a gamma of 0 or less counts as 100.
// With brightness 100 and gamma 200 the exponent is 0.5, so input 64 becomes 128.
void fe_build_colour_lut(uint8_t lut[256], int32_t brightness, int32_t gamma)
{
    const double g = gamma > 0 ? gamma : 100;
    for (int i = 0; i < 256; i++) {
        // Brightness above 100 can push x past 1.0; such values are held at 255, since the cast to
        // a byte would not clamp them.
        const double x = (brightness / 100.0) * std::pow(i / 255.0, 100.0 / g);
        lut[i] = x > 1.0 ? 255 : (uint8_t)(x * 255.0 + 0.5);
    }
}

void fe_upload_frame()
{
    // The table is rebuilt only when lut_dirty is set, so a change of brightness or gamma shows
    // only once that flag is raised.
    if (g_fe.lut_dirty) {
        fe_build_colour_lut(g_fe.colour_lut, g_fe.settings.brightness, g_fe.settings.gamma);
        g_fe.lut_dirty = false;
    }
    const fe_adapter *ad = g_fe.adapter;
    const int32_t n = ad->width * ad->height;
    const uint8_t *lut = g_fe.colour_lut;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = g_fe.frame_xrgb[i];
        g_fe.frame_upload[i] = 0xFF000000u | (uint32_t)lut[(p >> 16) & 0xFF] << 16 |
                               (uint32_t)lut[(p >> 8) & 0xFF] << 8 | lut[p & 0xFF];
    }
    if (g_fe.game_texture)
        SDL_UpdateTexture(g_fe.game_texture, nullptr, g_fe.frame_upload, ad->width * 4);
}

// Rounds to nearest for values of 0 and up only, because the cast truncates towards zero.
static int32_t round_half(double v)
{
    return (int32_t)(v + 0.5);
}

// Returns the rectangle before rotation, centred in the window; SDL_RenderCopyEx then turns it
// about its centre. For a 1280x720 window, aspect 4/3 and a quarter turn, the result is {280, 90,
// 720, 540}, which covers 540x720 on screen.
SDL_Rect fe_picture_rect(int32_t ww, int32_t wh)
{
    const fe_adapter *ad = g_fe.adapter;
    const int32_t fw = ad->width > 0 ? ad->width : 1, fh = ad->height > 0 ? ad->height : 1;
    const double a = g_fe.settings.aspect_mode == 1 ? (double)fw / fh : (ad->aspect > 0 ? ad->aspect : (double)fw / fh);
    const bool odd = g_fe.settings.rotation & 1;
    // On odd quarter turns the picture's height runs along the window's width, so the limits are
    // swapped.
    const int32_t H = odd ? ww : wh, W = odd ? wh : ww;
    int32_t pw, ph;
    if (g_fe.settings.scale_mode == 1) {
        auto size_at = [&](int32_t k, int32_t *w, int32_t *h) {
            *h = k * fh;
            *w = g_fe.settings.aspect_mode == 1 ? k * fw : round_half(*h * a);
        };
        // Whole multiples of the frame height, starting from the largest that fits H and at least
        // 1.
        int32_t n = H / fh;
        if (n < 1)
            n = 1;
        size_at(n, &pw, &ph);
        // The width may still be too large, so smaller multiples are tried. With a 224-line frame,
        // aspect 4/3, H 720 and W 800, 3x gives 896x672, too wide, and 2x gives 597x448. If even
        // 1x does not fit, 1x is kept and the picture runs past the window.
        if (!((ph <= H && pw <= W) || H / fh <= 1)) {
            int32_t k = n - 1;
            for (; k >= 1; k--) {
                size_at(k, &pw, &ph);
                if (ph <= H && pw <= W)
                    break;
            }
            if (k < 1)
                size_at(1, &pw, &ph);
        }
    } else {
        ph = H;
        pw = round_half(H * a);
        if (pw > W) {
            pw = W;
            ph = round_half(W / a);
        }
    }
    return SDL_Rect{(ww - pw) / 2, (wh - ph) / 2, pw, ph};
}

void fe_build_mask_pixels(uint32_t *px, int32_t w, int32_t h, int32_t mask, int32_t strength)
{
    // Level of the channels a pixel does not favour: strength 0 gives 255 (no effect), 50 gives
    // 171 and 100 gives 85. The texture is drawn with modulate blending, so 255 leaves a channel
    // of the picture unchanged.
    const uint32_t d = 255 - (2 * (strength * 255 / 100)) / 3;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint32_t ch[3] = {d, d, d};
            if (mask == 1) {
                ch[x % 3] = 255;
            } else if (mask == 2) {
                // Each pair of rows shifts the stripes by two pixels against the pair before or
                // after it, and odd rows are darkened by a tenth, 255 becoming 229.
                ch[(x + (y & 2)) % 3] = 255;
                if (y & 1)
                    for (uint32_t &c : ch)
                        c = c * 9 / 10;
            } else {
                // Pixels are grouped in threes. Row 1 of every four darkens the odd groups and row
                // 3 the even ones, which makes staggered gaps between the lit stripes.
                const int32_t t = x / 3, row = y % 4;
                const bool dark = (row == 1 && (t & 1)) || (row == 3 && !(t & 1));
                if (!dark)
                    ch[x % 3] = 255;
            }
            px[(size_t)y * w + x] = 0xFF000000u | ch[0] << 16 | ch[1] << 8 | ch[2];
        }
}

// Builds what is absent or outdated, so it is cheap to call each frame. The scanline texture is
// made once and stretched to any picture size; the mask is made at the exact size of r and remade
// when its size, kind or strength changes.
void fe_build_effect_textures(const SDL_Rect *r)
{
    SDL_Renderer *ren = g_fe.renderer;
    const int32_t fh = g_fe.adapter->height;
    if (!g_fe.scanline_texture && fh > 0) {
        // Two texels for each frame row, the first clear and the second opaque black. Drawn over
        // the picture's rectangle, each pair covers one row of the game's frame.
        SDL_Texture *t = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 2 * fh);
        if (t) {
            uint32_t *rows = (uint32_t *)malloc(sizeof(uint32_t) * 2 * fh);
            if (rows) {
                for (int32_t i = 0; i < 2 * fh; i++)
                    rows[i] = (i & 1) ? 0xFF000000u : 0;
                SDL_UpdateTexture(t, nullptr, rows, 4);
                free(rows);
            }
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            g_fe.scanline_texture = t;
        }
    }
    const int32_t mask = g_fe.settings.mask, strength = g_fe.settings.mask_strength;
    if (mask == 0)
        return;
    if (g_fe.mask_key[0] == r->w && g_fe.mask_key[1] == r->h && g_fe.mask_key[2] == mask &&
        g_fe.mask_key[3] == strength)
        return;
    ui_destroy_texture(g_fe.mask_texture);
    // The key is stored before the texture exists, so a failed build is not tried again every
    // frame, only when the key changes.
    g_fe.mask_key[0] = r->w;
    g_fe.mask_key[1] = r->h;
    g_fe.mask_key[2] = mask;
    g_fe.mask_key[3] = strength;
    if (r->w <= 0 || r->h <= 0)
        return;
    uint32_t *px = (uint32_t *)malloc((size_t)r->w * r->h * 4);
    if (!px)
        return; // no mask for this key
    SDL_Texture *t = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, r->w, r->h);
    if (t) {
        fe_build_mask_pixels(px, r->w, r->h, mask, strength);
        SDL_UpdateTexture(t, nullptr, px, r->w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_MOD);
        g_fe.mask_texture = t;
    }
    free(px);
}

// The old texture goes first, so after a failure game_texture is null, and fe_upload_frame and
// fe_draw_picture skip it.
bool fe_create_game_texture()
{
    ui_destroy_texture(g_fe.game_texture);
    const fe_adapter *ad = g_fe.adapter;
    if (!g_fe.renderer)
        return false;
    g_fe.game_texture = SDL_CreateTexture(g_fe.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          ad->width, ad->height);
    if (!g_fe.game_texture) {
        log_printf("game texture %dx%d failed: %s", ad->width, ad->height, SDL_GetError());
        return false;
    }
    // A new texture does not carry over the old one's scale mode, so the filter setting is applied
    // again.
    fe_apply_filter();
    return true;
}

void fe_set_scale_mode(SDL_Texture *texture, SDL_ScaleMode mode)
{
    if (!texture)
        return;
    // SDL's OpenGL renderers bind the texture to change its filter, behind
    // the binding they remember: the next copy of the texture they think is
    // still bound (the font atlas, on a menu) would sample this one instead
    // and draw its glyphs as boxes of the game's picture.  Draws already
    // queued go out first, with the mode they were queued with, and the
    // remembered binding is dropped after the change.
    SDL_RenderFlush(g_fe.renderer);
    SDL_SetTextureScaleMode(texture, mode);
    // The bind fails on renderers that are not OpenGL, and those need no unbinding.
    if (SDL_GL_BindTexture(texture, nullptr, nullptr) == 0)
        SDL_GL_UnbindTexture(texture);
}

// Also puts the player's filter back after draw_glow has switched the game texture to linear.
void fe_apply_filter()
{
    fe_set_scale_mode(g_fe.game_texture, g_fe.settings.filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void fe_apply_vsync()
{
    g_fe.vsync_active = false;
    if (!g_fe.renderer)
        return;
    // The result is not used: vsync_active follows the flags the renderer reports afterwards.
    SDL_RenderSetVSync(g_fe.renderer, g_fe.settings.vsync ? 1 : 0);
    SDL_RendererInfo info;
    // A renderer that does not wait for the display must not be trusted to
    // pace the loop.
    g_fe.vsync_active = g_fe.settings.vsync && SDL_GetRendererInfo(g_fe.renderer, &info) == 0 &&
                        (info.flags & SDL_RENDERER_PRESENTVSYNC);
}

// A scanline texture is kept as long as it exists, so a new frame height takes effect only after
// this call.
void fe_destroy_effect_textures()
{
    ui_destroy_texture(g_fe.scanline_texture);
    ui_destroy_texture(g_fe.mask_texture);
    // Mask 0 returns before the key is compared, so a zeroed key matches no mask and forces a
    // rebuild.
    for (int32_t &k : g_fe.mask_key)
        k = 0;
}

void fe_draw_picture(int32_t ww, int32_t wh, bool dim)
{
    if (!g_fe.game_texture)
        return;
    SDL_Renderer *ren = g_fe.renderer;
    const SDL_Rect r = fe_picture_rect(ww, wh);
    const double angle = (g_fe.settings.rotation & 3) * 90.0;
    // The colour modulation stays on the texture between frames, so the undimmed case has to reset
    // it.
    if (dim)
        SDL_SetTextureColorMod(g_fe.game_texture, 90, 90, 100);
    else
        SDL_SetTextureColorMod(g_fe.game_texture, 255, 255, 255);
    // The texture holds the largest version's frame; only this one's part is drawn.
    const SDL_Rect src{0, 0, g_fe.adapter->width, g_fe.adapter->height};
    SDL_RenderCopyEx(ren, g_fe.game_texture, &src, &r, angle, nullptr, SDL_FLIP_NONE);
    if (g_fe.settings.scanlines > 0) {
        fe_build_effect_textures(&r);
        if (g_fe.scanline_texture) {
            // Strength in percent becomes the alpha, 50 giving 127. The overlay shares the
            // picture's rectangle and angle, so its lines turn with the frame's rows.
            SDL_SetTextureAlphaMod(g_fe.scanline_texture, (Uint8)(g_fe.settings.scanlines * 255 / 100));
            SDL_RenderCopyEx(ren, g_fe.scanline_texture, nullptr, &r, angle, nullptr, SDL_FLIP_NONE);
        }
    }
    if (g_fe.settings.mask > 0) {
        // Needed here because the scanline branch may have been skipped; if it ran, the mask key
        // matches and this returns early.
        fe_build_effect_textures(&r);
        if (g_fe.mask_texture)
            SDL_RenderCopyEx(ren, g_fe.mask_texture, nullptr, &r, angle, nullptr, SDL_FLIP_NONE);
    }
}

// Fits the image inside the box at the adapter's aspect, or 4:3 without one. As in
// fe_picture_rect, the size is the one before rotation: a 200x100 box at 4/3 with a quarter turn
// first gives 266x200, then 100x75, seen as 75x100.
void fe_draw_thumbnail(SDL_Texture *texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!texture)
        return;
    const double a = g_fe.adapter->aspect > 0 ? g_fe.adapter->aspect : 4.0 / 3.0;
    int32_t rw, rh;
    if (!(g_fe.settings.rotation & 1)) {
        rw = w;
        rh = (int32_t)(w / a);
        if (h < rh) {
            rh = h;
            rw = (int32_t)(h * a);
        }
    } else {
        rh = w;
        rw = (int32_t)(w * a);
        if (h < rw) {
            rw = h;
            rh = (int32_t)(h / a);
        }
    }
    const SDL_Rect dst{x + w / 2 - rw / 2, y + h / 2 - rh / 2, rw, rh};
    SDL_RenderCopyEx(g_fe.renderer, texture, nullptr, &dst, (g_fe.settings.rotation & 3) * 90.0, nullptr,
                     SDL_FLIP_NONE);
}
