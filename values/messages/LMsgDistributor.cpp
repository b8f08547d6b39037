/*
 * Keeps receivers sorted by priority and walks them for each message, while receivers may change
 * the list or destroy the distributor. Each Deliver links a cursor holding the next receiver into
 * m_deliveries. Connect and Disconnect correct those cursors after changing the array, and
 * DisconnectAll unlinks them, which tells the running Deliver calls to return.
 */
#include "values/messages/LMsgDistributor.h"

#include "values/messages/LMsgReceiverInterface.h"

#include <type_traits>

namespace {

// Unlinks the cursor when Deliver ends, also by an exception from a receiver.
class CursorUnlinker {
public:
  explicit CursorUnlinker(LMsgDeliveryCursor& cursor) : m_cursor(cursor) {}
  ~CursorUnlinker()
  {
    // After DisconnectAll the node is already out of the list, and the list itself may be gone.
    if (m_cursor.linked) {
      m_cursor.linked = false;
      m_cursor.link.Remove();
    }
  }
  CursorUnlinker(const CursorUnlinker&) = delete;
  CursorUnlinker& operator=(const CursorUnlinker&) = delete;

private:
  LMsgDeliveryCursor& m_cursor;
};

// The link is the first member of a standard-layout record, so the two pointers are one.
static_assert(std::is_standard_layout_v<LMsgDeliveryCursor>);
LMsgDeliveryCursor* CursorOf(LListNode* node) { return reinterpret_cast<LMsgDeliveryCursor*>(node); }

} // namespace

LMsgDistributor::~LMsgDistributor() { DisconnectAll(); }

int LMsgDistributor::Find(const LMsgReceiverInterface* receiver) const
{
  for (int i = 0; i < m_receivers.GetSize(); ++i)
    if (m_receivers[i].receiver == receiver)
      return i;
  return -1;
}

bool LMsgDistributor::IsConnected(const LMsgReceiverInterface* receiver) const
{
  for (int i = m_receivers.GetSize() - 1; i >= 0; --i)
    if (m_receivers[i].receiver == receiver)
      return true;
  return false;
}

LMsgReceiverInterface* LMsgDistributor::FirstReceiver() const { return m_receivers.GetSize() > 0 ? m_receivers[0].receiver : nullptr; }

void LMsgDistributor::Place(LMsgDeliveryCursor& cursor, int index) const
{
  if (index < 0 || index >= m_receivers.GetSize())
    cursor.position.Reset();
  else
    cursor.position = m_receivers.At(index);
}

void LMsgDistributor::Deliver(LMsg& message)
{
  LMsgDeliveryCursor cursor;
  m_deliveries.AddTail(&cursor.link);
  cursor.linked = true;
  CursorUnlinker unlinker(cursor);
  Place(cursor, 0);
  while (cursor.position) {
    LMsgReceiverInterface* receiver = cursor.position->receiver;
    // Moving on before the call lets Connect and Disconnect adjust the position while the
    // receiver runs.
    cursor.position.Next();
    receiver->Receive(message);
    // Unlinked: DisconnectAll ran, the distributor may be gone; touch nothing of it.
    if (!cursor.linked)
      return;
    if (message.m_handled)
      break;
  }
}

bool LMsgDistributor::Connect(LMsgReceiverInterface* receiver, int32_t priority)
{
  if (!receiver)
    return false;
  const int existing = Find(receiver);
  if (existing >= 0) {
    if (m_receivers[existing].priority == priority)
      return true;
    // A change of priority is a full reconnection: the receiver gets OnDisconnect and then
    // OnConnect.
    Disconnect(receiver);
  }
  const int size = m_receivers.GetSize();
  int p = size;
  for (int i = 0; i < size; ++i) {
    // The strict comparison puts a newcomer behind its equals: priority 3 added to 5, 3, 3, 1 goes
    // to index 3.
    if (m_receivers[i].priority < priority) {
      p = i;
      break;
    }
  }
  const LMsgReceiverEntry entry { receiver, priority };
  if (!m_receivers.Insert(m_receivers.At(p), 1, &entry))
    return false;
  for (LListNode* node = m_deliveries.First(); node->next; node = node->next) {
    LMsgDeliveryCursor& cursor = *CursorOf(node);
    if (!cursor.position)
      continue;
    int i = cursor.position.Index();
    // Keeps the same receiver next: with index 2 next, an insertion at 1 or 2 moves the cursor to
    // 3. A newcomer placed at or before the cursor is therefore not called in that delivery, while
    // one placed after it is.
    if (p <= i)
      ++i;
    Place(cursor, i);
  }
  // The entry is already in the list here, so a refusal is undone through Disconnect.
  if (!receiver->OnConnect(this)) {
    Disconnect(receiver);
    return false;
  }
  return true;
}

bool LMsgDistributor::Disconnect(LMsgReceiverInterface* receiver)
{
  const int r = Find(receiver);
  if (r < 0)
    return false;
  m_receivers.Remove(m_receivers.At(r), 1);
  for (LListNode* node = m_deliveries.First(); node->next; node = node->next) {
    LMsgDeliveryCursor& cursor = *CursorOf(node);
    if (!cursor.position)
      continue;
    int i = cursor.position.Index();
    // If the next index is 2 and entry 0 goes, the cursor moves to 1. If the next entry itself
    // goes, the index stays and now names its successor, or the delivery is finished when there is
    // none.
    if (i > r)
      --i;
    Place(cursor, i);
  }
  // Called last, when array and cursors agree again, so the receiver may connect or disconnect
  // from inside it.
  receiver->OnDisconnect(this);
  return true;
}

void LMsgDistributor::DisconnectAll()
{
  m_receivers.SetGrowth(m_receivers.GetSize());
  while (m_receivers.GetSize() > 0) {
    const int last = m_receivers.GetSize() - 1;
    LMsgReceiverInterface* receiver = m_receivers[last].receiver;
    // Removed before the notice, so a Disconnect made from OnDisconnect finds no entry and returns
    // false.
    m_receivers.Remove(m_receivers.At(last), 1);
    receiver->OnDisconnect(this);
  }
  while (LListNode* node = m_deliveries.RemoveHead())
    CursorOf(node)->linked = false;
}
