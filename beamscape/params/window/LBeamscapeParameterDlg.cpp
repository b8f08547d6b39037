#include "beamscape/params/window/LBeamscapeParameterDlg.h"

#include <cstdio>

#include "beamscape/params/window/BeamscapePageList.h"
#include "beamscape/params/window/BeamscapeParamResources.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/window/LBeamscapeParamBgBitmapDialog.h"
#include "beamscape/params/window/LBeamscapeParamFogDialog.h"
#include "beamscape/params/window/LBeamscapeParamMainDialog.h"
#include "beamscape/params/window/LBeamscapeParamOpenGlDialog.h"
#include "beamscape/params/LBeamscapePars.h"
#include "beamscape/params/LCurrentOBPPars.h"

namespace {

// Resets cover the picture, fog, scanner and beam parameters and the backgrounds.
constexpr uint32_t kResetMask = kBeamscapeMaskParameterFile;

// Makes a page of the class in the page manager from its template, under the caption. The page
// manager keeps its own reference; the local one goes at the end.
template <typename Page> bool AddPage(LDialogManager& manager, UINT templateId, const char* caption, bool expanded, int32_t index = -1)
{
  AMem<LDialog> page;
  Page* made = page.New<Page>();
  if (!made)
    return false;
  if constexpr (requires { made->SetIndex(index); })
    made->SetIndex(index);
  return manager.AddPage(page, int(templateId), caption, expanded);
}

} // namespace

LBeamscapeParameterDlg::LBeamscapeParameterDlg() { RegisterBeamscapeParamResources(); }

LBeamscapeParameterDlg::LBeamscapeParameterDlg(LBeamscapeParameterOwner* window) : LBeamscapeParameterDlg() { m_window = window; }

LBeamscapeParameterDlg::~LBeamscapeParameterDlg()
{
  DestroyPages();
  m_window = nullptr;
}

bool LBeamscapeParameterDlg::Open(CWnd* parent)
{
  if (m_hWnd)
    return Show();
  // Every path the pages bind to must lead to a handler before the pages are made.
  register_beamscape_parameters(nullptr);
  HArray<LAutoDialogEntry> list;
  build_beamscape_page_list(list);
  SetEntries(list.Data(), kTitle);
  if (!Create(parent, m_window ? IDR_BEAMSCAPE_PARAM_TOOLBAR : IDR_BEAMSCAPE_PARAM_TOOLBAR_RESET))
    return false;
  return Show();
}

bool LBeamscapeParameterDlg::BuildControls() { return BuildPages(); }

bool LBeamscapeParameterDlg::BuildPages()
{
  LDialogManager* manager = GetPageManager();
  if (!manager || !manager->m_hWnd)
    return false;
  // A failure leaves the pages made so far with the page manager; Create then destroys them all.
  if (!AddPage<LBeamscapeParamMainDialog>(*manager, IDD_BEAMSCAPE_PARAM_MAIN, "Main", true))
    return false;
  if (!AddPage<LBeamscapeParamFogDialog>(*manager, IDD_BEAMSCAPE_PARAM_FOG, "Fog", true))
    return false;
  if (!AddPage<LBeamscapeParamOpenGlDialog>(*manager, IDD_BEAMSCAPE_PARAM_OPENGL, "OpenGL Setup", true))
    return false;
  for (int32_t index = 0; index < LBeamscapePars::kBackgroundCount; ++index) {
    char caption[32];
    std::snprintf(caption, sizeof caption, "Background %d", int(index) + 1);
    if (!AddPage<LBeamscapeParamBgBitmapDialog>(*manager, IDD_BEAMSCAPE_PARAM_BG_BITMAP, caption, false, index))
      return false;
  }
  return true;
}

void LBeamscapeParameterDlg::OnOK() {}

void LBeamscapeParameterDlg::OnResetDefaults(bool useFile)
{
  if (m_window) {
    m_window->ResetParameters(useFile, kResetMask);
    return;
  }
  // No show file without a visualisation window: the defaults with the machine's OpenGL switches.
  LBeamscapePars next(BeamscapeDefaultPars());
  next.ReadOpenGlRegistry();
  if (!next.Equals(CurrentOBPPars().Get(), kResetMask))
    next.SendToHandlers(kResetMask);
}

void LBeamscapeParameterDlg::OnLoadParameters()
{
  if (m_window)
    m_window->LoadParameters(XAString<char>());
}

void LBeamscapeParameterDlg::OnSaveParameters()
{
  if (m_window)
    m_window->SaveParameters(XAString<char>());
}

BEGIN_MESSAGE_MAP(LBeamscapeParameterDlg, LAutoValueHandlerDialog)
{ WM_COMMAND, CN_COMMAND, IDM_PARAM_RESET_GENERIC, IDM_PARAM_RESET_GENERIC, AFX_THUNK(t->OnResetDefaults(false)) },
{ WM_COMMAND, CN_COMMAND, IDM_PARAM_RESET_FILE, IDM_PARAM_RESET_FILE, AFX_THUNK(t->OnResetDefaults(true)) },
ON_COMMAND(IDM_PARAM_LOAD, OnLoadParameters)
ON_COMMAND(IDM_PARAM_SAVE, OnSaveParameters)
END_MESSAGE_MAP()
