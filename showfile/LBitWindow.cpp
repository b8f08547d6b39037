#include "showfile/LBitWindow.h"

void LBitWindow::Commit()
{
  if (!m_active)
    return;
  m_active = false;
  // Bits taken since the load: held ones first, then the bytes in order.
  const std::int64_t loaded = m_held + 8 * std::int64_t(m_next - m_start);
  const std::int64_t taken = loaded - m_count;
  if (taken <= m_held) {
    const int left = m_held - int(taken);
    m_bits.SetHeldBits(std::uint8_t(m_heldByte & ((1u << left) - 1)), left);
  } else {
    const std::int64_t fromBytes = taken - m_held;
    const int whole = int(fromBytes / 8);
    const int used = int(fromBytes % 8);
    if (used > 0) {
      // The partly used byte is read, its unused bits held, as a bit-by-bit reader leaves it.
      const int left = 8 - used;
      const std::uint8_t byte = m_start[whole];
      m_bits.TakeBytes(whole + 1);
      m_bits.SetHeldBits(std::uint8_t(byte & ((1u << left) - 1)), left);
    } else {
      m_bits.TakeBytes(whole);
      m_bits.SetHeldBits(0, 0);
    }
  }
  m_acc = 0;
  m_count = 0;
  m_held = 0;
  m_start = m_next = m_end = nullptr;
}

void LBitWindow::Reload()
{
  Commit();
  m_held = m_bits.HeldBits(m_heldByte);
  if (m_held < 0 || m_held > 7)
    m_held = 0;
  m_acc = m_held > 0 ? std::uint64_t(m_heldByte) << (64 - m_held) : 0;
  m_count = m_held;
  const int n = m_bits.BufferedBytes(m_start);
  m_next = m_start;
  m_end = m_start && n > 0 ? m_start + n : m_start;
  m_failed = m_bits.HasError();
  m_active = true;
  Refill();
}

bool LBitWindow::Replenish(int n)
{
  Refill();
  if (m_count >= n)
    return true;
  if (m_failed)
    return false;
  Commit();
  // The bits still held, then whole bytes: ask for those the window needs and a few more.
  const bool shown = m_bits.ShowBytes(n / 8 + 8);
  Reload();
  return shown && m_count >= n;
}
