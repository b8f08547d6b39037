// LBeamscape: the playback window, a small remote control that follows the window's notices and
// drives its transport. Created on first request, kept until this window is destroyed.

#include "beamscape/dialogs/CBeamscapePlaybackDlg.h"
#include "beamscape/window/LBeamscape.h"

namespace {

constexpr int kAllButWrapped = 0xFFEF;

} // namespace

bool LBeamscape::ShowPlaybackWindow()
{
  if (!m_hWnd)
    return false;
  // A playback window whose window went with its parent (this window was recreated under another
  // one) is made anew.
  if (!playbackWindow || !playbackWindow->m_hWnd) {
    AMem<CBeamscapePlaybackDlg> created;
    if (!created.New())
      return false;
    if (!created->Create(CBeamscapePlaybackDlg::kTemplateId, GetParent()))
      return false; // the object goes with the handle
    created->playback = this;
    playbackWindow = created;
    // Every notice but the wrap mark, so that it shows title, state and position at once.
    AddNotices(kAllButWrapped);
  }
  playbackWindow->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  return true;
}

LBeamscapeStatusCallback* LBeamscape::PlaybackListener() const
{
  if (playbackWindow && playbackWindow->m_hWnd)
    return playbackWindow.Data();
  return nullptr;
}
