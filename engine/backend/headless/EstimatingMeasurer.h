// The headless backend's text measurer: with no fonts to ask, it estimates
// 0.6 em per narrow character, 1 em per wide (CJK) character and 1.25 em per
// line, wrapping at the box width. It is the measurer in force until a
// backend with real fonts installs its own.
#pragma once

#include "engine/Canvas.h"

namespace engine {

class EstimatingMeasurer : public TextMeasurer {
  public:
    Size measure(const TextDraw& text) const override;
};

}  // namespace engine
