#include "native/hNetworkMessage.h"

namespace {
hNetworkMessage* s_instance = nullptr;
}

hNetworkMessage* hNetworkMessage::getInstance() {
    if (!s_instance) s_instance = new hNetworkMessage();
    return s_instance;
}

void hNetworkMessage::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void hNetworkMessage::cancelNotification() {
    ++cancelCount_;
}
void hNetworkMessage::setNotify() {
    ++notifyCount_;
}

void hNetworkMessage::JniMessage(int code, int a, int b) {
    sent_.push_back({code, a, b});
}

void hNetworkMessage::sendStringMessage(int code, const std::string& text) {
    sentStrings_.push_back({code, text});
}

void hNetworkMessage::openEmail() {
    ++emailCount_;
}
