#pragma once
// Helpers for the parameter tests: the registry store in a temporary folder for the whole test
// program, a fixture that returns the global parameter handlers to their built-in state, a
// listener that counts the notices the node "Beamscape" distributes, and byte helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "beamscape/params/BeamscapeParamTable.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapeParamHandlers.h"
#include "beamscape/params/LBeamscapePars.h"
#include "platform/registry/RegistryStore.h"
#include "tests/system/fs/TempTree.h"
#include "values/messages/LMsgReceiverSS.h"
#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/messages/LValueTransactionManager.h"
#include "values/values/LValue.h"
#include "values/values/LValueHandlerToRef.h"

using Bytes = std::vector<unsigned char>;

inline Bytes BytesOf(const XAString<char>& s)
{
  const auto* p = reinterpret_cast<const unsigned char*>(s.CStr());
  return Bytes(p, p + s.Length());
}

inline XAString<char> TextOf(const Bytes& bytes)
{
  XAString<char> s;
  if (char* p = s.AllocBuffer(int(bytes.size())))
    std::copy(bytes.begin(), bytes.end(), p);
  return s;
}

inline std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

// The row index of a parameter by name; fails the test for an unknown name.
inline int IndexOf(const char* name)
{
  const LBeamscapeParamRow* row = beamscape_param_row_by_name(name);
  EXPECT_NE(row, nullptr) << name;
  return row ? row->number - 1 : 0;
}

inline LValue* LiveValue(const char* name) { return beamscape_param_handler(IndexOf(name))->GetValue(); }

// The handler that answers at a value path, or null.
inline LValueHandler* HandlerAt(const char* path)
{
  LValueHandlerToRef ref;
  ref.Bind(path, nullptr);
  return ref.GetResolvedHandler();
}

// Counts the notices that reach the node "Beamscape" (or another path) by kind.
class NoticeCounter : public LMsgReceiverSS, public LValueNotifyMsgDecoder {
public:
  explicit NoticeCounter(const char* path = "Beamscape") { m_ref.Attach(static_cast<LMsgReceiverSS*>(this), path, nullptr); }
  ~NoticeCounter() override { m_ref.SetReceiver(nullptr); }

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueChanged(LValueNotifyMsg&) override { ++changed; }
  void OnValueDiscarded(LValueNotifyMsg&) override { ++discarded; }
  void OnValueCommitted(LValueNotifyMsg&) override { ++committed; }

  int changed { 0 };
  int discarded { 0 };
  int committed { 0 };

private:
  LMsgRegistryFromRef m_ref;
};

// Points the registry store at a temporary folder for the whole program, so that no test reads
// or writes the user's settings.
class RegistryInTempFolder : public testing::Environment {
public:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    setenv("NZQ_REGISTRY_DIR", m_tree.Path("settings").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
  }
  void TearDown() override
  {
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
  }

private:
  TempTree m_tree;
};

// Every test starts and ends with the built-in values and defaults in the handlers, no settings
// path and an idle transaction manager.
class ParamsTest : public testing::Test {
protected:
  void SetUp() override { RestoreBuiltIn(); }
  void TearDown() override
  {
    EXPECT_EQ(GetValueTransactionManager()->GetState(), LValueTransactionState::Idle);
    RestoreBuiltIn();
  }

  static void RestoreBuiltIn()
  {
    set_beamscape_settings_path(XAString<char>());
    const LBeamscapePars builtIn;
    builtIn.SetAsDefaults();
    builtIn.SendToHandlers(kBeamscapeMaskAll);
  }
};
