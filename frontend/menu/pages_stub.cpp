// Placeholders for the settings pages, the ROM pages, the version chooser and
// the extras pages until their own files land: each shows its title and
// goes back.  Weak, so the real pages replace them as they arrive.
#include "frontend/fe_context.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/menu/fe_menu.h"

namespace {
void placeholder(const char *title)
{
    menu_page_begin(title, nullptr);
    menu_item_enabled("Not built yet", nullptr, false, nullptr, nullptr);
    menu_page_end();
    if (g_fe.ui_input.back && menu_is_top(g_fe.menu.current_page))
        fe_menu_pop();
}
} // namespace

#define WEAK __attribute__((weak))


WEAK void menu_display() { placeholder("Display"); }
WEAK void menu_audio() { placeholder("Audio"); }
WEAK void menu_controls() { placeholder("Controls"); }
WEAK void menu_player_controllers() { placeholder("Player Controllers"); }
WEAK void menu_hotkeys() { placeholder("Hotkeys"); }
WEAK void menu_gameplay() { placeholder("Gameplay"); }
WEAK void menu_gadgets() { placeholder("Gadgets"); }
WEAK void menu_extras() { placeholder("Extras"); }
WEAK void menu_about() { placeholder("About"); }
WEAK void menu_rom_browser() { placeholder("ROM Selection"); }
WEAK void menu_gadget_editor() { placeholder("Gadget"); }
WEAK void menu_select_version() { placeholder(g_fe.app && g_fe.app->chooser_title ? g_fe.app->chooser_title : "Select Version"); }
WEAK void menu_rom_config() { placeholder("ROM Configuration"); }
WEAK void fe_browser_free_listing() {}
