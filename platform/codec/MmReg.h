#pragma once
// Sound format tags and the extended format records that follow a WAVEFORMATEX for the
// compressed formats the codecs here know. All records are packed little-endian, as WAV and AVI
// files store them.

#include "platform/base/Win32Types.h"
#include "platform/sound/WaveFormat.h"

constexpr WORD WAVE_FORMAT_UNKNOWN = 0x0000;
constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr WORD WAVE_FORMAT_DVI_ADPCM = WAVE_FORMAT_IMA_ADPCM;
constexpr WORD WAVE_FORMAT_MPEG = 0x0050;
constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)

// IMA ADPCM: one block holds a 4-byte header per channel and then 4-bit codes.
struct IMAADPCMWAVEFORMAT {
  WAVEFORMATEX wfx {};
  WORD wSamplesPerBlock { 0 };
};
static_assert(sizeof(IMAADPCMWAVEFORMAT) == 20);

// MPEG layer 3 in a WAV or AVI file.
constexpr WORD MPEGLAYER3_WFX_EXTRA_BYTES = 12;
constexpr WORD MPEGLAYER3_ID_UNKNOWN = 0;
constexpr WORD MPEGLAYER3_ID_MPEG = 1;
constexpr WORD MPEGLAYER3_ID_CONSTANTFRAMESIZE = 2;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_ISO = 0;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_ON = 1;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_OFF = 2;

struct MPEGLAYER3WAVEFORMAT {
  WAVEFORMATEX wfx {};
  WORD wID { 0 };
  DWORD fdwFlags { 0 };
  WORD nBlockSize { 0 };
  WORD nFramesPerBlock { 0 };
  WORD nCodecDelay { 0 };
};
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);

// MPEG-1 audio (layers I to III) described by its first frame header.
constexpr WORD ACM_MPEG_LAYER1 = 0x0001;
constexpr WORD ACM_MPEG_LAYER2 = 0x0002;
constexpr WORD ACM_MPEG_LAYER3 = 0x0004;
constexpr WORD ACM_MPEG_STEREO = 0x0001;
constexpr WORD ACM_MPEG_JOINTSTEREO = 0x0002;
constexpr WORD ACM_MPEG_DUALCHANNEL = 0x0004;
constexpr WORD ACM_MPEG_SINGLECHANNEL = 0x0008;
constexpr WORD ACM_MPEG_PRIVATEBIT = 0x0001;
constexpr WORD ACM_MPEG_COPYRIGHT = 0x0002;
constexpr WORD ACM_MPEG_ORIGINALHOME = 0x0004;
constexpr WORD ACM_MPEG_PROTECTIONBIT = 0x0008;
constexpr WORD ACM_MPEG_ID_MPEG1 = 0x0010;

struct MPEG1WAVEFORMAT {
  WAVEFORMATEX wfx {};
  WORD fwHeadLayer { 0 };
  DWORD dwHeadBitrate { 0 };
  WORD fwHeadMode { 0 };
  WORD fwHeadModeExt { 0 };
  WORD wHeadEmphasis { 0 };
  WORD fwHeadFlags { 0 };
  DWORD dwPTSLow { 0 };
  DWORD dwPTSHigh { 0 };
};
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);

// Speaker positions of WAVEFORMATEXTENSIBLE::dwChannelMask; channels are stored in the order of
// their bits, lowest first.
constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;
constexpr DWORD SPEAKER_FRONT_CENTER = 0x4;
constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;
constexpr DWORD SPEAKER_BACK_LEFT = 0x10;
constexpr DWORD SPEAKER_BACK_RIGHT = 0x20;
constexpr DWORD SPEAKER_FRONT_LEFT_OF_CENTER = 0x40;
constexpr DWORD SPEAKER_FRONT_RIGHT_OF_CENTER = 0x80;
constexpr DWORD SPEAKER_BACK_CENTER = 0x100;
constexpr DWORD SPEAKER_SIDE_LEFT = 0x200;
constexpr DWORD SPEAKER_SIDE_RIGHT = 0x400;
constexpr DWORD SPEAKER_TOP_CENTER = 0x800;
constexpr DWORD SPEAKER_TOP_FRONT_LEFT = 0x1000;
constexpr DWORD SPEAKER_TOP_FRONT_CENTER = 0x2000;
constexpr DWORD SPEAKER_TOP_FRONT_RIGHT = 0x4000;
constexpr DWORD SPEAKER_TOP_BACK_LEFT = 0x8000;
constexpr DWORD SPEAKER_TOP_BACK_CENTER = 0x10000;
constexpr DWORD SPEAKER_TOP_BACK_RIGHT = 0x20000;

// A format whose samples are described by a sub-format identifier; the codecs here accept
// integer PCM and IEEE float sub-formats, recognised by the first word of the identifier.
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format {};
  WORD wValidBitsPerSample { 0 };
  DWORD dwChannelMask { 0 };
  GUID SubFormat {};
};
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

#pragma pack(pop)
