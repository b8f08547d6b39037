#pragma once
// LQuillonClientCallback: what the preview connections deliver. Calls come only from the
// connections' "PreviewCli" tasks, with no lock of the connection or the client held; a callee
// returns promptly (the connection reads nothing meanwhile) and never calls
// LQuillonClient::RemoveAllServers or destroys the client, which join the calling task. A
// delivery that began before LQuillonClient::SetCallback replaced the callee still reaches it.
// Each default does nothing. Not owned by the client; no virtual destructor, as no one deletes
// through it.

#include <cstdint>

#include "showfile/LChannelParams.h"
#include "showfile/LDspImage.h"
#include "system/defines/amem/AMem.h"

class LQuillonClientCallback {
public:
  // The connection has completed its handshake and sent its channel request.
  virtual void OnConnected(std::int32_t server) { (void)server; }
  // A receive loop that had been connected has ended; its channel states are cleared.
  virtual void OnDisconnected(std::int32_t server) { (void)server; }
  // A parameter record, lent for the call; ch and subCh may be outside 0..3 and 0..15.
  virtual void OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh, const LChannelParams& params)
  {
    (void)server;
    (void)ch;
    (void)subCh;
    (void)params;
  }
  // The latest image of an image channel (none: the channel has no image). The callee may keep
  // the reference; the block is only read, as it also becomes the channel's latest image.
  virtual void OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image,
                       std::int32_t sequenceA, std::int32_t sequenceB)
  {
    (void)server;
    (void)imageChannel;
    (void)image;
    (void)sequenceA;
    (void)sequenceB;
  }

protected:
  ~LQuillonClientCallback() = default;
};
