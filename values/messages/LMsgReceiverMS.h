#pragma once
// LMsgReceiverMS: a receiver connected to any number of sources, kept in the order they
// connected.

#include "system/defines/HArray.h"
#include "values/messages/LMsgReceiverInterface.h"

class LMsgReceiverMS : public LMsgReceiverInterface {
public:
  LMsgReceiverMS() = default;
  // Disconnects from every source, last first.
  ~LMsgReceiverMS() override;
  LMsgReceiverMS(const LMsgReceiverMS&) = delete;
  LMsgReceiverMS& operator=(const LMsgReceiverMS&) = delete;

  // False only when the list of sources cannot grow.
  bool OnConnect(LMsgSourceInterface* source) override;
  void OnDisconnect(LMsgSourceInterface* source) override;

  int GetSourceCount() const { return m_sources.GetSize(); }
  LMsgSourceInterface* GetSource(int index) const { return m_sources[index]; }
  bool HasSource(const LMsgSourceInterface* source) const;

private:
  // Plain, non-owning links; each source holds the matching link to this receiver.
  HArray<LMsgSourceInterface*> m_sources;
};
