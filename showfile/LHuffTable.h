#pragma once
// LHuffTable: one Huffman code over a closed symbol range. Build makes the code from a histogram
// (the tree's shape is fixed by the merge order, so equal statistics give equal codes),
// PrepareEncoder readies a built table for Encode, Write stores the tree in a bit stream and Read
// brings it back for Decode. A symbol's code is the path from the root to its leaf, root first:
// bit 0 goes to child 0, bit 1 to child 1.
//
// Decoding goes through lookup tables made with the tree (by Build and Read). The first is indexed
// by the next kDecodeBits bits (fewer for a shallower tree); its entry gives the symbol and the
// length of a code that short, or for a longer code a second table below the node those bits
// lead to, indexed by up to kSecondDecodeBits further bits. Codes longer than both (and those
// below nodes left without a second table) go on bit by bit along the tree. The tables hold
// 2^kDecodeBits + kMaxSecondEntries entries at most, whatever the tree.
//
// Nodes live in one block and link each other by index, so a table read from a file grows its
// block as the tree arrives: memory follows the bits actually present, never a stored count.
// No lock; a codec owns its tables.

#include <cstdint>

#include "showfile/LBitWindow.h"
#include "system/defines/amem/AMem.h"

class LBitArchive;
class LHuffHistogram;

class LHuffTable {
public:
  static constexpr int kVersion = 0;
  // Width of the stored node count.
  static constexpr int kNodeCountBits = 32;
  // Symbol ranges up to this size get a direct encoding table (code and length per symbol).
  static constexpr std::int64_t kDirectEncodeRange = std::int64_t(1) << 18;
  // Bits that index the decoding table at most.
  static constexpr int kDecodeBits = 12;
  static constexpr int kSecondDecodeBits = 6;
  static constexpr int kMaxSecondEntries = 1 << 15;

  struct Node {
    std::int32_t next;   // list links, used only while building
    std::int32_t prev;
    std::int32_t parent; // -1 for the root
    std::int32_t child0; // -1 for a leaf
    std::int32_t child1;
    std::int32_t symbol; // 0 for inner nodes
    std::int64_t count;  // sum of the leaves below; wide so that merging cannot overflow
  };

  LHuffTable() = default;
  LHuffTable(const LHuffTable&) = delete;
  LHuffTable& operator=(const LHuffTable&) = delete;
  virtual ~LHuffTable() = default;

  void Clear();
  // False on failure, leaving the table cleared.
  bool Build(const LHuffHistogram& histogram);
  // Readies a table made by Build for Encode; false for a table without nodes or one read from a
  // stream.
  bool PrepareEncoder();
  // Errors go to the bit archive: "Encoding Error (3481)" for a symbol without a code,
  // "Encoding Error (3482)" for a code longer than the table's depth, "Decoding Error (2480)" for
  // a table without a root.
  bool Encode(std::int32_t symbol, LBitArchive& bits) const;
  bool Decode(std::int32_t& symbol, LBitArchive& bits) const;
  // The same through a window on the bit archive: same symbol, same bits read, same result.
  bool Decode(std::int32_t& symbol, LBitWindow& window) const
  {
    if (m_decodeBits > 0 && !window.Failed()) {
      window.Refill();
      if (window.Count() >= m_decodeNeed || window.Replenish(m_decodeNeed)) {
        const std::uint32_t entry = m_decode[window.Peek(m_decodeBits)];
        const std::uint32_t kind = (entry >> kPackedKindShift) & 3u;
        if (kind == kLeafEntry) {
          window.Skip(int(entry & kPackedLowMask));
          symbol = std::int32_t(std::int64_t(m_min) + (entry >> kPackedValueShift));
          return true;
        }
        if (kind == kTableEntry) {
          // The window shows the bits of both tables (m_decodeNeed).
          window.Skip(m_decodeBits);
          const std::uint32_t next =
            m_secondDecode[std::int32_t(entry >> kPackedValueShift) + std::int32_t(window.Peek(int(entry & kPackedLowMask)))];
          window.Skip(int(next & kPackedLowMask));
          if (((next >> kPackedKindShift) & 3u) == kLeafEntry) {
            symbol = std::int32_t(std::int64_t(m_min) + (next >> kPackedValueShift));
            return true;
          }
          return DecodeFrom(std::int32_t(next >> kPackedValueShift), symbol, window);
        }
        window.Skip(int(entry & kPackedLowMask));
        return DecodeFrom(std::int32_t(entry >> kPackedValueShift), symbol, window);
      }
    }
    return DecodeFrom(m_root, symbol, window);
  }
  bool Write(LBitArchive& bits) const;
  bool Read(LBitArchive& bits);

