/*
 * Defines the process-wide layout values and the channel name; each starting value appears both in
 * its initialiser and in resetToInitial, so change the two together.
 */
#include "util/Globals.h"

float CollisionBottom = globals::kInitialCollisionBottom;
float CollisionTop = globals::kInitialCollisionTop;
float DeltaFrameRateY = 1.0f;
float CommonTopH = 0.0f;
float CommonBottomH = 0.0f;
const char* ChannelId = "unknown";

void globals::resetToInitial() {
    CollisionBottom = kInitialCollisionBottom;
    CollisionTop = kInitialCollisionTop;
    DeltaFrameRateY = 1.0f;
    CommonTopH = 0.0f;
    CommonBottomH = 0.0f;
    ChannelId = "unknown";
}
