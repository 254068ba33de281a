#include "net/NetHandler.h"

NetHandler* NetHandler::getSingleton() {
    static NetHandler* handler = new NetHandler();
    return handler;
}
