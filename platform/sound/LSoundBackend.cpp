/*
 * Holds the process-wide choice of backend in one atomic pointer and falls back to SDL2 when it is
 * null.
 */
#include "platform/sound/LSoundBackend.h"

#include <atomic>

#include "platform/sound/LSdlSoundBackend.h"

namespace {

// The installed backend; null means the SDL2 backend.
std::atomic<LSoundBackend*> g_backend { nullptr };

} // namespace

LSoundBackend* sound_set_backend(LSoundBackend* backend)
{
  // The returned backend is never null, so a caller can pass it back later to reinstall it.
  LSoundBackend* previous = g_backend.exchange(backend);
  return previous ? previous : &LSdlSoundBackend::Instance();
}

LSoundBackend& sound_backend()
{
  LSoundBackend* backend = g_backend.load();
  return backend ? *backend : LSdlSoundBackend::Instance();
}
