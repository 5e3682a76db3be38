// fe_key_cap.h under X11: the layout's own symbols for a position, read
// from the X server's keyboard description through the X library SDL loads.
// SDL 2 names a dead key by the US symbol of its position and has no name
// for the Japanese and Korean keys.
#include "frontend/input/fe_key_cap.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "frontend/fe_context.h"
#include "frontend/video/fe_x11.h"
// Last: it brings in Xlib, whose macros no other header expects.
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

// The positions whose symbol the layout chooses, by the name XKB gives each
// whatever the server's key codes (Henkan and Muhenkan have two, the second
// where the codes are XFree86's).  The digits are left out: SDL names them
// by their digits under every layout.
const struct {
    SDL_Scancode scancode;
    char name[XkbKeyNameLength + 1];
} positions[] = {
    {SDL_SCANCODE_GRAVE, "TLDE"},         {SDL_SCANCODE_MINUS, "AE11"},
    {SDL_SCANCODE_EQUALS, "AE12"},        {SDL_SCANCODE_INTERNATIONAL3, "AE13"},
    {SDL_SCANCODE_Q, "AD01"},             {SDL_SCANCODE_W, "AD02"},
    {SDL_SCANCODE_E, "AD03"},             {SDL_SCANCODE_R, "AD04"},
    {SDL_SCANCODE_T, "AD05"},             {SDL_SCANCODE_Y, "AD06"},
    {SDL_SCANCODE_U, "AD07"},             {SDL_SCANCODE_I, "AD08"},
    {SDL_SCANCODE_O, "AD09"},             {SDL_SCANCODE_P, "AD10"},
    {SDL_SCANCODE_LEFTBRACKET, "AD11"},   {SDL_SCANCODE_RIGHTBRACKET, "AD12"},
    {SDL_SCANCODE_A, "AC01"},             {SDL_SCANCODE_S, "AC02"},
    {SDL_SCANCODE_D, "AC03"},             {SDL_SCANCODE_F, "AC04"},
    {SDL_SCANCODE_G, "AC05"},             {SDL_SCANCODE_H, "AC06"},
    {SDL_SCANCODE_J, "AC07"},             {SDL_SCANCODE_K, "AC08"},
    {SDL_SCANCODE_L, "AC09"},             {SDL_SCANCODE_SEMICOLON, "AC10"},
    {SDL_SCANCODE_APOSTROPHE, "AC11"},    {SDL_SCANCODE_BACKSLASH, "BKSL"},
    {SDL_SCANCODE_NONUSBACKSLASH, "LSGT"}, {SDL_SCANCODE_Z, "AB01"},
    {SDL_SCANCODE_X, "AB02"},             {SDL_SCANCODE_C, "AB03"},
    {SDL_SCANCODE_V, "AB04"},             {SDL_SCANCODE_B, "AB05"},
    {SDL_SCANCODE_N, "AB06"},             {SDL_SCANCODE_M, "AB07"},
    {SDL_SCANCODE_COMMA, "AB08"},         {SDL_SCANCODE_PERIOD, "AB09"},
    {SDL_SCANCODE_SLASH, "AB10"},         {SDL_SCANCODE_INTERNATIONAL1, "AB11"},
    {SDL_SCANCODE_INTERNATIONAL2, "HKTG"}, {SDL_SCANCODE_INTERNATIONAL4, "HENK"},
    {SDL_SCANCODE_INTERNATIONAL5, "MUHE"}, {SDL_SCANCODE_INTERNATIONAL4, "XFER"},
    {SDL_SCANCODE_INTERNATIONAL5, "NFER"}, {SDL_SCANCODE_LANG1, "HNGL"},
    {SDL_SCANCODE_LANG2, "HJCV"},         {SDL_SCANCODE_LANG3, "KATA"},
    {SDL_SCANCODE_LANG4, "HIRA"},
};

// A dead key's accent as the cap prints it, the spacing form of the mark.
// The dead keys not here (marks below a letter, a hook, a stroke) have no
// character a cap could show alone: they go by their symbol's name, as the
// other keys without a character.
const struct {
    KeySym dead;
    char accent[4];
} accents[] = {
    {XK_dead_grave, "`"},
    {XK_dead_acute, "\xc2\xb4"},        // ´
    {XK_dead_circumflex, "^"},
    {XK_dead_tilde, "~"},
    {XK_dead_macron, "\xc2\xaf"},       // ¯
    {XK_dead_breve, "\xcb\x98"},        // ˘
    {XK_dead_abovedot, "\xcb\x99"},     // ˙
    {XK_dead_diaeresis, "\xc2\xa8"},    // ¨
    {XK_dead_abovering, "\xcb\x9a"},    // ˚
    {XK_dead_doubleacute, "\xcb\x9d"},  // ˝
    {XK_dead_caron, "\xcb\x87"},        // ˇ
    {XK_dead_cedilla, "\xc2\xb8"},      // ¸
    {XK_dead_ogonek, "\xcb\x9b"},       // ˛
    {XK_dead_iota, "\xcd\xba"},         // ͺ
    {XK_dead_voiced_sound, "\xe3\x82\x9b"},      // ゛
    {XK_dead_semivoiced_sound, "\xe3\x82\x9c"},  // ゜
    {XK_dead_abovecomma, "\xe1\xbe\xbf"},        // ᾿
    {XK_dead_abovereversedcomma, "\xe1\xbf\xbe"}, // ῾
    {XK_dead_currency, "\xc2\xa4"},     // ¤
    {XK_dead_lowline, "_"},
};

// Keysyms of this block are keys, not characters: modifiers, input method
// keys, the dead keys, the keys SDL names itself.
bool is_function_key(KeySym sym)
{
    return sym >= 0xfe00 && sym <= 0xffff;
}

