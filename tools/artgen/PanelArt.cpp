// Panels and buttons: the nine-slice plates (all decoration stays inside
// the 10-px caps), the button plates, and the pictures of the pause and
// result screens.
#include <cmath>
#include <string>
#include <vector>

#include "tools/artgen/Drawers.h"

namespace artgen {

using namespace palette;

namespace {

void drawPanel(Canvas& k) {
    cairo_t* cr = k.cr;
    int which = k.number(1);
    double w = k.w, h = k.h;
    switch (which) {
        case 1:  // dark plate: dialogs and price tags with white text, the
                 // pause backdrop, the menu's button bar
            roundedRect(cr, 1, 1, w - 2, h - 2, 10);
            fillVertical(cr, 1, h - 2, Color::hex(0x34407A, 0.94), Color::hex(0x232C5C, 0.94));
            cairo_new_path(cr);
            roundedRect(cr, 2.5, 2.5, w - 5, h - 5, 8.5);
            stroke(cr, Color::hex(0x7F8CD0, 0.9), 2);
            break;
        case 2:  // the main menu's whole background
            roundedRect(cr, 0, 0, w, h, 10);
            fillVertical(cr, 0, h, Color::hex(0x8EC9FF), Color::hex(0xBFA8FF));
            break;
        case 3:  // outer panel frame
            roundedRect(cr, 0, 0, w, h, 10);
            fillVertical(cr, 0, h, frame.lighter(0.1), frame.darker(0.12));
            cairo_new_path(cr);
            roundedRect(cr, 2, 2, w - 4, h - 4, 8);
            stroke(cr, frame.lighter(0.35), 2);
            break;
        case 4:  // inner panel, cream
            roundedRect(cr, 0, 0, w, h, 10);
            setColor(cr, cream);
            cairo_fill(cr);
            roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 9);
            stroke(cr, sand.darker(0.15), 3);
            break;
        case 5:  // bands and tabs
            plate(cr, 1, 1, w - 2, h - 2, 9, sand.lighter(0.2), 3);
            break;
        case 6:  // small item frame
            roundedRect(cr, 2, 2, w - 4, h - 4, 9);
            setColor(cr, white);
            cairo_fill_preserve(cr);
            stroke(cr, sand.darker(0.25), 3);
            break;
        case 7:  // owned ball row
            roundedRect(cr, 1, 1, w - 2, h - 2, 9);
            setColor(cr, Color::hex(0xE4F6E8));
            cairo_fill_preserve(cr);
            stroke(cr, green, 3);
            break;
        default:  // ball in use
            roundedRect(cr, 1, 1, w - 2, h - 2, 9);
            setColor(cr, Color::hex(0xFFF6CF));
            cairo_fill_preserve(cr);
            stroke(cr, gold, 4);
            break;
    }
}

void drawButtonPlate(Canvas& k) {
    Color face = k.number(1) == 1 ? green : blue;
    plate(k.cr, 1, 1, k.w - 2, k.h - 2, 10, face, 6);
}

}  // namespace

void addPanelDrawers(DrawerList& add) {
    add(R"(global/global_9_(\d)\.png)", drawPanel);
    add(R"(global/global_btn9_(\d)\.png)", drawButtonPlate);
    add(R"(global/global_btn_x\.png|game/result/result_btn_exit\.png)", [](Canvas& k) {
        roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, coral, k.s() * 0.08);
        iconClose(k.cr, k.w / 2, k.h / 2 - k.s() * 0.04, k.s() * 0.75, white);
    });
    add(R"(temp/green_edit\.png)", [](Canvas& k) {
        roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, 6);
        setColor(k.cr, green.withAlpha(0.3));
        cairo_fill_preserve(k.cr);
        stroke(k.cr, green.darker(0.2), 2);
    });
    // pause and results: icons for the code's plates
    add(R"(game/result/result_btn_continue\.png)", bareIcon(iconPlay, white));
    add(R"(game/result/result_btn_ks\.png)", bareIcon(speakerOn, white));
    add(R"(game/result/result_btn_gs\.png)", bareIcon(speakerOff, white));
    add(R"(game/result/result_btn_retry\.png)", bareIcon(iconRetry, white));
    add(R"(game/result/result_btn_zy\.png)", bareIcon(iconHome, white));
    add(R"(game/result/resutl_btn_nextstage\.png)", bareIcon(iconNext, white));
    add(R"(game/result/result_img_bg_gg\.png)", [](Canvas& k) {
        // the pause picture: a board at rest under a big pause sign
        for (int c = 0; c < 5; ++c)
            plate(k.cr, k.w * 0.1 + c * k.w * 0.165, k.h * 0.62, k.w * 0.15, k.w * 0.15, 8,
                  std::vector<Color>{coral, orange, yellow, green, teal}[c], 4);
        roundPlate(k.cr, k.w / 2, k.h * 0.32, k.h * 0.27, blue, 6);
        iconPause(k.cr, k.w / 2, k.h * 0.31, k.h * 0.3, white);
    });
    add(R"(game/result/result_img_help\.png)", [](Canvas& k) {
        // the continue offer: a row of blocks blown away
        for (int c = 0; c < 5; ++c)
            plate(k.cr, k.w * 0.08 + c * k.w * 0.17, k.h * 0.42, k.w * 0.15, k.w * 0.15, 8, coral, 4);
        roundedRect(k.cr, 6, k.h * 0.47, k.w - 12, k.h * 0.12, k.h * 0.06);
        fillVertical(k.cr, k.h * 0.47, k.h * 0.59, yellow.lighter(0.5).withAlpha(0.95),
                     orange.withAlpha(0.95));
        cairo_new_path(k.cr);
        text(k.cr, "x3", k.w * 0.5, k.h * 0.2, k.h * 0.22, white, coral.darker(0.3), 4);
        ballIcon(k.cr, k.w * 0.5, k.h * 0.85, k.h * 0.08, teal);
    });
    add(R"(game/result/result_img_ruby10\.webp)", [](Canvas& k) { drawGemPile(k.cr, k.w, k.h, 3); });
}

}  // namespace artgen
