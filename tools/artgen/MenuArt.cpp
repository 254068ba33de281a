// The menus: the intro logo and the title, the big menu buttons, the
// stage cards, the option buttons, the daily check-in and the shop.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/artgen/Drawers.h"

namespace artgen {

using namespace palette;

namespace {

// ---------------------------------------------------------------------------
// Pictures with captions: the logo and the title use bold DejaVu Sans.

void drawLogo(Canvas& k, bool menuTitle) {
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    // The menu's title plate leaves the picture's outer sixths free: the
    // quit button sits at nine tenths of the screen, level with the title.
    double plateX = menuTitle ? w * 0.16 : 0, plateW = w - 2 * plateX;
    if (menuTitle) {
        // The plate spans 0.2h to 0.82h, and the gradient on the next line uses the same two
        // heights, so they have to change together.
        roundedRect(cr, plateX, h * 0.2, plateW, h * 0.62, 40);
        fillVertical(cr, h * 0.2, h * 0.82, Color::hex(0x6A5BE2), Color::hex(0x4A3DB8));
        // fillVertical keeps its path. Without this reset the plate's outline would still be in
        // the current path when the next shape is added.
        cairo_new_path(cr);
    }
    // a volley of balls streaking in from the left
    const std::vector<Color> trail{teal, yellow, pink, green};
    // Each ball sits 0.05w further right and 0.07h lower than the one before. On the menu title
    // the first is at 0.16w - 0.02w = 0.14w, just outside the plate's left edge, and the last at
    // 0.29w.
    double trailX = menuTitle ? plateX - w * 0.02 : w * 0.1;
    for (size_t i = 0; i < trail.size(); ++i) {
        const double step = static_cast<double>(i);
        ballIcon(cr, trailX + w * 0.05 * step, h * (0.2 + 0.07 * step), h * 0.05, trail[i]);
    }
    std::string title = "VORTALIN";
    double size = h * 0.36;
    if (menuTitle) {
        // the caption fits the plate with room at both ends
        cairo_save(cr);
        // Must be the face and weight that text() draws with, or the width measured here would not
        // match the caption. The save and restore around it keep the font choice from leaking into
        // later drawing.
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, size);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, title.c_str(), &ext);
        cairo_restore(cr);
        // Text width grows about in proportion to font size, so one measurement is enough to solve
        // for the size that fills 84% of the plate. With w = 1000 the plate is 680 and the target
        // 571; a caption measuring 714 at size 100 comes down to size 80. The min only ever
        // shrinks it.
        size = std::min(size, size * plateW * 0.84 / ext.width);
    }
    // The shadow goes first, 3 right and 5 down without an outline, so the white caption on the
    // next line covers all but its edge.
    text(cr, title, w / 2 + 3, h * 0.52 + 5, size, ink.withAlpha(0.35), {}, 0);
    text(cr, title, w / 2, h * 0.52, size, white, Color::hex(0x3A2E8C), size * 0.08);
    // coloured blocks as the underline
    const std::vector<Color> blocks{coral, orange, yellow, green, teal, blue, violet};
    // On the logo plateW equals w, so 0.09w wins; on the menu title 0.11 * 0.68w = 0.075w wins.
    // Seven blocks and six gaps take 7.78 block widths, about 0.58w there, which stays within the
    // 0.68w plate.
    double bw = std::min(w * 0.09, plateW * 0.11), gap = bw * 0.13;
    const double count = static_cast<double>(blocks.size());
    double x0 = w / 2 - (count * bw + (count - 1) * gap) / 2;
    for (size_t i = 0; i < blocks.size(); ++i)
        plate(cr, x0 + static_cast<double>(i) * (bw + gap), h * 0.76, bw, h * 0.12, 6, blocks[i], 3);
}

void drawTitleDecoration(Canvas& k) {
    // sparkles and small balls that frame the menu title, inside the room
    // the quit button leaves at the right
    const std::vector<Point> sparks{{0.14, 0.2}, {0.8, 0.16}, {0.16, 0.86}, {0.78, 0.84}, {0.5, 0.06}};
    for (auto [x, y] : sparks) {
        // Four tips with an inner radius of 3 against 14 give a thin, pointed sparkle. These radii
        // are in pixels, while the positions are fractions of w and h.
        starPath(k.cr, k.w * x, k.h * y, 14, 3, 4);
        fill(k.cr, white.withAlpha(0.9));
    }
    ballIcon(k.cr, k.w * 0.11, k.h * 0.55, 12, coral);
    ballIcon(k.cr, k.w * 0.82, k.h * 0.5, 9, teal);
}

