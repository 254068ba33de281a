// OptionSidebarLayer: the settings panel of the main menu. It holds the sound
// switch, the buttons whose pages the host serves (community, rating, mail,
// share), the player's user id and the version text. The main menu builds it
// with its layout and owns it as a child; it waits beyond the right edge of
// the window until the option button slides it in, and the back key, its
// close button or a tap on the darkened area beside it slide it out.
//
// While out, the panel is also hidden, so its buttons, whose codes overlap
// the main menu's, can be neither tapped nor pressed by a script.
#pragma once

#include <string>

#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"

class OptionSidebarLayer : public engine::Layer {
  public:
    // Built out of view.
    static OptionSidebarLayer* create();
    bool init() override;

    // Both moves take 0.1 s; the veil shows (or goes) at once.
    void sidebar_SlideIn();
    void sidebar_SlideOut();
    // True from the start of a slide-in to the start of the next slide-out.
    bool isVisionOptionSideBar() const;

    // The one handler of the sidebar's buttons, told apart by their user
    // data (the codes below).
    void ButtonCallback(engine::Ref* sender);
    // Shows the current sound switch on the sound button; the sender is
    // ignored.
    void afterSoundChanged(engine::Ref* sender);
    // The user-id button: the icon, the "option_user" label and the user id
    // held now.
    engine::MenuItemSprite* createRewardBtn(const std::string& icon);

    engine::Node* slidingContainer() const { return m_pContainer; }
    engine::MenuItemSprite* soundButton() const { return m_pSoundBtn; }
    engine::MenuItemSprite* colorBlindButton() const { return m_pColorBlindBtn; }
    // Shows the current palette switch on its button.
    void afterColorBlindChanged();
    std::string typeName() const override { return "OptionSidebarLayer"; }

    // Button codes (the buttons' user data).
    enum eOptionButton {
        eOptionBtn_SoundOn = 0,  // sound is on; pressing switches it off
        eOptionBtn_SoundOff = 1,
        eOptionBtn_Community = 2,
        eOptionBtn_UserId = 3,
        eOptionBtn_Rate = 4,
        eOptionBtn_Contact = 5,
        eOptionBtn_Share = 6,
        eOptionBtn_Close = 7,
        eOptionBtn_ColorBlindOff = 8,  // the usual colours; pressing switches to the colour-blind palette
        eOptionBtn_ColorBlindOn = 9,
    };

    static constexpr float kPanelWidth = 489;
    static constexpr float kPanelHeight = 1126;
    static constexpr float kSlideSeconds = 0.1f;

  private:
    // Where the container stands when the sidebar is in.
    float slidInX() const;

    float m_fSlideFactor = 1.0f;
    engine::Menu* m_pVeilMenu = nullptr;
    engine::Node* m_pContainer = nullptr;
    engine::MenuItemSprite* m_pSoundBtn = nullptr;
    engine::MenuItemSprite* m_pColorBlindBtn = nullptr;
    engine::MenuItemSprite* m_pCommunityBtn = nullptr;
    engine::MenuItemSprite* m_pUserIdBtn = nullptr;
    engine::MenuItemSprite* m_pRateBtn = nullptr;
    engine::MenuItemSprite* m_pContactBtn = nullptr;
    engine::MenuItemSprite* m_pShareBtn = nullptr;
};
