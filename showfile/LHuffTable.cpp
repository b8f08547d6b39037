#include "showfile/LHuffTable.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "showfile/LBitArchive.h"
#include "showfile/LHuffHistogram.h"

namespace {

constexpr int kSymbolWidthBits = 5;
constexpr int kMaxCachedCodeBits = 32;
constexpr std::int32_t kFirstReadNodes = 256;

const char* const kEncodeNoCode = "Encoding Error (3481)";
const char* const kEncodeTooLong = "Encoding Error (3482)";
const char* const kDecodeNoTable = "Decoding Error (2480)";
const char* const kOutOfMemory = "Out of memory!";
const char* const kInvalidTable = "Invalid Huffman table!";

constexpr LHuffTable::Node kEmptyNode { -1, -1, -1, -1, -1, 0, 0 };

// a precedes b: larger count first, on equal counts the smaller symbol.
bool Precedes(const LHuffTable::Node& a, const LHuffTable::Node& b)
{
  return a.count > b.count || (a.count == b.count && a.symbol < b.symbol);
}

// The node list of a build, doubly linked through next and prev.
struct NodeList {
  LHuffTable::Node* nodes;
  std::int32_t head { -1 };
  std::int32_t tail { -1 };

  void Unlink(std::int32_t i)
  {
    LHuffTable::Node& n = nodes[i];
    (n.prev >= 0 ? nodes[n.prev].next : head) = n.next;
    (n.next >= 0 ? nodes[n.next].prev : tail) = n.prev;
    n.next = n.prev = -1;
  }
  void LinkFirst(std::int32_t i)
  {
    nodes[i].prev = -1;
    nodes[i].next = head;
    (head >= 0 ? nodes[head].prev : tail) = i;
    head = i;
  }
  void LinkLast(std::int32_t i)
  {
    nodes[i].next = -1;
    nodes[i].prev = tail;
    (tail >= 0 ? nodes[tail].next : head) = i;
    tail = i;
  }
  void LinkBefore(std::int32_t i, std::int32_t before)
  {
    const std::int32_t p = nodes[before].prev;
    if (p < 0) {
      LinkFirst(i);
      return;
    }
    nodes[i].prev = p;
    nodes[i].next = before;
    nodes[p].next = i;
    nodes[before].prev = i;
  }
};

// Visits the subtree below start in pre-order (node, then child 0's subtree, then child 1's)
// with each node's distance from start, following parent links back up: no recursion, so a deep
// tree cannot exhaust the stack.
template <typename Visit> void WalkPreOrder(const LHuffTable::Node* nodes, std::int32_t start, Visit visit)
{
  std::int32_t cur = start;
  int depth = 0;
  for (;;) {
    if (!visit(cur, depth))
      return;
    if (nodes[cur].child0 >= 0) {
      cur = nodes[cur].child0;
      ++depth;
      continue;
    }
    for (;;) {
      if (cur == start)
        return;
      const std::int32_t parent = nodes[cur].parent;
      if (nodes[parent].child0 == cur) {
        cur = nodes[parent].child1;
        break;
      }
      cur = parent;
      --depth;
    }
  }
}

} // namespace

void LHuffTable::Clear()
{
  m_leafCount = 0;
  m_min = m_max = 0;
  m_width = 0;
  m_depth = 0;
  m_nodes.Clear();
  m_nodeCount = 0;
  m_root = -1;
  m_built = false;
  m_sortedLeaves.Clear();
  m_codes.Clear();
  m_codeLengths.Clear();
  m_directCodes.Clear();
  m_bufferBytes = 0;
  m_decode.Clear();
  m_secondDecode.Clear();
  m_decodeBits = m_decodeNeed = 0;
}

