// Drawers: what the families of pictures share. Each family (board, HUD,
// panels, effects, flags, menus) lives in its own file and adds its drawers
// to the one table that Art.cpp tries in order; the icons and small
// pictures several families use are declared here.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <functional>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "tools/artgen/Paint.h"

namespace artgen {

constexpr double pi = std::numbers::pi;

// What a drawer is given: the surface, its size and the pieces of the name.
struct Canvas {
    cairo_t* cr;
    double w, h;
    std::smatch match;

    double s() const { return std::min(w, h); }
    int number(size_t group) const { return std::stoi(match[group].str()); }
    std::string word(size_t group) const { return match[group].str(); }
};

struct Drawer {
    std::regex pattern;
    std::function<void(Canvas&)> draw;
};

// The table of drawers, tried in order; the first pattern that matches wins,
// so a family adds its specific names before its general ones.
struct DrawerList {
    std::vector<Drawer> drawers;
    void operator()(const char* pattern, std::function<void(Canvas&)> draw) {
        drawers.push_back({std::regex(pattern), std::move(draw)});
    }
};

void addBoardDrawers(DrawerList& add);
void addHudDrawers(DrawerList& add);
void addFlagDrawers(DrawerList& add);
void addEffectDrawers(DrawerList& add);
void addPanelDrawers(DrawerList& add);
void addMenuDrawers(DrawerList& add);

void stroke(cairo_t* cr, const Color& c, double width);
void fill(cairo_t* cr, const Color& c);

// Icons: drawn centred on (x, y) within a box of size s, in one colour.
using Icon = void (*)(cairo_t*, double, double, double, const Color&);
void iconPause(cairo_t* cr, double x, double y, double s, const Color& c);
void iconPlay(cairo_t* cr, double x, double y, double s, const Color& c);
void iconNext(cairo_t* cr, double x, double y, double s, const Color& c);
void iconClose(cairo_t* cr, double x, double y, double s, const Color& c, double weight = 0.14);
void arrowHead(cairo_t* cr, double x, double y, double angle, double size, const Color& c);
void iconRetry(cairo_t* cr, double x, double y, double s, const Color& c);
void iconUndo(cairo_t* cr, double x, double y, double s, const Color& c);
void iconHome(cairo_t* cr, double x, double y, double s, const Color& c);
void iconSpeaker(cairo_t* cr, double x, double y, double s, const Color& c, bool on);
void speakerOn(cairo_t* cr, double x, double y, double s, const Color& c);
void speakerOff(cairo_t* cr, double x, double y, double s, const Color& c);
void iconGear(cairo_t* cr, double x, double y, double s, const Color& c);
void iconQuestion(cairo_t* cr, double x, double y, double s, const Color& c);
void iconMoon(cairo_t* cr, double x, double y, double s, const Color& c);
void iconSun(cairo_t* cr, double x, double y, double s, const Color& c);
void iconBallChange(cairo_t* cr, double x, double y, double s, const Color& c);
void iconPower(cairo_t* cr, double x, double y, double s, const Color& c);
void iconShare(cairo_t* cr, double x, double y, double s, const Color& c);
void iconPerson(cairo_t* cr, double x, double y, double s, const Color& c);
void iconCommunity(cairo_t* cr, double x, double y, double s, const Color& c);
void iconEnvelope(cairo_t* cr, double x, double y, double s, const Color& c);
void iconStar(cairo_t* cr, double x, double y, double s, const Color& c);
void iconCart(cairo_t* cr, double x, double y, double s, const Color& c);
void iconCalendar(cairo_t* cr, double x, double y, double s, const Color& c);
void iconVideo(cairo_t* cr, double x, double y, double s, const Color& c);
void iconJoystick(cairo_t* cr, double x, double y, double s, const Color& c);
void iconBack(cairo_t* cr, double x, double y, double s, const Color& c);
void plus(cairo_t* cr, double x, double y, double s, const Color& c);
// Full-colour icons.
void goldStar(cairo_t* cr, double x, double y, double s, bool lit);
void iconTrophy(cairo_t* cr, double x, double y, double s);
void iconHand(cairo_t* cr, double x, double y, double s);

// A picture that is one icon on a round coloured plate.
std::function<void(Canvas&)> iconButton(Icon icon, Color face);
// A picture that is just an icon, for placing on a plate the code builds.
std::function<void(Canvas&)> bareIcon(Icon icon, Color c);

// The item pictures (the five skills "1", "4", "5", "6", "7" and "undo"),
// drawn on a square of size s from the origin.
void blockTile(cairo_t* cr, double x, double y, double size, const Color& c);
void itemPicture(cairo_t* cr, const std::string& which, double s, int skinIndex);

// A radial glow from `inner` at the centre to transparent `outer` at r.
void radialGlow(cairo_t* cr, double cx, double cy, double r, const Color& inner, const Color& outer);
// A pile of gems: more and bigger gems for larger amounts.
void drawGemPile(cairo_t* cr, double w, double h, int count);

}  // namespace artgen
