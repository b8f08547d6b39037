/*
 * Checks the Huffman coder all the way from symbol counts to decoded symbols. A histogram gets its
 * range from Init and its counts from Add, Build makes the tree from it, and PrepareEncoder
 * readies a built table for writing codes. Write stores the tree so that Read can restore it in
 * another table and decode the codes that follow in the same bit stream. Stream failures show both
 * in the return value and as an error text on the archive under the bit layer. Exact codes and
 * bits are compared, so a changed tie order or layout fails here even if a round trip still works.
 */
#include "showfile/LHuffTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ShowfileTestUtil.h"
#include "showfile/LBitLArchive.h"
#include "showfile/LHuffHistogram.h"

using namespace showtest;

namespace {

// Builds and prepares a table over min..max from symbol counts.
void BuildTable(LHuffTable& table, std::int32_t min, std::int32_t max, const std::map<std::int32_t, std::int32_t>& counts)
{
  // A failed ASSERT returns from this helper only; the calling test carries on with the table as
  // it is.
  LHuffHistogram histogram;
  ASSERT_TRUE(histogram.Init(min, max));
  for (const auto& [symbol, count] : counts)
    ASSERT_TRUE(histogram.Add(symbol, count));
  ASSERT_TRUE(table.Build(histogram));
  ASSERT_TRUE(table.PrepareEncoder());
}

// The code of a symbol as a string of '0' and '1'.
std::string CodeOf(const LHuffTable& table, std::int32_t symbol)
{
  Bytes bytes = Written([&](MemArchive& archive) {
    LBitLArchive bits(&archive);
    bits.WriteBits(1, 1); // marker: the code follows, then zero padding
    table.Encode(symbol, bits);
    bits.WriteBits(1, 1);
  });
  std::string all;
  for (std::uint8_t b : bytes)
    for (int i = 7; i >= 0; --i)
      all += char('0' + ((b >> i) & 1));
  // The last 1 is the closing marker, so zero padding after it is ignored while zeros inside the
  // code survive. For code 00 the bits are 1001 0000: end is 3 and the two characters from index 1
  // are the code. An empty code gives 11, end 1 and an empty string.
  const std::size_t end = all.find_last_of('1');
  return all.substr(1, end - 1);
}

Bytes TableBytes(const LHuffTable& table)
{
  return Written([&](MemArchive& archive) {
    LBitLArchive bits(&archive);
    table.Write(bits);
  });
}

} // namespace

TEST(LHuffHistogram, CountsAndRange)
{
  LHuffHistogram h;
  // Before Init there is no range, so even symbol 0 is refused.
  EXPECT_FALSE(h.Add(0, 1));
  ASSERT_TRUE(h.Init(-3, 3));
  EXPECT_TRUE(h.Add(-3, 2));
  EXPECT_TRUE(h.Add(-3, 0));
  EXPECT_TRUE(h.Add(3, 1));
  EXPECT_FALSE(h.Add(4, 1));
  EXPECT_EQ(h.Get(-3), 2);
  EXPECT_EQ(h.Get(99), 0);
  EXPECT_EQ(h.Distinct(), 2);
  EXPECT_EQ(h.Total(), 3);
  EXPECT_TRUE(h.Add(3, 0x7FFFFFFF)); // saturates instead of wrapping
  EXPECT_EQ(h.Get(3), 0x7FFFFFFF);
  EXPECT_EQ(h.Total(), 0x7FFFFFFF);
  EXPECT_FALSE(h.Init(5, 4));
  // The full range has 2^32 symbols, more than a 32-bit count can express.
  EXPECT_FALSE(h.Init(INT32_MIN, INT32_MAX));
}

