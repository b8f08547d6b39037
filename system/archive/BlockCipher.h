#pragma once
// The 64-bit block cipher of the enciphered archive layer: IDEA with a 128-bit key, eight rounds
// and an output transformation over 16-bit words. Its operations are addition modulo 2^16,
// exclusive or, and multiplication modulo 65537 in which the word 0 stands for 65536.
//
// A key schedule is 52 subkeys. The encryption schedule is expanded from the key; the
// decryption schedule is its inversion, and the same round function runs either way, so
// block_cipher_run encrypts with the one and decrypts with the other.
//
// Blocks are 8 bytes read as four big-endian 16-bit words. The functions hold no state and may
// be called from any thread.

#include <cstdint>

constexpr int kBlockCipherKeyWords = 8;
constexpr int kBlockCipherRounds = 8;
constexpr int kBlockCipherSubkeys = 6 * kBlockCipherRounds + 4; // 52
constexpr int kBlockCipherBlockBytes = 8;

// Multiplication modulo 65537 with 0 standing for 65536 (both as operand and as result).
std::uint16_t block_cipher_mul(std::uint16_t a, std::uint16_t b);
// The multiplicative inverse modulo 65537 in the same representation (0 and 1 are their own).
std::uint16_t block_cipher_mul_inverse(std::uint16_t a);

// Expands the eight key words (the key's first word first) to the 52 encryption subkeys.
void block_cipher_expand_key(const std::uint16_t key[kBlockCipherKeyWords], std::uint16_t encrypt[kBlockCipherSubkeys]);
// The decryption subkeys of an encryption schedule. encrypt and decrypt must not overlap.
void block_cipher_invert_key(const std::uint16_t encrypt[kBlockCipherSubkeys], std::uint16_t decrypt[kBlockCipherSubkeys]);

// Runs the cipher in place over count consecutive 8-byte blocks (ECB) with the given schedule.
void block_cipher_run(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count);
