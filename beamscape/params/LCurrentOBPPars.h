#pragma once
// LCurrentOBPPars: a copy of the current visualisation parameters that follows every committed
// change, for code that needs the current record without a visualisation window of its own. One
// global instance (CurrentOBPPars()) exists for the whole run.
//
// Until the first Get it hears nothing and holds the built-in defaults. The first Get registers
// the parameters, attaches to the registry node "Beamscape" and reads the handlers; from then on
// every committed transaction below that node re-reads the whole record. UI thread only: the
// notices arrive synchronously while the committing transaction closes.

#include "beamscape/params/LBeamscapePars.h"
#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LValueNotifyMsgDecoder.h"

class LCurrentOBPPars : public LMsgReceiverMS, public LValueNotifyMsgDecoder {
public:
  LCurrentOBPPars() = default;
  // The record goes first, then the registry reference (which disconnects it), then the
  // receiver part (which leaves every remaining source).
  ~LCurrentOBPPars() override = default;
  LCurrentOBPPars(const LCurrentOBPPars&) = delete;
  LCurrentOBPPars& operator=(const LCurrentOBPPars&) = delete;

  // The cached record, valid as long as the cache; the first call attaches first.
  const LBeamscapePars& Get();
  bool IsAttached() const { return m_attached; }

  // Only value notices are taken.
  bool Receive(LMsg& message) override;
  // Re-reads all 132 parameters; the notice's content does not matter.
  void OnValueCommitted(LValueNotifyMsg& notice) override;

private:
  bool m_attached { false };
  // Forwards what the node "Beamscape" distributes to this object once attached.
  LMsgRegistryFromRef m_ref;
  LBeamscapePars m_record;
};

// The global cache, built on first use with the other globals of the parameters
// (BeamscapeGlobals.cpp).
LCurrentOBPPars& CurrentOBPPars();
