// The designers' stage rule edit panel: the four numbers of the scene's rule
// in boxes under the board, and "Save Data", which writes them into the rule
// file of the editor's folder (LevelSource::saveStageRule).
#include <string>

#include "engine/EditBox.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "game/LevelSource.h"
#include "game/VortalinGame.h"
#include "game/mapRuleInfo.h"
#include "progress/hGameControl.h"

namespace {

constexpr int kPanelLabelTag = 100;
constexpr int kPanelZ = 10;
constexpr float kLabelY = 89.6f;
constexpr float kBoxBelow = 40;
// Sizes the label and position arrays; their order must match the cases in ruleFieldOf and the
// calls in refreshRuleEditPanel.
constexpr int kRuleNumbers = 4;
const char* const kRuleLabels[kRuleNumbers] = {"초기볼갯수", "초기블럭내구력", "내구력증가치", "턴당 하강수"};
constexpr float kRuleX[kRuleNumbers] = {72, 216, 360, 504};

// The leading decimal digits of a typed text, or -1 when it has none.
int leadingNumber(const std::string& text) {
    // -1 separates "no digits" from a typed 0: "12a" gives 12, "abc" and "-5" give -1.
    int value = -1;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = (value < 0 ? 0 : value * 10) + (c - '0');
        // Stopping here keeps the value at 999999 or less, so a long text cannot overflow the int.
        if (value > 99999) break;
    }
    return value;
}

}  // namespace

// The pointer leads into the current rule, so it must not be kept after m_pMapRule is replaced.
// Null means no rule or a foreign id.
int* VortalinGame::ruleFieldOf(int id) {
    if (!m_pMapRule) return nullptr;
    switch (id - kRuleBoxFirstId) {
        case 0:
            return &m_pMapRule->m_nInitBall;
        case 1:
            return &m_pMapRule->m_nInitDurability;
        case 2:
            return &m_pMapRule->m_nDurabilityStep;
        case 3:
            return &m_pMapRule->m_nRowsPerTurn;
        default:
            return nullptr;
    }
}

void VortalinGame::setEditBox(const std::string& label, int id, float x) {
    engine::Label* title = engine::Label::createWithSystemFont(label, "Arial", 24);
    title->setColor({0, 0, 0});
    title->setPosition(x, kLabelY);
    addChild(title, kPanelZ, kPanelLabelTag);

    engine::EditBox* box = engine::EditBox::create({50, 50}, "temp/green_edit.png");
    box->setInputMode(engine::EditBoxInputMode::SingleLine);
    // Three characters limit a typed number to 999.
    box->setMaxLength(3);
    box->setFontSize(15);
    box->setPlaceholderFontColor(engine::Color3B{255, 255, 0});
    box->setPosition(x, kLabelY - kBoxBelow);
    box->setUserData(id);
    box->setDelegate(this);
    // The id is also the tag, by which the box is found again and its edits are matched to a
    // field.
    addChild(box, 0, id);
}

void VortalinGame::setReEditBoxData(int id, int value) {
    // Only the placeholder changes; typed text stays and is what leadingNumber reads.
    if (auto* box = getChildByTag<engine::EditBox>(id)) box->setPlaceholder(std::to_string(value));
}

void VortalinGame::editBoxTextChanged(engine::EditBox* box, const std::string& text) {
    int* field = box ? ruleFieldOf(box->tag()) : nullptr;
    const int value = leadingNumber(text);
    // Each change goes straight into the rule. A text without leading digits leaves the last
    // value: deleting "15" one digit at a time ends with 1, not 0.
    if (field && value >= 0) *field = value;
}

void VortalinGame::buildRuleEditPanel() {
    for (int k = 0; k < kRuleNumbers; ++k) setEditBox(kRuleLabels[k], kRuleBoxFirstId + k, kRuleX[k]);
    // A second pass, since the boxes must exist before their placeholders can be set.
    for (int k = 0; k < kRuleNumbers; ++k)
        if (const int* field = ruleFieldOf(kRuleBoxFirstId + k))
            setReEditBoxData(kRuleBoxFirstId + k, *field);
    engine::Label* text = engine::Label::createWithSystemFont("Save Data", "Arial", 28);
    text->setColor({255, 255, 0});
    engine::MenuItemLabel* save =
        engine::MenuItemLabel::create(text, [this](engine::Ref*) { saveRuleEdits(); });
    save->setUserData(kRuleSaveData);
    engine::Menu* menu = engine::Menu::create({save});
    // With the menu at the origin, the item's position below is in the scene's own coordinates.
    menu->setPosition(0, 0);
    save->setPosition(648, 104.6f);
    addChild(menu, kPanelZ);
}

void VortalinGame::refreshRuleEditPanel() {
    if (m_nGameMode == eGameMode_Stage) {
        // Shows the stage's stored numbers as placeholders; if no rule is found, the previous ones
        // stay.
        if (mapRuleInfo* found = LevelSource::loadStageLv(hGameControl::getInstance()->m_nNowStage)) {
            setReEditBoxData(kRuleBoxFirstId, found->m_nInitBall);
            setReEditBoxData(kRuleBoxFirstId + 1, found->m_nInitDurability);
            setReEditBoxData(kRuleBoxFirstId + 2, found->m_nDurabilityStep);
            setReEditBoxData(kRuleBoxFirstId + 3, found->m_nRowsPerTurn);
        }
    }
    // Numbers still typed in the boxes override the current rule, so a designer's edits carry over
    // when the rule has been reloaded. Empty boxes leave their field as it is.
    for (int id = kRuleBoxFirstId; id < kRuleBoxFirstId + kRuleNumbers; ++id) {
        auto* box = getChildByTag<engine::EditBox>(id);
        int* field = ruleFieldOf(id);
        const int typed = box ? leadingNumber(box->text()) : -1;
        if (field && typed >= 0) *field = typed;
    }
}

bool VortalinGame::saveRuleEdits() {
    if (m_nGameMode != eGameMode_Stage || !m_pMapRule) {
        engine::logf("[kyx] Save Data: only a stage's rule is saved");
        return false;
    }
    // Saves the rule in memory, which editBoxTextChanged has kept up to date, so the boxes are not
    // read again.
    return LevelSource::saveStageRule(hGameControl::getInstance()->m_nNowStage, *m_pMapRule);
}
