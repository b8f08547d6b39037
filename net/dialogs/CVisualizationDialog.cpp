#include "net/dialogs/CVisualizationDialog.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiResources.h"

namespace {

// The combo box's entries; an entry's index is its software value.
constexpr const char* kSoftwareNames[] = { "LightConverse", "Depence V:3D", "Capture", "Realizzer 3D", "wysiwyg" };

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE;
constexpr WORD kStaticId = 0xFFFF;

// Layout in dialog units (400 x 250): the switch and the program at the top, an etched line
// across, two columns of eight projector rows with an etched line between them, OK and Cancel at
// the bottom right.
constexpr short kRowTop = 60;
constexpr short kRowStep = 20;
constexpr short kRowsPerColumn = 8;
constexpr short kColumnLeft[2] = { 20, 220 };
constexpr short kNumberLabelOffset = 55; // "Laser Number" after "Projector n:"
constexpr short kEditOffset = 115;
constexpr short kEditWidth = 50;
constexpr short kEditHeight = 12;

char g_projectorLabels[LVisualizationOutput::kProjectorCount][16];

// 3 items at the top, 2 lines, 3 per projector, 2 buttons.
constexpr int kItemCount = 3 + 2 + 3 * LVisualizationOutput::kProjectorCount + 2;
UiDialogItem g_items[kItemCount];

UiDialogTemplate MakeTemplate()
{
  int n = 0;
  g_items[n++] = { WC_BUTTONA, "Enable Visualization", WORD(CVisualizationDialog::kEnableId), kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
    10, 10, 100, 10 };
  g_items[n++] = { WC_STATICA, "Software:", kStaticId, kVisible | SS_LEFT, 0, 10, 30, 40, 8 };
  g_items[n++] = { WC_COMBOBOXA, "", WORD(CVisualizationDialog::kSoftwareId), kVisible | WS_TABSTOP | CBS_DROPDOWNLIST, 0,
    55, 28, 110, 90 };
  g_items[n++] = { WC_STATICA, "", kStaticId, kVisible | SS_ETCHEDHORZ, 0, 7, 48, 386, 1 };
  g_items[n++] = { WC_STATICA, "", kStaticId, kVisible | SS_ETCHEDVERT, 0, 200, 55, 1, 160 };
  for (int i = 0; i < LVisualizationOutput::kProjectorCount; ++i) {
    std::snprintf(g_projectorLabels[i], sizeof g_projectorLabels[i], "Projector %d:", i + 1);
    const short x = kColumnLeft[i / kRowsPerColumn];
    const short y = short(kRowTop + kRowStep * (i % kRowsPerColumn));
    g_items[n++] = { WC_STATICA, g_projectorLabels[i], kStaticId, kVisible | SS_LEFT, 0, x, short(y + 2), 50, 8 };
    g_items[n++] = { WC_STATICA, "Laser Number", kStaticId, kVisible | SS_LEFT, 0, short(x + kNumberLabelOffset), short(y + 2), 55, 8 };
    g_items[n++] = { WC_EDITA, "", WORD(CVisualizationDialog::kFirstLaserNumberId + UINT(i)),
      kVisible | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, short(x + kEditOffset), y, kEditWidth, kEditHeight };
  }
  g_items[n++] = { WC_BUTTONA, "OK", WORD(IDOK), kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 280, 226, 50, 14 };
  g_items[n++] = { WC_BUTTONA, "Cancel", WORD(IDCANCEL), kVisible | WS_TABSTOP, 0, 335, 226, 50, 14 };

  UiDialogTemplate t;
  t.style = kDialogStyle;
  t.cx = 400;
  t.cy = 250;
  t.caption = "Visualization";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = g_items;
  t.itemCount = n;
  return t;
}

bool RegisterTemplate()
{
  static const UiDialogTemplate dialog = MakeTemplate();
  ui_register_resource(UiResourceType::Dialog, CVisualizationDialog::kTemplateId, &dialog);
  return true;
}

// Registered before the first dialog is made, not by a static initialiser (which the linker
// would drop with an otherwise unreferenced object of the library). Once, thread-safe.
void RegisterVisualizationDialogResources()
{
  static const bool registered = RegisterTemplate();
  (void)registered;
}

} // namespace