  // The longest root-to-leaf path below node (0 for a leaf); -1 for an invalid node.
  int Depth(std::int32_t node) const;

  std::int32_t LeafCount() const { return m_leafCount; }
  std::int32_t Min() const { return m_min; }
  std::int32_t Max() const { return m_max; }
  std::int32_t SymbolWidth() const { return m_width; }
  std::int32_t MaxDepth() const { return m_depth; }
  std::int32_t NodeCount() const { return m_nodeCount; }
  std::int32_t Root() const { return m_root; }
  bool IsPrepared() const { return !m_sortedLeaves.IsNull(); }
  const Node* Nodes() const { return m_nodes.Data(); }

private:
  enum : std::uint8_t { kLeafEntry = 0, kNodeEntry = 1, kTableEntry = 2 };
  // A decoding entry packed in 32 bits: value << 8 | kind << 6 | low, where value is the
  // symbol's offset from m_min (leaf), the node (node) or the second table's first entry
  // (table), and low the code's bits below the table's start (leaf, node) or the bits that index
  // the second table (table).
  static constexpr int kPackedValueShift = 8;
  static constexpr int kPackedKindShift = 6;
  static constexpr std::uint32_t kPackedLowMask = 0x3F;
  static constexpr std::int64_t kPackedValueLimit = std::int64_t(1) << 24;
  // An entry while the tables are made.
  struct DecodeEntry {
    std::int32_t value;   // leaf: the symbol; node: the node reached; table: the second table's
                          // first entry in m_secondDecode
    std::uint8_t length;  // bits of the code (leaf) or of the table (node, table) below its start
    std::uint8_t kind;
    std::uint8_t subBits; // table: the bits that index the second table
  };

  // Makes the decoding tables for the tree; without memory they stay empty (or the second one
  // does) and Decode walks the tree.
  void PrepareDecoder();
  // Fills the 2^bits entries for the subtree below start, whose depth is at least bits.
  void FillDecodeTable(DecodeEntry* table, std::int32_t start, int bits) const;
  // The depth of the subtree below start, counted up to limit.
  int DepthUpTo(std::int32_t start, int limit) const;
  // Decode for what the table does not settle: the rest of a code longer than its bits from the
  // node reached, or a whole code (node the root) where the window is short of bits, the table
  // has none or an error is held.
  bool DecodeFrom(std::int32_t node, std::int32_t& symbol, LBitWindow& window) const;
  bool IsLeaf(std::int32_t node) const { return m_nodes[node].child0 < 0; }
  // Grows the node block of a table being read to hold at least need nodes.
  bool ReserveNodes(std::int32_t need);

  std::int32_t m_leafCount { 0 };
  std::int32_t m_min { 0 };
  std::int32_t m_max { 0 };
  std::int32_t m_width { 0 };
  std::int32_t m_depth { 0 };
  AMem<Node> m_nodes;
  std::int32_t m_nodeCount { 0 };
  std::int32_t m_root { -1 };
  // Set by Build only: such a table has parent links and its leaves first in symbol order.
  bool m_built { false };

  // Encoder: leaf node indices sorted by symbol and, per sorted leaf, its code (root first in
  // the low bits) while the depth allows 32-bit codes.
  AMem<std::int32_t> m_sortedLeaves;
  AMem<std::uint32_t> m_codes;
  AMem<std::uint8_t> m_codeLengths;
  // Per symbol of the range (symbol − m_min): code << 8 | 0x80 | length, or 0 for no code.
  AMem<std::uint64_t> m_directCodes;
  std::int32_t m_bufferBytes { 0 };

  AMem<std::uint32_t> m_decode;
  AMem<std::uint32_t> m_secondDecode;
  int m_decodeBits { 0 }; // 0: no table
  int m_decodeNeed { 0 }; // bits the window must show for the tables: both levels
};
