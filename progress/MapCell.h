// One cell of a stage map as read from its file: the block kind (a tile value
// of the map, 0 for an empty cell) and its durability, 0 meaning "derive it
// from the stage rule". hGameControl keeps the cells of the last loaded map
// in file order; the game scene builds its blocks from them.
#pragma once

struct MapCell {
    int m_eKind = 0;
    int m_nValue = 0;
};
