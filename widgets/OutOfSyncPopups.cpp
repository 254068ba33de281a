/*
 * Two popups with one button each, which pair the pause in init with the resume in the destructor.
 * The first works in two steps: a press locks the button and starts a pull, and the notification
 * that answers it leads to the intro or unlocks the button for another try. The second does
 * everything within the press.
 */
#include "widgets/OutOfSyncPopups.h"

#include "analytics/ReportUtil.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/Value.h"
#include "i18n/CLanguageManager.h"
#include "net/NetHandler.h"
#include "progress/hGameControl.h"
#include "widgets/ShellRoutes.h"
#include "widgets/detail/DialogParts.h"

// ---- DataInvalidLayer ----

DataInvalidLayer* DataInvalidLayer::create() {
    return engine::createObject<DataInvalidLayer>();
}

bool DataInvalidLayer::init() {
    if (!Layer::init()) return false;
    ReportUtil::ReportCounterEvent("PopDataInvalid");
    // Undone by the destructor, not by removal: a reference held after the popup is off the scene
    // keeps the engine paused.
    engine::Director::instance().pause();
    setTag(kTag);
    shell::detail::addVeil(this);
    shell::detail::TipPanelLook look;
    look.size = {520, 380};
    look.windowY = 0.25f;
    look.messageKey = "toast_syn_err";
    look.messageAlign = engine::TextAlignH::Center;
    look.buttonKey = "toast_ok";
    look.buttonY = 0.18f;
    shell::detail::TipPanel panel =
        shell::detail::addTipPanel(this, look, [this](engine::Ref* sender) { ButtonCallback(sender); });
    m_pButton = panel.button;
    m_pButtonLabel = panel.label;
    m_pPressedButtonLabel = panel.pressedLabel;
    // Subscribed after the button and labels are stored, because the handler uses all three.
    engine::NotificationCenter::instance().addObserver(
        this, kReInitOver, [this](engine::Ref* object) { _onReInitOver(object); });
    return true;
}

DataInvalidLayer::~DataInvalidLayer() {
    engine::NotificationCenter::instance().removeObserver(this, kReInitOver);
    engine::Director::instance().resume();
}

void DataInvalidLayer::setButtonText(const std::string& text) {
    // The normal and pressed images have a label each; changing just one would bring back the old
    // text during a press.
    m_pButtonLabel->setString(text);
    m_pPressedButtonLabel->setString(text);
}

void DataInvalidLayer::ButtonCallback(engine::Ref*) {
    // Stops a second pull while one is running. It has to come before reInit: if the answer
    // arrived inside that call, disabling afterwards would lock the retry button.
    m_pButton->setEnabled(false);
    shell::detail::playClick();
    setButtonText(CLanguageManager::GetInstance()->getLanguageTextByKey("loading_syn") + "...");
    hGameControl::getInstance()->reInit();
}

void DataInvalidLayer::_onReInitOver(engine::Ref* object) {
    const engine::Value& answer = engine::unbox(object);
    if (!answer.isBool()) engine::logError("[kyx] onReInitOver without a boolean; taken as a failed pull");
    // The type is checked first, so asBool is read only from a real boolean; anything else takes
    // the retry path.
    if (answer.isBool() && answer.asBool()) {
        // The button stays disabled on success, as the scene is about to be replaced.
        NetHandler::getSingleton()->clearHttpCacheOutSync();
        shell::destroyGameSceneIfAny();
        shell::replaceWithIntro();
        return;
    }
    // The retry button still runs ButtonCallback, so each further press starts the same pull
    // again.
    m_pButton->setEnabled(true);
    setButtonText(CLanguageManager::GetInstance()->getLanguageTextByKey("toast_retry"));
}

// ---- UserIdInvalidLayer ----

UserIdInvalidLayer* UserIdInvalidLayer::create() {
    return engine::createObject<UserIdInvalidLayer>();
}

bool UserIdInvalidLayer::init() {
    if (!Layer::init()) return false;
    ReportUtil::ReportCounterEvent("PopUserIdInvalid");
    engine::Director::instance().pause();
    setTag(kTag);
    shell::detail::addVeil(this);
    shell::detail::TipPanelLook look;
    look.size = {520, 480};
    look.windowY = 0.5f;
    look.messageKey = "toast_useid_error";
    look.messageAlign = engine::TextAlignH::Center;
    look.buttonKey = "toast_ok";
    look.buttonY = 0.13f;
    // Only the button is kept from the returned panel, since this popup does not change its text
    // later.
    m_pButton = shell::detail::addTipPanel(this, look, [this](engine::Ref* sender) {
                    ButtonCallback(sender);
                }).button;
    return true;
}

UserIdInvalidLayer::~UserIdInvalidLayer() {
    engine::Director::instance().resume();
}

void UserIdInvalidLayer::ButtonCallback(engine::Ref*) {
    // No answer is awaited here: the clearing and the change to the intro follow in the same call.
    hGameControl::getInstance()->reLoginAccount();
    NetHandler::getSingleton()->clearHttpCacheOutSync();
    shell::destroyGameSceneIfAny();
    shell::replaceWithIntro();
}
