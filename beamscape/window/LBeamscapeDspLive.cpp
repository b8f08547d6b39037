// LBeamscapeDsp: the live view of the selected DSPs and the DSP selection. The preview client's
// "PreviewCli" tasks receive in the background; this code runs on the UI thread and only takes
// the client's snapshots (shared, never changed once published) and error texts, so a frame
// never waits on a socket.

#include "beamscape/window/LBeamscapeDsp.h"

#include <algorithm>

#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "beamscape/window/LFlagGuard.h"
#include "beamscape/dialogs/LSelectDspMultiDialog.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "system/defines/StrFunctions.h"
#include "system/modules/LRegistryKey.h"

namespace {

constexpr const char* kDspCountValue = "DSPs";
constexpr const char* kDspNameValue = "DSP%d";
constexpr const char* kSelectDspText = "Please select a DSP to be used!";
// A name without a channel mask asks for every channel.
constexpr int kAllChannels = -1;

// The top text of the overlay collects one message per line.
void AppendLine(XAString<char>& text, const XAString<char>& line)
{
  if (!text.IsEmpty())
    text += "\n";
  text += line;
}

} // namespace

bool LBeamscapeDsp::SetDspList(const XAString<char>* names, int count, bool store, const int* ids)
{
  SetDrawFromDsp(true);
  if (!names)
    count = 0;
  if (count == dspNames.GetSize() && count == dspIds.GetSize()) {
    if (count < 1)
      return true;
    bool same = true;
    for (int i = 0; i < count && same; ++i)
      same = str_equal_nocase(names[i].CStr(), dspNames[i].CStr()) && (ids ? ids[i] : kAllChannels) == dspIds[i];
    // The same DSPs: the running connections stay and nothing is written.
    if (same)
      return true;
  }

  previewClient.RemoveAllServers();
  dspNames.SetSize(0);
  dspIds.SetSize(0);
  for (int i = 0; i < count; ++i) {
    if (names[i].IsEmpty())
      continue;
    const int id = ids ? ids[i] : kAllChannels;
    if (!dspNames.Append(names[i]))
      continue;
    if (!dspIds.Append(id)) {
      // The two lists stay the same length.
      dspNames.SetSize(dspIds.GetSize());
      continue;
    }
    previewClient.AddServer(names[i].CStr(), id);
  }

  const XAString<char> settingsPath = BeamscapeSettingsPath();
  if (store && !settingsPath.IsEmpty()) {
    LRegistryKey key(settingsPath.CStr(), true);
    key.WriteInt(kDspCountValue, dspNames.GetSize());
    for (int n = 0; n < dspNames.GetSize(); ++n)
      key.WriteString(XAString<char>::Format(kDspNameValue, n).CStr(), dspNames[n].CStr());
  }
  return true;
}

bool LBeamscapeDsp::LoadDspList()
{
  const XAString<char> settingsPath = BeamscapeSettingsPath();
  if (settingsPath.IsEmpty())
    return false;
  dspListLoaded = true;
  LRegistryKey key(settingsPath.CStr(), false);
  std::int32_t count = 0;
  if (!key.ReadInt(kDspCountValue, count))
    count = 0;
  count = std::clamp(count, std::int32_t(0), kMaxStoredDsps);
  HArray<XAString<char>> names;
  for (int i = 0; i < count; ++i) {
    XAString<char> name;
    if (key.ReadString(XAString<char>::Format(kDspNameValue, i).CStr(), name) && !name.IsEmpty())
      names.Append(name);
  }
  return SetDspList(names.Data(), names.GetSize(), false, nullptr);
}

bool LBeamscapeDsp::SelectDsps(bool offerStore)
{
  if (busy)
    return false;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  HArray<XAString<char>> names(dspNames);
  // Remember starts checked: a user who picks DSPs expects to find them again next time.
  bool remember = true;
  if (!LSelectDspMultiDialog::Run(this, names, offerStore ? &remember : nullptr))
    return false;
  return SetDspList(names.Data(), names.GetSize(), offerStore && remember, nullptr);
}

void LBeamscapeDsp::DrawLiveFrame()
{
  if (writingAvi)
    return;
  if (!busy && dspNames.GetSize() == 0)
    AppendLine(overlayTop, kSelectDspText);
  // Once per animation step: a frame drawn again without a step (a paint of its own) reuses
  // what it had.
  if (!frameRendered) {
    XAString<char> name;
    previewClient.GetError(&clientError, &name);
  }
  if (!clientError.IsEmpty())
    AppendLine(overlayTop, clientError);
  if (!pars.o_draw_hold && !frameRendered) {
    AMem<LChannelStateList> channels = previewClient.GetChannelParams();
    // No snapshot only when memory ran out: the last one stays on screen.
    if (channels && !(channels == liveChannels)) {
      liveChannels = channels;
      ++liveFrames;
      liveBytes = previewClient.GetReceivedBytes(false);
    }
  }
  if (!liveChannels)
    return;
  const LChannelStateList& list = *liveChannels;
  for (int i = 0; i < list.GetSize(); ++i) {
    const LChannelState& state = list[i];
    if (state.image && state.image->Count() > 0)
      DrawImage(*state.image, state.params ? state.params.Data() : nullptr, true);
  }
}
