/*
 * Shows a modal tip chosen by number and carries out what its button stands for. createWithType
 * builds the layer through initWithType and hangs it on the running scene; both the main button
 * and the optional close cross report to ButtonCallback, which separates them by user data and
 * then acts on the stored type.
 */
#include "widgets/TipsLayer.h"

#include <iterator>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/Scale9Sprite.h"
#include "progress/hGameControl.h"
#include "widgets/ShellRoutes.h"
#include "widgets/detail/DialogParts.h"

namespace {

struct TipText {
    const char* message;
    const char* button;
};
// Indexed by type, so the order of the rows is the numbering: type 2 shows toast_gp_error over
// toast_ok. A new row extends the accepted range through kLastType, but its button only closes the
// tip unless ButtonCallback gains a case.
constexpr TipText kTipTexts[] = {
    {"toast_network_err", "toast_retry"}, {"toast_syn_err", "toast_retry"}, {"toast_gp_error", "toast_ok"},
    {"toast_network_err", "toast_ok"},    {"toast_save_err", "toast_ok"},
};

constexpr int kLastType = static_cast<int>(std::size(kTipTexts)) - 1;

}  // namespace

TipsLayer* TipsLayer::createWithType(int type) {
    auto* layer = engine::createObjectWith<TipsLayer>(&TipsLayer::initWithType, type);
    if (!layer) return nullptr;
    layer->setName("TIPS");
    if (engine::Scene* scene = engine::Director::instance().runningScene()) scene->addChild(layer, kZOrder);
    return layer;
}

bool TipsLayer::initWithType(int type) {
    // Checked before anything is built, because type indexes kTipTexts below.
    if (type < 0 || type > kLastType) {
        engine::logError("[kyx] TipsLayer: no tip of type %d", type);
        return false;
    }
    if (!Layer::init()) return false;
    m_nType = type;
    shell::detail::addVeil(this);
    shell::detail::TipPanelLook look;
    look.size = {520, 480};
    look.windowY = 0.5f;
    look.messageKey = kTipTexts[type].message;
    look.messageAlign = engine::TextAlignH::Left;
    look.buttonKey = kTipTexts[type].button;
    look.buttonY = 0.13f;
    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    shell::detail::TipPanel panel = shell::detail::addTipPanel(this, look, press);
    // Without a way out of the failed login the player could not play at
    // all; closed, the game plays on the device's record and logs in at the
    // next start.
    if (type == 0) shell::detail::addCloseButton(panel.plate, kClose, press);
    return true;
}

void TipsLayer::ButtonCallback(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    // The cross is handled before the switch; otherwise closing the login tip would fall into case
    // 0 and start the login again.
    if (node && node->userData() == kClose) {
        shell::detail::playClick();
        removeFromParent();
        return;
    }
    switch (m_nType) {
        case 0:
            // The tip does not remove itself on a retry.
            engine::NotificationCenter::instance().postNotification(kShowLoginDialog);
            hGameControl::getInstance()->restartAccountLogin();
            break;
        case 1:
            hGameControl::getInstance()->reInit();
            shell::destroyGameSceneIfAny();
            shell::replaceWithIntro();
            break;
        default:
            removeFromParent();
            break;
    }
    shell::detail::playClick();
}