CVisualizationDialog::CVisualizationDialog(LVisualizationOutput* output, int* software, int* laserNumbers, CWnd* parent)
  : CDialog(kTemplateId, parent), m_output(output), m_softwareField(software), m_laserNumberFields(laserNumbers)
{
  RegisterVisualizationDialogResources();
}

CVisualizationDialog::~CVisualizationDialog() = default;

void CVisualizationDialog::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, int(kEnableId), m_enable);
  DDX_Control(dx, int(kSoftwareId), m_software);
  for (int i = 0; i < kProjectorCount; ++i)
    DDX_Control(dx, int(kFirstLaserNumberId) + i, m_laserNumberEdits[i]);
}

BOOL CVisualizationDialog::OnInitDialog()
{
  CDialog::OnInitDialog();
  for (const char* name : kSoftwareNames)
    m_software.AddString(name);
  if (m_output)
    m_enable.SetCheck(m_output->IsEnabled() ? BST_CHECKED : BST_UNCHECKED);
  if (m_softwareField) {
    const int software = *m_softwareField;
    m_software.SetCurSel(software >= 0 && software < int(std::size(kSoftwareNames)) ? software : -1);
  }
  if (m_laserNumberFields)
    for (int i = 0; i < kProjectorCount; ++i)
      m_laserNumberEdits[i].SetValue(double(m_laserNumberFields[i]) + 1.0);
  return TRUE;
}

void CVisualizationDialog::OnEnableClicked()
{
  if (m_output)
    m_output->SetEnabled(m_enable.GetCheck() == BST_CHECKED);
}

void CVisualizationDialog::OnSoftwareChanged()
{
  // Without a selection the value stays, so the preview program keeps its 99 until the user
  // picks an entry.
  const int selected = m_software.GetCurSel();
  if (selected >= 0 && m_softwareField)
    *m_softwareField = selected;
}

void CVisualizationDialog::OnLaserNumberChanged(UINT id)
{
  const int projector = int(id) - int(kFirstLaserNumberId);
  if (projector < 0 || projector >= kProjectorCount || !m_laserNumberFields)
    return;
  // The edit holds whole numbers 0 to 256: laser numbers 0 to 255, or -1 for off.
  m_laserNumberFields[projector] = int(std::trunc(m_laserNumberEdits[projector].GetValue() - 1.0));
}

void CVisualizationDialog::OnOK()
{
  if (m_laserNumberFields) {
    for (int i = 0; i < kProjectorCount; ++i) {
      if (m_laserNumberFields[i] == LVisualizationOutput::kLaserOff)
        continue;
      for (int j = i + 1; j < kProjectorCount; ++j) {
        if (m_laserNumberFields[j] == m_laserNumberFields[i]) {
          // Several projectors may be off, but two that send must not share a laser number.
          CWinApp* app = AfxGetApp();
          const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "Visualization";
          ::MessageBoxA(m_hWnd, kDuplicateMessage, caption, MB_OK);
          return;
        }
      }
    }
  }
  CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CVisualizationDialog, CDialog)
ON_BN_CLICKED(CVisualizationDialog::kEnableId, OnEnableClicked)
ON_CONTROL(CBN_SELCHANGE, CVisualizationDialog::kSoftwareId, OnSoftwareChanged)
{ WM_COMMAND, FLOATEDIT_NOTIFY_CHANGED, CVisualizationDialog::kFirstLaserNumberId,
  CVisualizationDialog::kFirstLaserNumberId + CVisualizationDialog::kProjectorCount - 1,
  AFX_THUNK(t->OnLaserNumberChanged(*static_cast<UINT*>(extra))) },
END_MESSAGE_MAP()
