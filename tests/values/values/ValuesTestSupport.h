#pragma once
// Helpers for the value tests: string conversions and a notice listener that writes
// "<listener> <kind> <handler>" lines into a shared log (handler "*" for the dummy handler that
// group notices carry).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "system/defines/XAString.h"
#include "values/messages/ValueText.h"
#include "values/messages/LMsgReceiverSS.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandler.h"

using EventLog = std::vector<std::string>;

inline std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

inline std::string Narrow(const XAWString& s) { return Str(value_text_narrow(s.CStr())); }

// Names the handlers a test knows; the dummy handler is "*".
class HandlerNames {
public:
  void Name(LValueHandler* handler, std::string name) { m_names[handler] = std::move(name); }
  std::string Of(LValueHandler* handler) const
  {
    if (!handler)
      return "(null)";
    if (handler == GetDummyValueHandler())
      return "*";
    auto it = m_names.find(handler);
    return it == m_names.end() ? "?" : it->second;
  }

private:
  std::map<LValueHandler*, std::string> m_names;
};

// A receiver of one source (a reference's forwarding source) that logs every notice. Being a
// single-source receiver it leaves its source when it is destroyed.
class NoticeListener : public LMsgReceiverSS, public LValueNotifyMsgDecoder {
public:
  NoticeListener(EventLog& log, const HandlerNames& names, std::string name) : m_log(log), m_names(names), m_name(std::move(name)) {}

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueChanged(LValueNotifyMsg& notice) override
  {
    Log(notice, "changed");
    if (onChanged)
      onChanged(notice);
  }
  void OnValueDiscarded(LValueNotifyMsg& notice) override { Log(notice, "discarded"); }
  void OnValueCommitted(LValueNotifyMsg& notice) override
  {
    Log(notice, "committed");
    if (onCommitted)
      onCommitted(notice);
  }

  std::function<void(LValueNotifyMsg&)> onChanged;
  std::function<void(LValueNotifyMsg&)> onCommitted;
  // The source stamp and flags of every notice, in order.
  std::vector<LMsgSourceID*> sources;
  std::vector<uint32_t> flags;

private:
  void Log(const LValueNotifyMsg& notice, const char* kind)
  {
    m_log.push_back(m_name + " " + kind + " " + m_names.Of(notice.m_handler));
    sources.push_back(notice.m_source);
    flags.push_back(notice.m_flags);
  }

  EventLog& m_log;
  const HandlerNames& m_names;
  std::string m_name;
};
