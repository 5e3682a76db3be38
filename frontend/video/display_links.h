#pragma once
// What the display frame reads from the menus.
#include "frontend/menu/fe_menu.h"
