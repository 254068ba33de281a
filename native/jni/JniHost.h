// JniHost: the host behind NativeUtil and the hub when the library runs in a
// JVM. Each method calls the static Java method of the same name on its host
// class through jni::StaticMethod; a missing method or a thrown exception
// gives the default of NativeHost.
#pragma once

#include "native/NativeHost.h"

class JniHost : public NativeHost {
  public:
    static constexpr const char* kNetworkJni = "com/quenlo/marrowpin/NetworkJNI";
    static constexpr const char* kActivity = "com/quenlo/marrowpin/tollagrand";
    static constexpr const char* kPromotion = "com/quenlo/internalpush/LovPromotion";

    std::string getAndroidID() override;
    std::string getVersionName() override;
    int getVersionCode() override;
    std::string getPackageName() override;
    std::string getFilesDir() override;
    bool getWrite() override;
    std::string getLanguage() override;
    void setNotify(int id, const std::string& title, const std::string& text, std::int64_t delayMillis,
                   int flag) override;
    void cancelNotification(int id) override;
    void doJniMessage(int code, int a, int b) override;
    void doStringMessage(int code, const std::string& text) override;
    void doMsgToast(const std::string& text) override;
    void doSaveGame_SaveInfo(int kind, const std::string& name, const std::string& path) override;
    void doSaveGame_LoadInfo(int kind, const std::string& name, const std::string& path) override;
    void doEmail() override;
    void getProduceInfos() override;
    bool isVideoAvailable() override;
    void showVideo() override;
    int getNetworkState() override;
    void reportData(const std::string& table, const std::string& content) override;
};
