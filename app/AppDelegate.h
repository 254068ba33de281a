// The application delegate: what the platform calls when the process has
// launched, goes to the background and comes back. One instance lives for
// the whole process, owned by the app-init entry.
#pragma once

#include <string>

class AppDelegate {
  public:
    AppDelegate() = default;
    ~AppDelegate();

    // Runs the launch sequence. False when a required image of the package
    // is missing (`launchError()` names it); nothing is left half-started
    // that would crash, but the game must not go on.
    bool applicationDidFinishLaunching();
    const std::string& launchError() const { return launchError_; }

    // Idempotent: a second call before the matching other one does nothing.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    void _pauseSound();
    void _resumeSound();

    // The screen-metric rule for a device frame of W × H pixels: the design
    // resolution and policy, and the play-field globals.
    static void applyScreenMetrics(float frameWidth, float frameHeight);

    // Tells the shell's popups where the intro, the main menu and the game
    // scene are (they sit below those scenes and cannot name them).
    static void installShellRoutes();
    // Tells the host hub how to reach the game scene and the invitation
    // notice, which sit above it.
    static void installHostHooks();
    // Points the reports at the host's clock, network state and event
    // service, keeping the analytics kit the program installed.
    static void installReportChannels();

    // Registers the sprite frames later code fetches by name. False when a
    // required image is missing; `missing` then names it.
    static bool preloadSpriteFrames(std::string& missing);

    bool m_bSavedEffectSwitch = false;
    bool m_bSoundPaused = false;
    bool m_bInBackground = false;

  private:
    std::string launchError_;
};

// The app-init entry: logs one line under the tag "main", then creates the
// delegate and keeps it, destroying an older one.
AppDelegate* appInit();
// The delegate appInit() created, or nullptr.
AppDelegate* appDelegate();
