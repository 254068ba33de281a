// The 36 ball kinds: their diameters and the image of their first animation
// frame. Kind 8 is the ball every new player owns. Constant tables shared by
// the shop, the ball selection, the start-up preloading and the game scene.
#pragma once

#include <array>

inline constexpr int kBallKindCount = 36;
inline constexpr int kDefaultBallKind = 8;

// Diameter in pixels of each ball kind.
inline constexpr std::array<int, kBallKindCount> g_nBallSize = {
    14, 14, 14, 14, 14, 14, 14,      //
    18, 18, 18, 18, 18, 18, 18, 18,  //
    22, 22, 22, 22, 22, 22, 22,      //
    26, 26, 26, 26, 26, 26, 26,      //
    30, 30, 30, 30, 30, 30, 30,
};

// Image of frame 1 of each ball kind; hGameControl::getBallName gives the
// other frames.
inline constexpr std::array<const char*, kBallKindCount> ballKind_Name1 = {
    "game/ball/ball_img_circle14_0_1.webp",   "game/ball/ball_img_triangle14_0_1.webp",
    "game/ball/ball_img_diamond14_0_1.webp",  "game/ball/ball_img_javelin14_0_1.webp",
    "game/ball/ball_img_pentagon14_0_1.webp", "game/ball/ball_img_star14_0_1.webp",
    "game/ball/ball_img_flower14_0_1.webp",

    "game/ball/ball_img_circle18_0_1.webp",   "game/ball/ball_img_circle18_1_1.webp",
    "game/ball/ball_img_triangle18_0_1.webp", "game/ball/ball_img_diamond18_0_1.webp",
    "game/ball/ball_img_javelin18_0_1.webp",  "game/ball/ball_img_pentagon18_0_1.webp",
    "game/ball/ball_img_star18_0_1.webp",     "game/ball/ball_img_flower18_0_1.webp",

    "game/ball/ball_img_circle22_0_1.webp",   "game/ball/ball_img_triangle22_0_1.webp",
    "game/ball/ball_img_diamond22_0_1.webp",  "game/ball/ball_img_javelin22_0_1.webp",
    "game/ball/ball_img_pentagon22_0_1.webp", "game/ball/ball_img_star22_0_1.webp",
    "game/ball/ball_img_flower22_0_1.webp",

    "game/ball/ball_img_circle26_0_1.webp",   "game/ball/ball_img_triangle26_0_1.webp",
    "game/ball/ball_img_diamond26_0_1.webp",  "game/ball/ball_img_javelin26_0_1.webp",
    "game/ball/ball_img_pentagon26_0_1.webp", "game/ball/ball_img_star26_0_1.webp",
    "game/ball/ball_img_flower26_0_1.webp",

    "game/ball/ball_img_circle30_0_1.webp",   "game/ball/ball_img_triangle30_0_1.webp",
    "game/ball/ball_img_diamond30_0_1.webp",  "game/ball/ball_img_javelin30_0_1.webp",
    "game/ball/ball_img_pentagon30_0_1.webp", "game/ball/ball_img_star30_0_1.webp",
    "game/ball/ball_img_flower30_0_1.webp",
};
