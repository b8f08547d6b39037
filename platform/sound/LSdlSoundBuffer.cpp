#include "platform/sound/LSdlSoundBuffer.h"

#include <cstring>

namespace {

// Device periods of about 20 ms: SDL wants a power of two of sample frames.
constexpr DWORD kPeriodsPerSecond = 50;
constexpr Uint16 kMinPeriodFrames = 256;
constexpr Uint16 kMaxPeriodFrames = 8192;

Uint16 PeriodFrames(DWORD rate)
{
  Uint16 frames = kMinPeriodFrames;
  while (frames < kMaxPeriodFrames && frames < rate / kPeriodsPerSecond)
    frames = static_cast<Uint16>(frames * 2);
  return frames;
}

} // namespace

LSdlSoundBuffer::LSdlSoundBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags)
  : LDSoundBuffer(device, format, bytes, flags)
{
}

LSdlSoundBuffer::~LSdlSoundBuffer() { CloseAudio(); }

HRESULT LSdlSoundBuffer::Open()
{
  if (!Init())
    return DSERR_OUTOFMEMORY;
  return OpenAudio() ? DS_OK : DSERR_ALLOCATED;
}

bool LSdlSoundBuffer::OpenAudio()
{
  SDL_AudioSpec wanted {};
  wanted.freq = static_cast<int>(Format().nSamplesPerSec);
  wanted.format = Format().wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  wanted.channels = static_cast<Uint8>(Format().nChannels);
  wanted.samples = PeriodFrames(Format().nSamplesPerSec);
  wanted.callback = &LSdlSoundBuffer::AudioCallback;
  wanted.userdata = this;
  SDL_AudioSpec obtained {};
  // No changes allowed: SDL converts from the buffer's format to the hardware's, so the
  // callback always deals in the buffer's own frames.
  const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (audio == 0)
    return false;
  m_periodBytes = DWORD(obtained.samples) * Format().nBlockAlign;
  if (m_periodBytes >= Size())
    m_periodBytes = Size() - Format().nBlockAlign;
  m_audio = audio;
  return true;
}

void LSdlSoundBuffer::CloseAudio()
{
  // Waits for a running callback to end; none runs afterwards.
  if (m_audio != 0)
    SDL_CloseAudioDevice(m_audio);
  m_audio = 0;
}

void LSdlSoundBuffer::AudioCallback(void* self, Uint8* stream, int length)
{
  auto* buffer = static_cast<LSdlSoundBuffer*>(self);
  if (length <= 0)
    return;
  DWORD taken = 0;
  {
    std::lock_guard guard(buffer->m_lock);
    taken = buffer->ConsumeLocked(stream, static_cast<DWORD>(length));
  }
  if (taken < static_cast<DWORD>(length))
    std::memset(stream + taken, buffer->SilenceByte(), static_cast<std::size_t>(length) - taken);
}

HRESULT LSdlSoundBuffer::StartOutput()
{
  if (m_audio == 0)
    return DSERR_BUFFERLOST;
  SDL_PauseAudioDevice(m_audio, 0);
  return DS_OK;
}

void LSdlSoundBuffer::StopOutput()
{
  if (m_audio != 0)
    SDL_PauseAudioDevice(m_audio, 1);
}

HRESULT LSdlSoundBuffer::GetStatus(DWORD* status)
{
  // A device that SDL stopped (unplugged, or the sound server went away) makes the buffer lost.
  if (m_audio != 0 && SDL_GetAudioDeviceStatus(m_audio) == SDL_AUDIO_STOPPED) {
    {
      std::lock_guard guard(m_lock);
      LoseLocked();
    }
    CloseAudio();
  }
  return LDSoundBuffer::GetStatus(status);
}

HRESULT LSdlSoundBuffer::RestoreOutput()
{
  CloseAudio();
  return OpenAudio() ? DS_OK : DSERR_BUFFERLOST;
}