// Big menu buttons: a coloured tile with an icon above the caption's room.
void drawMenuButton(Canvas& k) {
    std::string which = k.word(1);
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    // The keys repeat the names in the pattern that registers this drawer. A name missing here
    // makes at() throw, and one without its own branch below gets the "100" caption.
    static const std::map<std::string, Color> faces{
        {"shop", coral}, {"ball", teal}, {"11classic", orange}, {"100ball", violet}};
    plate(cr, 2, 2, w - 4, h - 4, 22, faces.at(which), 8);
    // The icon is centred above the middle and sized from h alone. The offsets below are multiples
    // of s, so each icon keeps its proportions when the button's height changes.
    double cx = w / 2, cy = h * 0.4, s = h * 0.5;
    if (which == "shop") {
        iconCart(cr, cx, cy, s, white);
    } else if (which == "ball") {
        ballIcon(cr, cx - s * 0.18, cy + s * 0.08, s * 0.22, yellow);
        ballIcon(cr, cx + s * 0.2, cy + s * 0.1, s * 0.18, pink);
        ballIcon(cr, cx + s * 0.02, cy - s * 0.2, s * 0.16, white);
    } else if (which == "11classic") {
        // Two rows of three tiles, 0.29s apart and 0.26s wide, leave gaps of 0.03s. The columns
        // run from -0.42s to +0.42s, so they are centred on cx, and the rows end at +0.25s, above
        // the ball's top at +0.32s.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                plate(cr, cx - s * 0.42 + c * s * 0.29, cy - s * 0.3 + r * s * 0.29, s * 0.26, s * 0.26, 4,
                      r == 0 ? yellow : white, 2);
        ballIcon(cr, cx, cy + s * 0.42, s * 0.1, white);
    } else {
        text(cr, "100", cx, cy, s * 0.5, white, violet.darker(0.4), 3);
    }
}

void drawStageCard(Canvas& k, bool locked) {
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    plate(cr, 4, 4, w - 8, h - 8, 24, locked ? steel : Color::hex(0x5FB8FF), 8);
    if (locked) {
        double cx = w / 2, cy = h * 0.5;
        // Starts the arc without a current point; otherwise cairo_arc would add a straight line
        // from any earlier point to the start of the shackle.
        cairo_new_sub_path(cr);
        // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle. Its
        // ends meet the top of the lock's body at cy - 8, and the stroke reaches 17 px to each
        // side, within the body's 20.
        cairo_arc(cr, cx, cy - 8, 14, pi, 2 * pi);
        stroke(cr, white, 6);
        roundedRect(cr, cx - 20, cy - 8, 40, 32, 6);
        fill(cr, white);
        circlePath(cr, cx, cy + 6, 5);
        fill(cr, steel.darker(0.2));
    }
}

void drawDayReward(Canvas& k, bool big) {
    cairo_t* cr = k.cr;
    int day = k.number(1);
    double w = k.w, h = k.h;
    if (!big)
        plate(cr, 2, 2, w - 4, h - 4, 18, day == 7 ? Color::hex(0xFFE08A) : white, 6);
    else
        radialGlow(cr, w / 2, h / 2, w / 2, Color{1, 1, 0.8, 0.8}, Color{1, 0.9, 0.5, 0});
    double s = std::min(w, h) * 0.62, cx = w / 2, cy = big ? h / 2 : h * 0.46;
    // Moves the origin so that a box of the given size is centred on (x, cy). The restore undoes
    // the move, which day 6 relies on because it draws two items in a row.
    auto item = [&](const std::string& id, double x, double size) {
        cairo_save(cr);
        cairo_translate(cr, x - size / 2, cy - size / 2);
        itemPicture(cr, id, size, 0);
        cairo_restore(cr);
    };
    switch (day) {
        case 1:
            item("1", cx, s);
            break;
        case 2:
            item("4", cx, s);
            break;
        case 4:
            item("6", cx, s);
            break;
        case 6:
            // Two boxes of 0.7s set 0.3s to either side of the centre overlap by 0.1s and span
            // 1.3s, about 0.81 of the picture's shorter side.
            item("5", cx - s * 0.3, s * 0.7);
            item("7", cx + s * 0.3, s * 0.7);
            break;
        default: {
            // Day 3 gives 3 gems, day 5 gives 5, and day 7 or another digit without a case above
            // gives 9.
            int gems = day == 3 ? 3 : day == 5 ? 5 : 9;
            cairo_save(cr);
            // The small tile caps the pile's width by its height: at 300 by 100 it is min(300,
            // 180) * 0.8 = 144, not 240, so a wide tile does not stretch the pile.
            double pw = big ? w * 0.8 : std::min(w, h * 1.8) * 0.8, ph = big ? h * 0.7 : h * 0.62;
            cairo_translate(cr, cx - pw / 2, cy - ph / 2);
            drawGemPile(cr, pw, ph, gems);
            cairo_restore(cr);
        }
    }
}

}  // namespace

