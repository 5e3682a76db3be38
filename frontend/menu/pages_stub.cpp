// Placeholders for the settings pages, the ROM pages, the version chooser and
// the extras pages until their own files land: each shows its title and
// goes back.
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

void menu_display() { placeholder("Display"); }
void menu_audio() { placeholder("Audio"); }
void menu_controls() { placeholder("Controls"); }
void menu_player_controllers() { placeholder("Player Controllers"); }
void menu_hotkeys() { placeholder("Hotkeys"); }
void menu_gameplay() { placeholder("Gameplay"); }
void menu_gadgets() { placeholder("Gadgets"); }
void menu_extras() { placeholder("Extras"); }
void menu_about() { placeholder("About"); }
void menu_rom_browser() { placeholder("ROM Selection"); }
void menu_gadget_editor() { placeholder("Gadget"); }
void menu_select_version() { placeholder(g_fe.app && g_fe.app->chooser_title ? g_fe.app->chooser_title : "Select Version"); }
void menu_rom_config() { placeholder("ROM Configuration"); }
void fe_browser_free_listing() {}