TEST(LHuffTable, CodesFollowTheMergeOrder)
{
  LHuffTable table;
  BuildTable(table, 0, 255, { { 'a', 5 }, { 'b', 5 } });
  EXPECT_EQ(CodeOf(table, 'a'), "0");
  EXPECT_EQ(CodeOf(table, 'b'), "1");
  EXPECT_EQ(table.SymbolWidth(), 8);

  // The two count-1 leaves merge first; the merged node precedes leaf 3 on the tie.
  BuildTable(table, 0, 3, { { 1, 1 }, { 2, 1 }, { 3, 2 } });
  EXPECT_EQ(CodeOf(table, 3), "1");
  EXPECT_EQ(CodeOf(table, 1), "00");
  EXPECT_EQ(CodeOf(table, 2), "01");
  EXPECT_EQ(table.MaxDepth(), 2);

  // Skewed counts give a deep, prefix-free code.
  std::map<std::int32_t, std::int32_t> fib;
  // With Fibonacci counts the merged node stays smaller than the leaf after next, so each merge
  // adds just one leaf. The tree becomes a chain: 30 symbols give depth 29.
  std::int32_t a = 1, b = 1;
  for (int s = 0; s < 30; ++s) {
    fib[s] = a;
    std::int32_t next = a + b;
    a = b;
    b = next;
  }
  BuildTable(table, 0, 29, fib);
  EXPECT_EQ(table.MaxDepth(), 29);
  EXPECT_EQ(CodeOf(table, 29), "1");
  EXPECT_EQ(CodeOf(table, 0).size(), 29u);

  // Deeper than 32 bits: the codes are walked leaf to root and must still reach the stream root
  // first, and a stored copy of the table must decode them.
  fib.clear();
  a = 1;
  b = 1;
  for (int s = 0; s < 41; ++s) {
    fib[s] = a;
    std::int32_t next = a + b;
    a = b;
    b = next;
  }
  BuildTable(table, 0, 40, fib);
  ASSERT_EQ(table.MaxDepth(), 40);
  // Each merge puts the merged node on branch 0 and the new leaf on branch 1, so symbol s has 40 -
  // s zeros and then a 1. Only symbol 0, at the end of the chain, has no 1.
  EXPECT_EQ(CodeOf(table, 0), std::string(40, '0'));
  for (int s = 1; s <= 40; ++s)
    EXPECT_EQ(CodeOf(table, s), std::string(std::size_t(40 - s), '0') + "1") << s;
  Bytes bytes = Written([&](MemArchive& archive) {
    LBitLArchive bits(&archive);
    EXPECT_TRUE(table.Write(bits));
    for (int s = 0; s <= 40; ++s)
      EXPECT_TRUE(table.Encode(s, bits));
  });
  MemArchive archive(ToString(bytes), -1);
  LBitLArchive bits(&archive);
  LHuffTable read;
  ASSERT_TRUE(read.Read(bits));
  for (int s = 0; s <= 40; ++s) {
    // -1 is no symbol of this table, so a Decode that left the variable untouched would be noticed
    // for symbol 0 too.
    std::int32_t decoded = -1;
    ASSERT_TRUE(read.Decode(decoded, bits));
    EXPECT_EQ(decoded, s);
  }
}

TEST(LHuffTable, SingleAndEmptyTables)
{
  LHuffTable table;
  BuildTable(table, 0, 255, { { 3, 7 } });
  EXPECT_EQ(table.MaxDepth(), 0);
  EXPECT_EQ(table.SymbolWidth(), 8);
  // The root itself is the leaf, so the symbol takes no bits at all.
  EXPECT_EQ(CodeOf(table, 3), "");
  // leaf count 1 (00001 1), version (00000 00000), min 0 (00000), width 8 (01000), range 255,
  // node count 1 in 32 bits, then the leaf: bit 0 and symbol 3 in 8 bits.
  MemArchive reread(ToString(TableBytes(table)), -1);
  LBitLArchive bits(&reread);
  EXPECT_EQ(bits.ReadBits(6), 0b000011u);
  EXPECT_EQ(bits.ReadBits(15), 0u);
  EXPECT_EQ(bits.ReadBits(5), 8u);
  EXPECT_EQ(bits.ReadBits(8), 255u);
  EXPECT_EQ(bits.ReadBits(32), 1u);
  EXPECT_EQ(bits.ReadBits(9), 3u);

  // A histogram with a range but no counts still builds. The table is stored as a single zero
  // byte, without the fields that follow the leaf count otherwise, and has no code for any symbol.
  BuildTable(table, 0, 10, {});
  EXPECT_EQ(table.LeafCount(), 0);
  EXPECT_EQ(TableBytes(table), (Bytes { 0x00 }));
  MemArchive archive;
  archive.OpenWrite(16);
  LBitLArchive out(&archive);
  EXPECT_FALSE(table.Encode(0, out));
  EXPECT_STREQ(archive.GetErrorText().CStr(), "Encoding Error (3481)");
}

TEST(LHuffTable, EncodingErrorsAndDecodingWithoutTable)
{
  LHuffTable table;
  BuildTable(table, 0, 9, { { 1, 4 }, { 2, 1 } });
  MemArchive archive;
  archive.OpenWrite(16);
  {
    LBitLArchive bits(&archive);
    EXPECT_FALSE(table.Encode(5, bits)); // count 0 in the histogram
  }
  EXPECT_STREQ(archive.GetErrorText().CStr(), "Encoding Error (3481)");

  LHuffTable empty;
  MemArchive in(ToString(Bytes { 0xFF }), -1);
  LBitLArchive bits(&in);
  // A failed Decode sets the output to 0; the 42 makes that visible.
  std::int32_t symbol = 42;
  EXPECT_FALSE(empty.Decode(symbol, bits));
  EXPECT_EQ(symbol, 0);
  EXPECT_STREQ(in.GetErrorText().CStr(), "Decoding Error (2480)");

  LHuffHistogram never;
  // Unlike an empty histogram, one that never had Init called cannot be built from.
  EXPECT_FALSE(empty.Build(never));
}

