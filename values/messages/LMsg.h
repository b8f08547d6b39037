#pragma once
// LMsg: the base of every message of the value framework. The sender builds a message (as a
// rule on its own stack), hands it to a source and reads the results when the call returns;
// the source passes it synchronously, on the calling thread, to its receivers.
//
// LMsgSourceID: the identity of a source; its address is what a message's source field holds.
// LMsgSourceStampGuard: puts a message's previous source back when a send ends, also when the
// send ends by an exception.

#include <cstdint>

class LMsgSourceID {
public:
  virtual ~LMsgSourceID() = default;
};

class LMsg {
public:
  LMsg() = default;
  virtual ~LMsg() = default;

  // A message is a record that senders fill and receivers answer in; its fields are public.
  // Set by a receiver (or by recording an error) to end the delivery.
  bool m_handled { false };
  int32_t m_reserved { 0 };
  // The source that is sending the message at this moment; null outside a send.
  LMsgSourceID* m_source { nullptr };
};

class LMsgSourceStampGuard {
public:
  LMsgSourceStampGuard(LMsg& message, LMsgSourceID* stamp) : m_message(message), m_saved(message.m_source) { message.m_source = stamp; }
  ~LMsgSourceStampGuard() { m_message.m_source = m_saved; }
  LMsgSourceStampGuard(const LMsgSourceStampGuard&) = delete;
  LMsgSourceStampGuard& operator=(const LMsgSourceStampGuard&) = delete;

private:
  LMsg& m_message;
  LMsgSourceID* m_saved;
};
