/*
 * Finds the drawer for a picture's name and runs it between a cairo save and restore, so nothing
 * one drawer sets reaches the next picture. The table is built once, on first use, and a name no
 * pattern matches in full gives false with nothing drawn.
 */
#include "tools/artgen/Art.h"

#include "tools/artgen/Drawers.h"

namespace artgen {
namespace {

const std::vector<Drawer>& drawers() {
    static const std::vector<Drawer> table = [] {
        DrawerList list;
        addBoardDrawers(list);
        addHudDrawers(list);
        addFlagDrawers(list);
        addEffectDrawers(list);
        addPanelDrawers(list);
        addMenuDrawers(list);
        // A member of a local is not moved on return by itself; the move spares a copy of every
        // compiled regex.
        return std::move(list.drawers);
    }();
    return table;
}

}  // namespace

bool drawPicture(cairo_t* cr, const std::string& path, int width, int height) {
    // "NAME@2x.EXT" is NAME.EXT drawn at twice the pixels, for the renderer
    // to use where the picture is shown enlarged.
    static const std::regex twice(R"((.*)@2x(\.[a-z]+))");
    std::smatch parts;
    if (std::regex_match(path, parts, twice) && width % 2 == 0 && height % 2 == 0) {
        cairo_save(cr);
        cairo_scale(cr, 2, 2);
        bool known = drawPicture(cr, parts[1].str() + parts[2].str(), width / 2, height / 2);
        cairo_restore(cr);
        return known;
    }
    for (const auto& drawer : drawers()) {
        // The match holds iterators into `path`, so a canvas must not outlive this call.
        Canvas canvas{cr, static_cast<double>(width), static_cast<double>(height), {}};
        if (std::regex_match(path, canvas.match, drawer.pattern)) {
            cairo_save(cr);
            drawer.draw(canvas);
            cairo_restore(cr);
            return true;
        }
    }
    return false;
}

}  // namespace artgen