// Pairs each picture's path pattern with the code that draws it. Where one drawer serves several
// pictures, it reads the pattern's bracketed group back through k.word(1) or k.number(1), so
// changing a group also changes what the drawer receives.
void addMenuDrawers(DrawerList& add) {
    add(R"(intro/intro_img_ci\.png)", [](Canvas& k) { drawLogo(k, false); });
    add(R"(mainmenu/mainmenu_img_title\.png)", [](Canvas& k) { drawLogo(k, true); });
    add(R"(mainmenu/mainmenu_img_bt\.png)", drawTitleDecoration);
    add(R"(mainmenu/mainmenu_btn_(shop|ball|11classic|100ball)\.png)", drawMenuButton);
    add(R"(mainmenu/mainmenu_btn_power\.webp)", iconButton(iconPower, coral));
    add(R"(mainmenu/mainmenu_btn_share\.png)", iconButton(iconShare, green));
    // The balance ends 18 px left of this button's centre: the round face
    // sits right of the picture's centre, so the digits keep clear of it.
    add(R"(mainmenu/mainmenu_btn_rubyplus\.png)", [](Canvas& k) {
        double r = k.s() * 0.34, cx = k.w / 2 + k.s() * 0.12;
        roundPlate(k.cr, cx, k.h / 2, r, green, r * 0.14);
        plus(k.cr, cx, k.h / 2 - r * 0.08, r * 1.2, white);
    });
    add(R"(mainmenu/game_btn_qd_0\.png)", [](Canvas& k) {
        roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, yellow, k.s() * 0.07);
        iconCalendar(k.cr, k.w / 2, k.h / 2 - 2, k.s() * 0.62, ink);
    });
    // The day's challenge: the calendar's plate in violet with the day's
    // trophy; versus: two players face to face.
    add(R"(mainmenu/mainmenu_btn_daily\.png)", [](Canvas& k) {
        roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, violet, k.s() * 0.07);
        iconTrophy(k.cr, k.w / 2, k.h / 2 - 2, k.s() * 0.6);
    });
    add(R"(mainmenu/mainmenu_btn_versus\.png)", [](Canvas& k) {
        roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, coral, k.s() * 0.07);
        iconPerson(k.cr, k.w * 0.36, k.h / 2 - 2, k.s() * 0.42, white);
        iconPerson(k.cr, k.w * 0.64, k.h / 2 - 2, k.s() * 0.42, ink);
    });
    add(R"(mainmenu/game_img_xiaoqiu\.png)", [](Canvas& k) {
        ballIcon(k.cr, k.w * 0.4, k.h * 0.58, k.s() * 0.24, teal);
        ballIcon(k.cr, k.w * 0.66, k.h * 0.66, k.s() * 0.16, pink);
        plus(k.cr, k.w * 0.72, k.h * 0.28, k.s() * 0.5, green.darker(0.1));
    });
    add(R"(mainmenu/game_img_bottombg_0\.png)", [](Canvas& k) {
        roundedRect(k.cr, 0, 0, k.w, k.h, 24);
        fillVertical(k.cr, 0, k.h, frame.lighter(0.1), frame.darker(0.12));
        // Drops the path kept by fillVertical; otherwise the stroke below would also run along the
        // outer edge.
        cairo_new_path(k.cr);
        roundedRect(k.cr, 3, 3, k.w - 6, k.h - 6, 22);
        stroke(k.cr, frame.lighter(0.35), 3);
    });
    add(R"(mainmenu/mainmenu_img_(ruby|star)bg\.png)", [](Canvas& k) {
        // The radius is half the bar's height, which makes both ends fully round. With w = 200 and
        // h = 50 the bar runs from x = 15 to 198, and the icon, centred at x = 25, is drawn later
        // so that it covers the left end.
        roundedRect(k.cr, k.h * 0.3, k.h * 0.12, k.w - k.h * 0.3 - 2, k.h * 0.76, k.h * 0.38);
        fill(k.cr, ink.withAlpha(0.45));
        if (k.word(1) == "ruby")
            gemIcon(k.cr, k.h * 0.5, k.h / 2, k.h * 0.9);
        else
            goldStar(k.cr, k.h * 0.5, k.h / 2, k.h * 0.95, true);
    });
    add(R"(mainmenu/mainmenu_img_stageunlockbg\.png)", [](Canvas& k) { drawStageCard(k, false); });
    add(R"(mainmenu/mainmenu_img_stagelockbg\.png)", [](Canvas& k) { drawStageCard(k, true); });
    add(R"(mainmenu/mainmenu_img_arrow\.png)", [](Canvas& k) {
        polygonPath(k.cr, {{2, k.h * 0.32},
                           {k.w * 0.55, k.h * 0.32},
                           {k.w * 0.55, 2},
                           {k.w - 2, k.h / 2},
                           {k.w * 0.55, k.h - 2},
                           {k.w * 0.55, k.h * 0.68},
                           {2, k.h * 0.68}});
        setColor(k.cr, white.withAlpha(0.9));
        // Keeps the arrow's path so that the stroke can outline the same shape.
        cairo_fill_preserve(k.cr);
        stroke(k.cr, blue.darker(0.2).withAlpha(0.6), 2);
    });
    add(R"(mainmenu/option_btn_facebook\.png)", iconButton(iconCommunity, blue));
    add(R"(mainmenu/option_btn_help\.png)", iconButton(iconEnvelope, teal));
    add(R"(mainmenu/option_btn_review\.png)", iconButton(iconStar, orange));
    add(R"(mainmenu/option_btn_reword\.png)", iconButton(iconPerson, violet));
    add(R"(mainmenu/option_btn_share\.png)", iconButton(iconShare, green));
    add(R"(mainmenu/option_btn_soundon\.png)", iconButton(speakerOn, teal));
    add(R"(mainmenu/option_btn_soundoff\.png)", iconButton(speakerOff, steel));
    // daily check-in
    add(R"(mainmenu/todaybonus/todaybonus_img_get(\d)\.png)", [](Canvas& k) { drawDayReward(k, false); });
    // The extra 0 in the name selects the large version. The pattern above cannot match it, since
    // that one allows a single digit before the extension.
    add(R"(mainmenu/todaybonus/todaybonus_img_get0(\d)\.png)", [](Canvas& k) { drawDayReward(k, true); });
    add(R"(mainmenu/todaybonus/todaybonus_img_check\.webp)", [](Canvas& k) {
        roundedRect(k.cr, 2, 2, k.w - 4, k.h - 4, 18);
        fill(k.cr, Color{0, 0, 0, 0.35});
        // The wider white mark goes under the green one and leaves a rim of 0.03 k.s() on each
        // side; in the other order it would hide the green.
        checkMark(k.cr, k.w / 2, k.h / 2, k.s() * 0.7, white, k.s() * 0.16);
        checkMark(k.cr, k.w / 2, k.h / 2, k.s() * 0.7, green, k.s() * 0.1);
    });
    add(R"(mainmenu/todaybonus/todaybonus_img_ad\.png)", bareIcon(iconVideo, white));
    add(R"(mainmenu/todaybonus/game_btn_tishi\.png)", iconButton(iconQuestion, orange));
    add(R"(mainmenu/todaybonus/game_img_timebg1\.png)", [](Canvas& k) {
        roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, 10);
        setColor(k.cr, ink.withAlpha(0.85));
        cairo_fill(k.cr);
    });
    // shop
    add(R"(shop/game_img_ruby(\d)\.png)", [](Canvas& k) { drawGemPile(k.cr, k.w, k.h, k.number(1)); });
    add(R"(shop/shop_btn_ball\.png)",
        [](Canvas& k) { ballIcon(k.cr, k.w / 2, k.h / 2, k.s() * 0.38, teal); });
    add(R"(shop/shop_btn_packagetab_0\.png)", [](Canvas& k) {
        plate(k.cr, k.w * 0.12, k.h * 0.3, k.w * 0.76, k.h * 0.6, 6, coral, 4);
        cairo_rectangle(k.cr, k.w * 0.44, k.h * 0.3, k.w * 0.12, k.h * 0.54);
        fill(k.cr, yellow);
        // The two loops of the bow sit 0.13w to either side of the middle with a radius of 0.12w,
        // above the band that runs down the box.
        for (double side : {-1.0, 1.0}) {
            circlePath(k.cr, k.w / 2 + side * k.w * 0.13, k.h * 0.22, k.w * 0.12);
            stroke(k.cr, yellow, 4);
        }
    });
    add(R"(shop/shop_btn_(free|bq)\.png)", [](Canvas& k) {
        // a corner ribbon across the top-left, rotated like its label
        cairo_move_to(k.cr, 0, k.h * 0.55);
        // The points go round the band in order, so its sides do not cross. The triangle between
        // the band and the top-left corner stays unpainted.
        cairo_line_to(k.cr, k.w * 0.62, 0);
        cairo_line_to(k.cr, k.w, 0);
        cairo_line_to(k.cr, 0, k.h * 0.95);
        cairo_close_path(k.cr);
        fill(k.cr, k.word(1) == "free" ? green : coral);
    });
}

}  // namespace artgen
