#pragma once
// LImaAdpcmConverter: IMA ADPCM to and from 16-bit PCM. A block starts with a header per
// channel (the first sample as 16 bits, the step index, a reserved byte) followed by 4-bit codes,
// four bytes (eight samples) of each channel in turn, low nibble first.

#include <cstdint>

#include "platform/codec/LAcmDriver.h"

class LImaAdpcmConverter : public LAcmConverter {
public:
  // Highest step index.
  static constexpr int kMaxStepIndex = 88;

  LImaAdpcmConverter(int channels, int blockAlign, int samplesPerBlock, bool encode);

  // The samples per channel that a block of blockAlign bytes holds; 0 when the size is not a
  // valid block size for channels.
  static int SamplesPerBlock(int channels, int blockAlign);
  // The block size the standard formats use at a rate.
  static int StandardBlockAlign(int channels, DWORD rate);

  bool Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out) override;
  DWORD MaxOutputFor(DWORD sourceBytes) const override;
  DWORD MaxInputFor(DWORD destinationBytes) const override;

private:
  struct ChannelState {
    int predictor { 0 };
    int index { 0 };
  };

  // Applies one 4-bit code to a channel's state and returns the new sample.
  static int DecodeNibble(ChannelState& state, int code);
  // The code that brings the state closest to sample, applied to the state.
  static int EncodeNibble(ChannelState& state, int sample);

  // Decodes one block of length bytes (a full block, or a shorter last one) to out.
  void DecodeBlock(const BYTE* block, DWORD length, std::vector<BYTE>& out);
  // Encodes frames (at most one block's worth) as one full block; missing frames repeat the
  // last one.
  void EncodeBlock(const BYTE* pcm, int frames, std::vector<BYTE>& out);

  int m_channels { 1 };
  int m_blockAlign { 0 };
  int m_samplesPerBlock { 0 };
  bool m_encode { false };
  // The encoder carries each channel's step index from block to block.
  ChannelState m_state[8] {};
};