// A Latin-1 symbol is its own code point, and the UI font has Latin-1: a
// capital of another set would show as the "?" its small letter shows.
bool is_latin1(KeySym sym)
{
    return sym >= 0x20 && sym <= 0xff;
}

// The server's keyboard as SDL last read it: taken again after SDL says the
// keymap changed (a layout switched), or through a window not seen before.
struct keyboard {
    XkbDescPtr xkb = nullptr;  // null: none to be had
    unsigned group = 0;
    KeyCode codes[SDL_arraysize(positions)] = {};
};
keyboard kept;
std::atomic<bool> stale{true};
// Set on the window the keyboard was read through.
const char *const read_through = "fe_key_cap";

int SDLCALL watch(void *, SDL_Event *e)
{
    if (e->type == SDL_KEYMAPCHANGED)
        stale = true;
    return 0;
}

void drop()
{
    const auto release = reinterpret_cast<void (*)(XkbDescPtr, unsigned, Bool)>(fe_x11_function("XkbFreeKeyboard"));
    if (kept.xkb && release)
        release(kept.xkb, 0, True);
    kept = keyboard{};
}

// The keyboard of the window's display, read once for each keymap; null
// off X11, and where the server gives none.
const keyboard *read_keyboard(SDL_Window *window)
{
    // A new window may be on another display, or of an SDL started anew,
    // which has forgotten its watches.
    if (!stale && SDL_GetWindowData(window, read_through) == &kept)
        return kept.xkb ? &kept : nullptr;
    drop();
    SDL_SetWindowData(window, read_through, &kept);
    // Watched before the reading: a change while it reads marks it stale.
    SDL_DelEventWatch(watch, nullptr);
    SDL_AddEventWatch(watch, nullptr);
    stale = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    Display *display = info.info.x11.display;
    const auto get_map =
        reinterpret_cast<XkbDescPtr (*)(Display *, unsigned, unsigned)>(fe_x11_function("XkbGetMap"));
    const auto get_names =
        reinterpret_cast<Status (*)(Display *, unsigned, XkbDescPtr)>(fe_x11_function("XkbGetNames"));
    const auto get_state =
        reinterpret_cast<Status (*)(Display *, unsigned, XkbStatePtr)>(fe_x11_function("XkbGetState"));
    if (!get_map || !get_names || !get_state)
        return nullptr;
    kept.xkb = get_map(display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!kept.xkb || get_names(display, XkbKeyNamesMask, kept.xkb) != Success || !kept.xkb->names ||
        !kept.xkb->names->keys) {
        drop();
        return nullptr;
    }
    XkbStateRec state;
    if (get_state(display, XkbUseCoreKbd, &state) == Success)
        kept.group = state.group;
    for (int code = kept.xkb->min_key_code; code <= kept.xkb->max_key_code; code++)
        for (size_t i = 0; i < SDL_arraysize(positions); i++)
            if (strncmp(kept.xkb->names->keys[code].name, positions[i].name, XkbKeyNameLength) == 0)
                kept.codes[i] = KeyCode(code);
    return &kept;
}

// The symbol at a shift level of a key in the keyboard's group.  A group
// past the key's own wraps, as XKB's default for keys that set no other
// rule does: a key the layouts leave alike is given once.
KeySym symbol(const keyboard &k, KeyCode code, unsigned level)
{
    const XkbDescPtr xkb = k.xkb;
    const unsigned groups = XkbKeyNumGroups(xkb, code);
    if (groups == 0)  // a key without symbols
        return NoSymbol;
    const unsigned group = k.group % groups;
    if (level >= unsigned(XkbKeyGroupWidth(xkb, code, group)))
        return NoSymbol;
    return XkbKeySymEntry(xkb, code, level, group);
}

// A symbol's name, read as words.
bool symbol_name(KeySym sym, char out[FE_KEY_NAME_MAX])
{
    const auto name = reinterpret_cast<char *(*)(KeySym)>(fe_x11_function("XKeysymToString"));
    const char *text = name ? name(sym) : nullptr;
    if (!text || !text[0])
        return false;
    snprintf(out, FE_KEY_NAME_MAX, "%s", text);
    for (char *p = out; *p; p++)
        if (*p == '_')
            *p = ' ';
    return true;
}

} // namespace

bool fe_key_cap(int32_t scancode, char out[FE_KEY_NAME_MAX])
{
    // The keyboard is the game window's display's.
    const keyboard *k = g_fe.window ? read_keyboard(g_fe.window) : nullptr;
    if (!k)
        return false;
    size_t i = 0;
    while (i < SDL_arraysize(positions) && (positions[i].scancode != scancode || !k->codes[i]))
        i++;
    if (i == SDL_arraysize(positions))
        return false;
    const KeySym base = symbol(*k, k->codes[i], 0);
    for (const auto &a : accents)
        if (a.dead == base) {
            snprintf(out, FE_KEY_NAME_MAX, "%s", a.accent);
            return true;
        }
    if (is_function_key(base))
        return symbol_name(base, out);
    const auto convert = reinterpret_cast<void (*)(KeySym, KeySym *, KeySym *)>(fe_x11_function("XConvertCase"));
    KeySym lower = base, upper = base;
    if (convert)
        convert(base, &lower, &upper);
    // A cap prints the capital where Shift gives it; every other key SDL
    // names by its first level's character.
    if (symbol(*k, k->codes[i], 1) != upper || !is_latin1(upper))
        return false;
    const unsigned char c = static_cast<unsigned char>(upper);
    if (c < 0x80)
        snprintf(out, FE_KEY_NAME_MAX, "%c", c);
    else
        snprintf(out, FE_KEY_NAME_MAX, "%c%c", 0xc0 | (c >> 6), 0x80 | (c & 0x3f));
    return true;
}