bool LHuffTable::Build(const LHuffHistogram& histogram)
{
  Clear();
  if (!histogram.IsInitialised())
    return false;
  const std::int32_t distinct = histogram.Distinct();
  const std::int64_t capacity = 2 * std::int64_t(distinct) + 4;
  if (distinct < 0 || capacity > INT32_MAX)
    return false;
  Node* nodes = m_nodes.AllocRaw(std::int32_t(capacity));
  if (!nodes)
    return false;
  std::fill(nodes, nodes + capacity, kEmptyNode);

  // Leaves first, in ascending symbol order.
  std::int32_t used = 0;
  const std::int32_t* counts = histogram.Counts();
  for (std::int32_t i = 0; i < histogram.Size(); ++i) {
    if (counts[i] <= 0)
      continue;
    if (used >= distinct) {
      Clear();
      return false;
    }
    nodes[used].symbol = histogram.Min() + i;
    nodes[used].count = counts[i];
    ++used;
  }
  const std::int32_t leaves = used;

  AMem<std::int32_t> orderBlock;
  std::int32_t* order = orderBlock.AllocRaw(std::max(leaves, 1));
  if (!order) {
    Clear();
    return false;
  }
  for (std::int32_t i = 0; i < leaves; ++i)
    order[i] = i;
  std::sort(order, order + leaves, [nodes](std::int32_t a, std::int32_t b) { return Precedes(nodes[a], nodes[b]); });
  NodeList list { nodes };
  for (std::int32_t i = 0; i < leaves; ++i)
    list.LinkLast(order[i]);

  // Merge the two last nodes into a new one and put it back in order, searching from where the
  // previous new node went: the new counts only grow, so the search stays short.
  std::int32_t cursor = -1;
  while (list.head >= 0 && list.head != list.tail) {
    const std::int32_t a = list.tail;
    const std::int32_t b = nodes[a].prev;
    if (used >= capacity) {
      Clear();
      return false;
    }
    const std::int32_t n = used++;
    nodes[n].count = nodes[a].count + nodes[b].count;
    nodes[n].symbol = 0;
    nodes[n].child0 = b;
    nodes[n].child1 = a;
    nodes[a].parent = nodes[b].parent = n;

    while (cursor >= 0 && (cursor == a || cursor == b))
      cursor = nodes[cursor].prev;
    list.Unlink(a);
    list.Unlink(b);
    if (cursor < 0)
      cursor = list.tail;
    while (cursor >= 0 && Precedes(nodes[n], nodes[cursor]))
      cursor = nodes[cursor].prev;
    if (cursor < 0) {
      list.LinkFirst(n);
    } else {
      while (cursor >= 0 && Precedes(nodes[cursor], nodes[n]))
        cursor = nodes[cursor].next;
      if (cursor < 0)
        list.LinkLast(n);
      else
        list.LinkBefore(n, cursor);
    }
    cursor = n;
  }
  if (list.head >= 0) {
    m_root = list.head;
    list.Unlink(m_root);
  }

  std::int32_t width = 0;
  if (leaves > 0) {
    const std::int64_t range = std::int64_t(histogram.Max()) - histogram.Min();
    width = 1;
    while (width < 32 && range >= (std::int64_t(1) << width))
      ++width;
  }
  m_leafCount = leaves;
  m_min = histogram.Min();
  m_max = histogram.Max();
  m_width = width;
  m_nodeCount = used;
  m_built = true;
  m_depth = m_root >= 0 ? Depth(m_root) : 0;
  if (m_depth < 0) {
    Clear();
    return false;
  }
  PrepareDecoder();
  return true;
}

int LHuffTable::Depth(std::int32_t node) const
{
  if (m_nodes.IsNull() || node < 0 || node >= m_nodeCount)
    return -1;
  int deepest = 0;
  WalkPreOrder(m_nodes.Data(), node, [&](std::int32_t, int depth) {
    deepest = std::max(deepest, depth);
    return true;
  });
  return deepest;
}

