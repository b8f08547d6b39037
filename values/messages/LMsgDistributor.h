#pragma once
// LMsgDistributor: a source with any number of receivers, called in order of priority
// (highest first; equal priorities in the order they connected) until one marks the message
// handled.
//
// Deliveries are re-entrant on the one thread that uses the distributor: a receiver may send
// further messages, connect or disconnect receivers, or destroy the distributor while it runs.
// Every running Deliver keeps a cursor in its own frame, linked into m_deliveries; Connect and
// Disconnect move the cursors so that each delivery goes on with the right receiver, and
// DisconnectAll (the destructor) unlinks them so that they stop without touching the object.

#include <cstdint>

#include "system/defines/HArray.h"
#include "system/defines/LList.h"
#include "values/messages/LMsgSourceInterface.h"

struct LMsgReceiverEntry {
  LMsgReceiverInterface* receiver { nullptr };
  int32_t priority { 0 };
};

// One running delivery; lives in the frame of Deliver. The link must stay the first member: the
// list hands back node pointers that are read as cursor pointers.
struct LMsgDeliveryCursor {
  LListNode link;
  // The next receiver to call; exhausted (Current() null) when the delivery has no more.
  HArrayIter<LMsgReceiverEntry> position;
  // Whether the cursor is still in the distributor's list of deliveries.
  bool linked { false };
};

class LMsgDistributor : public LMsgSourceInterface {
public:
  LMsgDistributor() = default;
  ~LMsgDistributor() override;
  LMsgDistributor(const LMsgDistributor&) = delete;
  LMsgDistributor& operator=(const LMsgDistributor&) = delete;

  // Connects at the given priority, after every receiver of equal or higher priority. A
  // receiver already connected at the same priority stays as it is (true, no OnConnect); at
  // another priority it is disconnected first. False when the list cannot grow or the receiver
  // refuses in OnConnect (it is then told OnDisconnect).
  bool Connect(LMsgReceiverInterface* receiver, int32_t priority) override;
  // False, and nothing called, when the receiver is not connected.
  bool Disconnect(LMsgReceiverInterface* receiver) override;
  void Deliver(LMsg& message) override;

  bool IsConnected(const LMsgReceiverInterface* receiver) const;
  LMsgReceiverInterface* FirstReceiver() const;
  int GetReceiverCount() const { return m_receivers.GetSize(); }
  const LMsgReceiverEntry& GetEntry(int index) const { return m_receivers[index]; }
  // Disconnects every receiver, lowest priority first, and ends every delivery in progress
  // after its current receiver returns.
  void DisconnectAll();
  bool SetGrowth(int growth) { return m_receivers.SetGrowth(growth); }

private:
  int Find(const LMsgReceiverInterface* receiver) const;
  // Places the cursor on the entry at index; past the end it is finished.
  void Place(LMsgDeliveryCursor& cursor, int index) const;

  HArray<LMsgReceiverEntry> m_receivers;
  LListHead m_deliveries;
};
