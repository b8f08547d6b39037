#pragma once
// LHuffTable: one Huffman code over a closed symbol range. Build makes the code from a histogram
// (the tree's shape is fixed by the merge order, so equal statistics give equal codes),
// PrepareEncoder readies a built table for Encode, Write stores the tree in a bit stream and Read
// brings it back for Decode. A symbol's code is the path from the root to its leaf, root first:
// bit 0 goes to child 0, bit 1 to child 1.
//
// Nodes live in one block and link each other by index, so a table read from a file grows its
// block as the tree arrives: memory follows the bits actually present, never a stored count.
// No lock; a codec owns its tables.

#include <cstdint>

#include "system/defines/amem/AMem.h"

class LBitArchive;
class LHuffHistogram;

class LHuffTable {
public:
  static constexpr int kVersion = 0;
  // Width of the stored node count.
  static constexpr int kNodeCountBits = 32;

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
  std::int32_t m_bufferBytes { 0 };
};