bool LHuffTable::PrepareEncoder()
{
  if (m_nodes.IsNull() || !m_built)
    return false;
  if (IsPrepared())
    return true;
  AMem<std::int32_t> sorted;
  std::int32_t* leaves = sorted.AllocRaw(std::max(m_leafCount, 1));
  if (!leaves)
    return false;
  std::int32_t found = 0;
  for (std::int32_t i = 0; i < m_nodeCount; ++i) {
    if (m_nodes[i].child0 >= 0)
      continue;
    if (found >= m_leafCount)
      return false;
    leaves[found++] = i;
  }
  const Node* nodes = m_nodes.Data();
  std::sort(leaves, leaves + found, [nodes](std::int32_t a, std::int32_t b) { return nodes[a].symbol < nodes[b].symbol; });

  // Codes up to 32 bits are kept per leaf; a deeper tree (only from extreme statistics) is
  // walked for each symbol.
  if (m_depth <= kMaxCachedCodeBits) {
    if (!m_codes.AllocRaw(std::max(found, 1)) || !m_codeLengths.AllocRaw(std::max(found, 1))) {
      m_codes.Clear();
      m_codeLengths.Clear();
      return false;
    }
    for (std::int32_t i = 0; i < found; ++i) {
      std::uint32_t code = 0;
      int length = 0;
      for (std::int32_t n = leaves[i]; n != m_root; n = nodes[n].parent, ++length)
        if (nodes[nodes[n].parent].child1 == n)
          code |= std::uint32_t(1) << length;
      m_codes[i] = code;
      m_codeLengths[i] = std::uint8_t(length);
    }
  }
  // A symbol's code straight from its place in the range, where the range is small enough: the
  // binary search over the leaves costs a cache miss a step on the large tables.
  const std::int64_t range = std::int64_t(m_max) - m_min + 1;
  if (!m_codes.IsNull() && range > 0 && range <= kDirectEncodeRange) {
    std::uint64_t* direct = m_directCodes.AllocRaw(std::int32_t(range));
    if (direct) {
      std::fill(direct, direct + range, std::uint64_t(0));
      for (std::int32_t i = 0; i < found; ++i) {
        const std::int64_t at = std::int64_t(nodes[leaves[i]].symbol) - m_min;
        if (at >= 0 && at < range)
          direct[at] = std::uint64_t(m_codes[i]) << 8 | 0x80u | m_codeLengths[i];
      }
    }
  }
  m_bufferBytes = (m_depth + 7) / 8 + 1;
  m_leafCount = found;
  m_sortedLeaves.Take(sorted);
  return true;
}

bool LHuffTable::Encode(std::int32_t symbol, LBitArchive& bits) const
{
  if (!m_directCodes.IsNull()) {
    const std::uint64_t entry = symbol >= m_min && symbol <= m_max ? m_directCodes[std::int64_t(symbol) - m_min] : 0;
    if (!(entry & 0x80u)) {
      bits.GetError().SetError(kEncodeNoCode);
      return false;
    }
    const int length = int(entry & 0x7Fu);
    if (length > 0)
      bits.WriteBits(std::uint32_t(entry >> 8), length);
    return !bits.HasError();
  }
  std::int32_t index = -1;
  if (IsPrepared() && m_leafCount > 0) {
    const std::int32_t* leaves = m_sortedLeaves.Data();
    std::int32_t low = 0;
    std::int32_t high = m_leafCount - 1;
    while (low <= high) {
      const std::int32_t mid = low + (high - low) / 2;
      const std::int32_t s = m_nodes[leaves[mid]].symbol;
      if (s == symbol) {
        index = mid;
        break;
      }
      if (s < symbol)
        low = mid + 1;
      else
        high = mid - 1;
    }
  }
  if (index < 0) {
    bits.GetError().SetError(kEncodeNoCode);
    return false;
  }
  if (!m_codes.IsNull()) {
    if (m_codeLengths[index] > 0)
      bits.WriteBits(m_codes[index], m_codeLengths[index]);
    return !bits.HasError();
  }

  // Deep trees: collect the path leaf to root into bytes, the first bit in bit 0, then write them
  // back to front so that the code reaches the stream root first.
  AMem<std::uint8_t> bufferBlock;
  std::uint8_t* buffer = bufferBlock.AllocRaw(m_bufferBytes);
  if (!buffer) {
    bits.GetError().SetError(kOutOfMemory);
    return false;
  }
  std::int32_t stored = 0;
  int filled = 0;
  std::uint8_t current = 0;
  for (std::int32_t n = m_sortedLeaves[index]; n != m_root; n = m_nodes[n].parent) {
    if (filled == 8) {
      if (stored >= m_bufferBytes) {
        bits.GetError().SetError(kEncodeTooLong);
        return false;
      }
      buffer[stored++] = current;
      current = 0;
      filled = 0;
    }
    if (m_nodes[m_nodes[n].parent].child1 == n)
      current = std::uint8_t(current | (1u << filled));
    ++filled;
  }
  // Within each byte the bit nearest the root is the highest, so writing a byte's bits from the
  // top down (partly filled byte first, then the stored ones back to front) sends the code root
  // first.
  if (filled > 0)
    bits.WriteBits(current, filled);
  for (std::int32_t i = stored - 1; i >= 0; --i)
    bits.WriteBits(buffer[i], 8);
  return !bits.HasError();
}

