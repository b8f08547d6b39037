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
//
// Runs of blocks go through one of several paths that give identical bytes: the portable one
// block at a time, and on x86-64 SSE2 (8 blocks at once, every such processor has it) and AVX2
// (16 at once, where the processor has it). block_cipher_run takes the widest path the
// processor has, chosen once at run time; the others stay callable for tests and benchmarks.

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

enum class BlockCipherPath { Portable = 0, Sse2 = 1, Avx2 = 2 };
constexpr int kBlockCipherPaths = 3;

// Whether this build and this processor have the path; the portable one always.
bool block_cipher_has_path(BlockCipherPath path);
// The widest path available: the one block_cipher_run takes.
BlockCipherPath block_cipher_best_path();
// "portable", "SSE2", "AVX2".
const char* block_cipher_path_name(BlockCipherPath path);

// Runs the cipher in place over count consecutive 8-byte blocks (ECB) with the given schedule.
void block_cipher_run(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count);
// Makes block_cipher_run take the path from now on, for benchmarks that compare the paths
// through their callers; false (and no change) when it is not available. Any thread.
bool block_cipher_use_path(BlockCipherPath path);
// The same through the given path; a path that is not available runs the portable one.
void block_cipher_run_path(BlockCipherPath path, const std::uint16_t schedule[kBlockCipherSubkeys],
                           std::uint8_t* blocks, int count);
