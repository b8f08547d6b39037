#pragma once
// Receivers that write what happens to them into a shared event log, with optional actions run
// during Receive and OnConnect, so that tests can compare whole call orders.

#include <functional>
#include <string>
#include <vector>

#include "values/messages/LMsg.h"
#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LMsgReceiverSS.h"
#include "values/messages/LMsgSourceInterface.h"

using EventLog = std::vector<std::string>;

template <typename Base> class LoggingReceiverT : public Base {
public:
  LoggingReceiverT(EventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}

  bool Receive(LMsg& message) override
  {
    m_log.push_back(m_name);
    seenSources.push_back(message.m_source);
    if (onReceive)
      onReceive(message);
    return true;
  }
  bool OnConnect(LMsgSourceInterface* source) override
  {
    m_log.push_back(m_name + "+");
    if (!acceptConnect)
      return false;
    return Base::OnConnect(source);
  }
  void OnDisconnect(LMsgSourceInterface* source) override
  {
    m_log.push_back(m_name + "-");
    Base::OnDisconnect(source);
  }

  std::function<void(LMsg&)> onReceive;
  bool acceptConnect { true };
  std::vector<LMsgSourceID*> seenSources;

private:
  EventLog& m_log;
  std::string m_name;
};

// The plain interface keeps no list of sources.
class LoggingReceiverBase : public LMsgReceiverInterface {
public:
  bool Receive(LMsg&) override { return true; }
};

using LoggingReceiver = LoggingReceiverT<LoggingReceiverBase>;
using LoggingReceiverSS = LoggingReceiverT<LMsgReceiverSS>;
using LoggingReceiverMS = LoggingReceiverT<LMsgReceiverMS>;