bool LHuffTable::Decode(std::int32_t& symbol, LBitArchive& bits) const
{
  symbol = 0;
  if (m_root < 0) {
    bits.GetError().SetError(kDecodeNoTable);
    return false;
  }
  std::int32_t n = m_root;
  while (m_nodes[n].child0 >= 0)
    n = bits.ReadBits(1) ? m_nodes[n].child1 : m_nodes[n].child0;
  symbol = m_nodes[n].symbol;
  return !bits.HasError();
}

bool LHuffTable::Write(LBitArchive& bits) const
{
  const std::int32_t leaves = m_root >= 0 ? m_leafCount : 0;
  bits.WriteUVarInt(std::uint32_t(leaves));
  if (leaves > 0) {
    bits.WriteVersion(kVersion, kVersion);
    bits.WriteSVarInt(m_min);
    bits.WriteBits(std::uint32_t(m_width), kSymbolWidthBits);
    bits.WriteBits(std::uint32_t(std::int64_t(m_max) - m_min), m_width);
    bits.WriteBits(std::uint32_t(m_nodeCount), kNodeCountBits);
    WalkPreOrder(m_nodes.Data(), m_root, [&](std::int32_t n, int) {
      if (m_nodes[n].child0 >= 0) {
        bits.WriteBits(1, 1);
      } else {
        bits.WriteBits(0, 1);
        bits.WriteBits(std::uint32_t(std::int64_t(m_nodes[n].symbol) - m_min), m_width);
      }
      return true;
    });
  }
  return !bits.HasError();
}

bool LHuffTable::ReserveNodes(std::int32_t need)
{
  const std::int32_t capacity = m_nodes.Count();
  if (need <= capacity)
    return true;
  const std::int64_t grown = std::max<std::int64_t>(need, std::max<std::int64_t>(kFirstReadNodes, 2 * std::int64_t(capacity)));
  AMem<Node> block;
  Node* nodes = block.AllocRaw(std::int32_t(std::min<std::int64_t>(grown, INT32_MAX)));
  if (!nodes)
    return false;
  if (capacity > 0)
    std::memcpy(nodes, m_nodes.Data(), std::size_t(capacity) * sizeof(Node));
  std::fill(nodes + capacity, nodes + block.Count(), kEmptyNode);
  m_nodes.Take(block);
  return true;
}

