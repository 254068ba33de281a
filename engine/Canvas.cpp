/*
 * Keeps a borrowed pointer to the installed text measurer and falls back to a built-in estimate
 * while it is null.
 */
#include "engine/Canvas.h"

#include "engine/backend/headless/EstimatingMeasurer.h"

namespace engine {
namespace {

const EstimatingMeasurer kEstimate;
const TextMeasurer* installed = nullptr;

}  // namespace

const TextMeasurer& textMeasurer() {
    return installed ? *installed : kEstimate;
}
void setTextMeasurer(const TextMeasurer* measurer) {
    installed = measurer;
}

}  // namespace engine
