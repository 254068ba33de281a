#include "native/hNetworkMessage.h"

hNetworkMessage* hNetworkMessage::getInstance() {
    static hNetworkMessage* instance = new hNetworkMessage();
    return instance;
}

void hNetworkMessage::cancelNotification() { ++cancelCount_; }
void hNetworkMessage::setNotify() { ++notifyCount_; }
