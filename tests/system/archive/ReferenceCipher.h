#pragma once
// The enciphering layer's block transform (LArchiveCrypt) written out again from its description,
// to read and check the stored bytes of a layer, or of a show file, independently of the class:
// key words are little-endian byte pairs of the key, blocks are whitened with F + layer offset
// and enciphered as four big-endian words.

#include <cstdint>
#include <string>

#include "system/archive/BlockCipher.h"
#include "system/modules/Crc32.h"

class ReferenceCipher {
public:
  ReferenceCipher()
  {
    const unsigned char key[16] = { 0x5e, 0x1c, 0x07, 0xa9, 0xd3, 0xb2, 0x46, 0x8f, 0x9a, 0x0e, 0x71, 0xc4, 0xb8, 0xd2, 0x5f, 0x36 };
    std::uint16_t words[8];
    for (int i = 0; i < 8; ++i)
      words[i] = std::uint16_t(key[2 * i] + 256 * key[2 * i + 1]);
    block_cipher_expand_key(words, m_encrypt);
    block_cipher_invert_key(m_encrypt, m_decrypt);
  }
  static std::uint64_t Get(const std::string& s, std::size_t at, int width)
  {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
      v = (v << 8) | static_cast<unsigned char>(s[at + std::size_t(i)]);
    return v;
  }
  static void Put(std::string& s, std::size_t at, std::uint64_t v, int width)
  {
    for (int i = width - 1; i >= 0; --i, v >>= 8)
      s[at + std::size_t(i)] = char(v & 0xFF);
  }
  // Deciphers the 8 raw bytes at rawOffset (layer offset rawOffset − 64).
  std::string DecipherAt(const std::string& raw, std::size_t rawOffset, std::uint64_t fileValue) const
  {
    std::string block = raw.substr(rawOffset, 8);
    block_cipher_run(m_decrypt, reinterpret_cast<std::uint8_t*>(block.data()), 1);
    Put(block, 0, Get(block, 0, 8) - fileValue - (rawOffset - 64), 8);
    return block;
  }
  void EncipherAt(std::string& raw, std::size_t rawOffset, const std::string& plain, std::uint64_t fileValue) const
  {
    std::string block = plain;
    Put(block, 0, Get(block, 0, 8) + fileValue + (rawOffset - 64), 8);
    block_cipher_run(m_encrypt, reinterpret_cast<std::uint8_t*>(block.data()), 1);
    raw.replace(rawOffset, 8, block);
  }
  std::uint64_t FileValueOf(const std::string& raw) const { return Get(DecipherAt(raw, 64, 0), 0, 8); }
  // The 32 plaintext header bytes, with the zero field zero.
  std::string Header(const std::string& raw) const
  {
    const std::uint64_t f = FileValueOf(raw);
    std::string h(8, '\0');
    for (std::size_t off = 72; off < 96; off += 8)
      h += DecipherAt(raw, off, f);
    return h;
  }
  // Replaces the header by one with the given fields (and a correct CRC unless crcDelta).
  void WriteHeader(std::string& raw, std::int64_t length, std::int32_t version, std::int32_t oldest, std::uint32_t crcDelta = 0) const
  {
    const std::uint64_t f = FileValueOf(raw);
    std::string h(32, '\0');
    Put(h, 8, std::uint64_t(length), 8);
    Put(h, 16, std::uint32_t(version), 4);
    Put(h, 20, std::uint32_t(oldest), 4);
    Put(h, 28, crc32_calc(h.data(), 28) + crcDelta, 4);
    for (std::size_t i = 0; i < 4; ++i)
      EncipherAt(raw, 64 + 8 * i, h.substr(8 * i, 8), f);
  }

private:
  std::uint16_t m_encrypt[kBlockCipherSubkeys] {};
  std::uint16_t m_decrypt[kBlockCipherSubkeys] {};
};
