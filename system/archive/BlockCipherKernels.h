#pragma once
// The vector paths of the block cipher, for BlockCipher.cpp's dispatch; they exist on x86-64
// only. The AVX2 one must not be called unless the processor has AVX2.

#include <cstdint>

#include "system/archive/BlockCipher.h"

#if defined(__x86_64__) || defined(_M_X64)
#define NZQ_BLOCK_CIPHER_X86 1
void block_cipher_run_sse2(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count);
void block_cipher_run_avx2(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count);
#endif