TEST(LHuffTable, StoredTableDecodesWhatTheBuiltOneEncodes)
{
  std::map<std::int32_t, std::int32_t> counts;
  // The remainder plus 1 keeps each count between 1 and 97, because a symbol with count 0 would
  // get no code. The symbols fill only a small part of the range and include negative ones.
  for (int s = -200; s <= 200; s += 3)
    counts[s] = 1 + (s * s) % 97;
  LHuffTable built;
  BuildTable(built, -65535, 65535, counts);

  Bytes bytes = Written([&](MemArchive& archive) {
    LBitLArchive bits(&archive);
    EXPECT_TRUE(built.Write(bits));
    for (const auto& [symbol, count] : counts)
      EXPECT_TRUE(built.Encode(symbol, bits));
  });
  MemArchive archive(ToString(bytes), -1);
  LBitLArchive bits(&archive);
  LHuffTable read;
  ASSERT_TRUE(read.Read(bits));
  EXPECT_EQ(read.LeafCount(), built.LeafCount());
  EXPECT_EQ(read.Min(), -65535);
  EXPECT_EQ(read.Max(), 65535);
  for (const auto& [symbol, count] : counts) {
    // 0 is not among the symbols, which step by 3 from -200 through -2 to 1, so the start value
    // cannot pass as a result.
    std::int32_t decoded = 0;
    ASSERT_TRUE(read.Decode(decoded, bits));
    EXPECT_EQ(decoded, symbol);
  }
  // A table read from a stream decodes only.
  EXPECT_FALSE(read.PrepareEncoder());
}

TEST(LHuffTable, DamagedStoredTablesAreRefused)
{
  // Stored headers written field by field: leaf count, version, min, width, range, node count,
  // then tree bits.
  auto header = [](std::uint32_t leaves, std::uint32_t version, std::int32_t min, int width, std::uint32_t range,
                   std::uint32_t nodes) {
    // Captures by value, since the returned writer runs after the parameters of this call are
    // gone.
    return [=](LBitArchive& b) {
      b.WriteUVarInt(leaves);
      b.WriteVersion(version, version);
      b.WriteSVarInt(min);
      b.WriteBits(std::uint32_t(width), 5);
      // The range takes exactly the width written just before it, so the two must agree for the
      // node count to be found.
      b.WriteBits(range, width);
      b.WriteBits(nodes, 32);
    };
  };
  // A full binary tree with n leaves has 2n - 1 nodes, which is why 2 leaves go with 3 nodes and
  // 2000 with 3999. Cases that keep to this reach the check they are named after.
  struct Case {
    const char* name;
    std::function<void(LBitArchive&)> write;
    const char* error;
  } cases[] = {
    { "newer version", header(1, 1, 0, 1, 1, 1), "Cannot handle incompatible (newer) format!" },
    { "huge node count", header(2, 0, 0, 8, 255, 0xFFFFFFFF), "Invalid Huffman table!" },
    { "zero nodes", header(2, 0, 0, 8, 255, 0), "Invalid Huffman table!" },
    { "more leaves than symbols", header(1000, 0, 0, 2, 3, 1999), "Invalid Huffman table!" },
    { "range beyond int32", header(1, 0, (1 << 30) - 1, 31, 0x7FFFFFFF, 1), "Invalid Huffman table!" },
    { "truncated header", [](LBitArchive& b) { b.WriteUVarInt(3); }, "UnbufferedReadRaw: End of file!" },
    { "tree larger than its node count",
      [&](LBitArchive& b) {
        // A 1 bit opens an inner node. Six of them ask for more than the three nodes announced.
        header(2, 0, 0, 4, 15, 3)(b);
        for (int i = 0; i < 6; ++i)
          b.WriteBits(1, 1);
      },
      "Out of memory!" },
    { "leaf symbol beyond max",
      [&](LBitArchive& b) {
        // An inner root, then a leaf with symbol 15. Four bits can hold it, but the range ends at
        // 9.
        header(2, 0, 0, 4, 9, 3)(b);
        b.WriteBits(1, 1);
        b.WriteBits(0, 1);
        b.WriteBits(15, 4);
      },
      "Invalid Huffman table!" },
    { "tree cut short",
      [&](LBitArchive& b) {
        // Forty inner nodes are far below the 3999 announced, so the data runs out before the node
        // limit is reached.
        header(2000, 0, 0, 16, 65535, 3999)(b);
        for (int i = 0; i < 40; ++i)
          b.WriteBits(1, 1);
      },
      "UnbufferedReadRaw: End of file!" },
  };
  for (const Case& c : cases) {
    Bytes bytes = Written([&](MemArchive& archive) {
      LBitLArchive bits(&archive);
      c.write(bits);
    });
    MemArchive archive(ToString(bytes), -1);
    LBitLArchive bits(&archive);
    LHuffTable table;
    EXPECT_FALSE(table.Read(bits)) << c.name;
    EXPECT_STREQ(archive.GetErrorText().CStr(), c.error) << c.name;
    // A refused table must be left without a root, so that decoding with it fails instead of
    // walking a partial tree.
    EXPECT_EQ(table.Root(), -1) << c.name;
    std::int32_t symbol = 0;
    EXPECT_FALSE(table.Decode(symbol, bits)) << c.name;
  }
}
