#pragma once
// LCvtParsDependencyChecker: keeps the rules by which some conversion options follow others.
// It hears the value notices of the options it watches through seven links and sends the
// follow-up values straight to the global option handlers (ConvertGlobals.h):
// - link 1: options 141 and 142 keep their offset, 143 its proportion to 141;
// - links 2 to 4: a flag, a length and an angle set the two passes 147 to 149 and 150 to 152;
// - link 5: the four stage lengths 208, 212, 216, 220 follow one value;
// - link 6: the two pair counts 227 and 231 follow one value;
// - link 7 (a registry node): the switches 15, 17 and 18 exclude each other.
//
// Only interactive changes (flag 0x8) set off a rule, and every follow-up is sent without that
// flag, so follow-ups never set off further rules. The links are created unbound and nothing in
// the program binds them: whoever wants the rules binds them (Link, ExclusionLink).
//
// Notices arrive synchronously on the thread that changed the value (the UI thread); the
// follow-ups join the running value transaction before the notice returns. No lock.

#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandlerFromRef.h"

class LCvtParsDependencyChecker : public LMsgReceiverMS, public LValueNotifyMsgDecoder {
public:
  static constexpr int kValueLinkCount = 6;

  LCvtParsDependencyChecker() = default;
  // Link 7 goes first, then links 6 down to 1, then the receiver part leaves its sources.
  ~LCvtParsDependencyChecker() override = default;
  LCvtParsDependencyChecker(const LCvtParsDependencyChecker&) = delete;
  LCvtParsDependencyChecker& operator=(const LCvtParsDependencyChecker&) = delete;

  // Value notices only, dispatched by kind.
  bool Receive(LMsg& message) override;
  void OnValueChanged(LValueNotifyMsg& notice) override;

  // Links 1 to 6 by number; link 7.
  LValueHandlerFromRef& Link(int number) { return m_links[number - 1]; }
  LMsgRegistryFromRef& ExclusionLink() { return m_exclusionLink; }
  LMsgReceiverInterface* AsReceiver() { return static_cast<LMsgReceiverMS*>(this); }

  bool IsActive() const { return m_active; }

private:
  void ApplyProportion(const LValueNotifyMsg& notice, uint32_t flags);
  void ApplyPasses(uint32_t flags);
  void ApplyStageLengths(uint32_t flags);
  void ApplyPairCounts(uint32_t flags);
  void ApplyExclusion(uint32_t flags);

  // Set by the constructor; nothing clears it.
  bool m_active { true };
  LValueHandlerFromRef m_links[kValueLinkCount];
  LMsgRegistryFromRef m_exclusionLink;
};
