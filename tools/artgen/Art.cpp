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
        return std::move(list.drawers);
    }();
    return table;
}

}  // namespace

bool drawPicture(cairo_t* cr, const std::string& path, int width, int height) {
    for (const auto& drawer : drawers()) {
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
