// MessageStack: one queued versus message (203..211) with the integer that
// came with it. The hub queues them oldest first; the game scene takes them.
#pragma once

#include "engine/Ref.h"

class MessageStack : public engine::Ref {
  public:
    static MessageStack* createWithStack(int kind, int value) {
        return engine::createObject<MessageStack>(kind, value, 0);
    }
    bool init(int kind, int value, int position) { return initWithMessageStack(kind, value, position); }
    bool initWithMessageStack(int kind, int value, int position) {
        m_nMsgKind = kind;
        m_nMsgValue = value;
        m_nMsgPosition = position;
        return true;
    }

    int m_nMsgKind = 0;
    int m_nMsgValue = 0;
    int m_nMsgPosition = 0;

    MessageStack() = default;
};