bool LHuffTable::Read(LBitArchive& bits)
{
  Clear();
  const std::uint32_t leaves = bits.ReadUVarInt();
  if (leaves == 0) {
    if (bits.HasError()) {
      Clear();
      return false;
    }
    return true;
  }
  std::uint32_t version = 0;
  bool ok = bits.ReadVersion(kVersion, kVersion, &version);
  const std::int32_t min = bits.ReadSVarInt();
  const int width = int(bits.ReadBits(kSymbolWidthBits));
  const std::int64_t range = bits.ReadBits(width);
  const std::uint32_t nodeCount = bits.ReadBits(kNodeCountBits);
  if (!ok || bits.HasError()) {
    Clear();
    return false;
  }
  // A full binary tree of L leaves has 2L - 1 nodes, and no more leaves than symbols fit in the
  // range; anything else is a damaged table, refused before any node is allocated.
  const std::int64_t max = std::int64_t(min) + range;
  if (max > INT32_MAX || std::int64_t(leaves) > range + 1 || nodeCount < 1 ||
      std::int64_t(nodeCount) > 2 * std::int64_t(leaves) - 1) {
    bits.GetError().SetError(kInvalidTable);
    Clear();
    return false;
  }
  // The block grows as nodes arrive, up to the stored count.
  const std::int32_t limit = std::int32_t(nodeCount);
  std::int32_t used = 0;
  auto newNode = [&](std::int32_t parent) -> std::int32_t {
    if (used >= limit) {
      bits.GetError().SetError(kOutOfMemory);
      return -1;
    }
    if (!ReserveNodes(std::min(limit, used + 1))) {
      bits.GetError().SetError(kOutOfMemory);
      return -1;
    }
    const std::int32_t n = used++;
    m_nodes[n].parent = parent;
    if (bits.ReadBits(1)) {
      m_nodes[n].child0 = -2; // inner node whose children are still to come
      m_nodes[n].child1 = -2;
    } else {
      const std::int64_t symbol = std::int64_t(min) + bits.ReadBits(width);
      if (symbol > max) {
        bits.GetError().SetError(kInvalidTable);
        return -1;
      }
      m_nodes[n].symbol = std::int32_t(symbol);
    }
    return n;
  };

  std::int32_t cur = newNode(-1);
  while (cur >= 0 && !bits.HasError()) {
    Node& node = m_nodes[cur];
    if (node.child0 == -2 || node.child1 == -2) {
      const bool first = node.child0 == -2;
      const std::int32_t child = newNode(cur);
      if (child < 0)
        break;
      (first ? m_nodes[cur].child0 : m_nodes[cur].child1) = child;
      if (m_nodes[child].child0 == -2)
        cur = child;
      continue;
    }
    cur = m_nodes[cur].parent; // this subtree is complete
    if (cur < 0)
      break;
  }
  if (bits.HasError() || used == 0) {
    Clear();
    return false;
  }
  m_leafCount = std::int32_t(leaves);
  m_min = min;
  m_max = std::int32_t(max);
  m_width = width;
  m_nodeCount = used;
  m_root = 0;
  PrepareDecoder();
  return true;
}

int LHuffTable::DepthUpTo(std::int32_t start, int limit) const
{
  int deepest = 0;
  WalkPreOrder(m_nodes.Data(), start, [&](std::int32_t, int depth) {
    deepest = std::max(deepest, depth);
    return deepest < limit;
  });
  return std::min(deepest, limit);
}

void LHuffTable::FillDecodeTable(DecodeEntry* table, std::int32_t start, int bits) const
{
  // Each leaf within the table's bits fills the entries of every continuation of its code; each
  // node at exactly the table's depth fills its one entry and its subtree is not entered.
  std::int32_t cur = start;
  std::uint32_t code = 0;
  int depth = 0;
  for (;;) {
    const Node& node = m_nodes[cur];
    const bool leaf = node.child0 < 0;
    if (!leaf && depth < bits) {
      cur = node.child0;
      code <<= 1;
      ++depth;
      continue;
    }
    const int spare = bits - depth;
    const DecodeEntry entry { leaf ? node.symbol : cur, std::uint8_t(depth), leaf ? kLeafEntry : kNodeEntry, 0 };
    std::fill(table + (code << spare), table + ((code + 1) << spare), entry);
    // Up to the first ancestor whose child 1 is still to do.
    for (;;) {
      if (cur == start)
        return;
      const std::int32_t parent = m_nodes[cur].parent;
      if (m_nodes[parent].child0 == cur) {
        cur = m_nodes[parent].child1;
        code |= 1;
        break;
      }
      cur = parent;
      code >>= 1;
      --depth;
    }
  }
}

