#pragma once
// A frontend context around the fake game, a software renderer, and frames
// of menu input: each frame runs the page on top of the stack once and
// records the rows it drew.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/fe_context.h"

struct drawn_row {
    std::string label;
    std::string value; // empty without a value
    bool enabled;
};

class PagesTest : public ::testing::Test {
  public:
    // Removes the data folder; not in TearDown, which use_app also calls.
    ~PagesTest() override;

  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts fresh with an application record (several versions) or the fake
    // game alone.
    void use_app(const fe_app *app);
    // The stack becomes the Main Menu with `page` on top; one frame is drawn.
    void open(int32_t page);
    // One frame with this input (all other fields 0, mouse unknown).
    void frame(const fe_ui_input &input);
    void frame() { frame(fe_ui_input{}); }
    // Selects the row with this label (drawn in the last frame), then sends
    // one frame with `input`; fails when no such row was drawn.
    void on_row(const std::string &label, const fe_ui_input &input);
    void select_row(const std::string &label) { on_row(label, press_select()); }
    void back() { frame(press_back()); }
    // One whole display frame (the menu, then the toast), as the main loop
    // draws it.
    void render();

    static fe_ui_input press_select();
    static fe_ui_input press_back();
    static fe_ui_input press_left();
    static fe_ui_input press_right();
    static fe_ui_input press_aux(int32_t aux);

    const drawn_row *row(const std::string &label) const;
    std::string value_of(const std::string &label) const;
    int32_t top_page() const;
    std::string settings_file() const; // the whole settings.ini, "" when absent
    // The value of one key in the saved file ("" when absent).
    std::string saved(const std::string &section, const std::string &key) const;

    // Whether the last frame drew exactly this text on a line of its own,
    // and the first text it drew that holds a control byte ("" for none).
    bool drew(const std::string &text) const;
    std::string drawn_control_byte() const;

    std::string data_dir;
    std::vector<drawn_row> rows;
    std::vector<std::string> drawn_texts; // as drawn, in order
    SDL_Surface *surface = nullptr;
};
