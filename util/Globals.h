// The few process-wide values the play field and the menus read. Start-up
// sets them from the screen (see AppDelegate); everything else only reads.
#pragma once

// y of the bottom line of the play field, in design units.
extern float CollisionBottom;
// y of the top wall of the play field, in design units (always 918 above
// the bottom).
extern float CollisionTop;
// Vertical stretch of the screen margins on screens taller than 16:9.
extern float DeltaFrameRateY;
// Insets menu layouts subtract from the top edge and add to the bottom edge;
// they stay 0.
extern float CommonTopH;
extern float CommonBottomH;
// The distribution channel sent in network headers.
extern const char* ChannelId;

namespace globals {
constexpr float kDesignWidth = 720;
constexpr float kDesignHeight = 1280;
constexpr float kFieldHeight = 918;
constexpr float kInitialCollisionBottom = 140;
constexpr float kInitialCollisionTop = 1058;
// The margins below and above the field at 16:9 (140 + 222).
constexpr float kMarginsAt16x9 = 362;

// Puts every global back to its value at process start.
void resetToInitial();
}  // namespace globals