void LHuffTable::PrepareDecoder()
{
  m_decode.Clear();
  m_secondDecode.Clear();
  m_decodeBits = m_decodeNeed = 0;
  if (m_root < 0 || m_nodes.IsNull() || IsLeaf(m_root))
    return; // a lone leaf takes no bits: Decode answers it without a table
  // Entries hold 24-bit values: symbols as offsets from the minimum, node numbers. Tables
  // beyond that (only from files that are not ours) are walked along the tree.
  if (std::int64_t(m_max) - m_min >= kPackedValueLimit || m_nodeCount >= kPackedValueLimit)
    return;
  const int bits = DepthUpTo(m_root, kDecodeBits);
  const int entries = 1 << bits;
  AMem<DecodeEntry> tableBlock;
  DecodeEntry* table = tableBlock.AllocRaw(entries);
  if (!table)
    return;
  FillDecodeTable(table, m_root, bits);
  int need = bits;

  // Second tables for the nodes the first one ends on, as long as the room lasts.
  std::int32_t second = 0;
  for (int i = 0; i < entries; ++i) {
    DecodeEntry& entry = table[i];
    if (entry.kind != kNodeEntry)
      continue;
    const int subBits = DepthUpTo(entry.value, kSecondDecodeBits);
    if (second + (1 << subBits) > kMaxSecondEntries)
      break;
    entry.subBits = std::uint8_t(subBits);
    second += 1 << subBits;
  }
  AMem<DecodeEntry> secondBlock;
  DecodeEntry* seconds = second > 0 ? secondBlock.AllocRaw(second) : nullptr;
  std::int32_t offset = 0;
  for (int i = 0; i < entries; ++i) {
    DecodeEntry& entry = table[i];
    if (entry.kind != kNodeEntry || entry.subBits == 0)
      continue;
    if (seconds) {
      FillDecodeTable(seconds + offset, entry.value, entry.subBits);
      entry.kind = kTableEntry;
      entry.value = offset;
      need = std::max(need, bits + entry.subBits);
      offset += 1 << entry.subBits;
    } else {
      entry.subBits = 0;
    }
  }

  // Packed four bytes an entry, so that the tables take half the cache.
  auto pack = [this](const DecodeEntry& e) {
    const std::uint32_t value = e.kind == kLeafEntry ? std::uint32_t(std::int64_t(e.value) - m_min) : std::uint32_t(e.value);
    const std::uint32_t low = e.kind == kTableEntry ? e.subBits : e.length;
    return value << kPackedValueShift | std::uint32_t(e.kind) << kPackedKindShift | low;
  };
  std::uint32_t* packed = m_decode.AllocRaw(entries);
  std::uint32_t* packedSeconds = offset > 0 ? m_secondDecode.AllocRaw(offset) : nullptr;
  if (!packed || (offset > 0 && !packedSeconds)) {
    m_decode.Clear();
    m_secondDecode.Clear();
    return;
  }
  for (int i = 0; i < entries; ++i)
    packed[i] = pack(table[i]);
  for (std::int32_t i = 0; i < offset; ++i)
    packedSeconds[i] = pack(seconds[i]);
  m_decodeBits = bits;
  m_decodeNeed = need;
}

bool LHuffTable::DecodeFrom(std::int32_t node, std::int32_t& symbol, LBitWindow& window) const
{
  if (m_root < 0 || window.Failed()) {
    window.Commit();
    const bool ok = Decode(symbol, window.Bits());
    window.Reload();
    return ok;
  }
  // The rest of the code while the window shows bits, then from the bit archive.
  std::int32_t n = node;
  const Node* nodes = m_nodes.Data();
  while (nodes[n].child0 >= 0) {
    window.Replenish(LBitWindow::kMaxPeekBits);
    const int shown = std::min(window.Count(), LBitWindow::kMaxPeekBits);
    if (shown == 0)
      break;
    std::uint32_t ahead = window.Peek(shown) << (32 - shown); // first bit on top
    int used = 0;
    while (nodes[n].child0 >= 0 && used < shown) {
      n = (ahead >> 31) ? nodes[n].child1 : nodes[n].child0;
      ahead <<= 1;
      ++used;
    }
    window.Skip(used);
  }
  if (nodes[n].child0 < 0) {
    symbol = nodes[n].symbol;
    return true;
  }
  window.Commit();
  LBitArchive& bits = window.Bits();
  while (nodes[n].child0 >= 0)
    n = bits.ReadBits(1) ? nodes[n].child1 : nodes[n].child0;
  symbol = nodes[n].symbol;
  const bool ok = !bits.HasError();
  window.Reload();
  return ok;
}
