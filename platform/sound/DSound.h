#pragma once
// Sound output in the shape of DirectSound: a device from DirectSoundCreate, a primary buffer
// that carries the output format, and secondary buffers that are rings of PCM played from a
// play cursor. The calls, their results and the cursor rules are those the sound output relies
// on; behind them stand SDL2 audio (the real backend) or a device whose cursors a test moves
// (LTestSoundBackend.h).
//
// Objects are reference counted: each creation hands out one reference, Release drops one and
// the object goes with the last. A buffer keeps its device alive. One thread at a time calls a
// given object; a buffer's play cursor moves on the audio thread of the real backend, under the
// buffer's own lock.

#include "platform/base/Win32Types.h"
#include "platform/sound/WaveFormat.h"

// The opaque window handle of the Windows interfaces.
struct HWND__;
using HWND = HWND__*;

using HRESULT = LONG;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT DS_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000A);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;

// Buffer description flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

// Secondary buffer sizes in bytes.
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

// The notification offset that stands for "the buffer stopped".
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFF;

struct DSBUFFERDESC {
  DWORD dwSize { 0 };
  DWORD dwFlags { 0 };
  DWORD dwBufferBytes { 0 };
  DWORD dwReserved { 0 };
  WAVEFORMATEX* lpwfxFormat { nullptr };
  GUID guid3DAlgorithm {};
};

struct DSBPOSITIONNOTIFY {
  DWORD dwOffset { 0 };
  HANDLE hEventNotify { nullptr };
};

extern const GUID IID_IDirectSoundNotify;

class IUnknown {
public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Another interface of the same object, with a new reference; E_NOINTERFACE when it has none.
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;

protected:
  // Objects go through Release only.
  virtual ~IUnknown() = default;
};

class IDirectSoundBuffer : public IUnknown {
public:
  // Play and write cursors as ring offsets; bytes from the play cursor up to the write cursor
  // are committed to the output and must not be written. Either pointer may be null.
  virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
  // Copies up to size bytes of the buffer's format; written (optional) receives the count.
  virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
  // DSBSTATUS_ flags.
  virtual HRESULT GetStatus(DWORD* status) = 0;
  // Hands out the ring from offset for bytes (the whole ring with DSBLOCK_ENTIREBUFFER) as up to
  // two parts: the second, at the start of the ring, when the range wraps.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* size1, void** part2, DWORD* size2,
                       DWORD flags) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* part1, DWORD size1, void* part2, DWORD size2) = 0;
  // Gives a lost buffer its memory back (the contents are undefined afterwards).
  virtual HRESULT Restore() = 0;
};

class IDirectSoundNotify : public IUnknown {
public:
  // Events to signal at play positions; only DSBPN_OFFSETSTOP (signalled whenever the buffer
  // stops) is supported. Replaces earlier positions; only while the buffer is stopped.
  virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;
};

class IDirectSound : public IUnknown {
public:
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) = 0;
  // The window is not used by the output here (it does not follow the focus); null is accepted.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};

// A device of the installed backend (the default device for a null or all-zero GUID).
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, IUnknown* outer);
