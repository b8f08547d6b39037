/*
 * Shows the current size in two number edits and reads them back when the data exchange saves;
 * until then the chosen values stay 0.
 */
#include "app/CCustomResolutionDialog.h"

#include <initializer_list>

#include "app/AppResourceIds.h"
#include "platform/ui/framework/CDataExchange.h"

CCustomResolutionDialog::CCustomResolutionDialog(int width, int height, CWnd* parent)
  : CDialog(IDD_CUSTOM_RESOLUTION, parent), width(width), height(height)
{
}

void CCustomResolutionDialog::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_RESOLUTION_WIDTH, widthEdit);
  DDX_Control(dx, IDC_RESOLUTION_HEIGHT, heightEdit);
  if (dx->m_bSaveAndValidate) {
    chosenWidth = widthEdit.GetValueRounded();
    chosenHeight = heightEdit.GetValueRounded();
  }
}

BOOL CCustomResolutionDialog::OnInitDialog()
{
  // The base call comes first because its data exchange attaches both edits to their controls.
  CDialog::OnInitDialog();
  for (CFloatEdit* edit : { &widthEdit, &heightEdit })
    edit->SetRange(kMinimum, kMaximum, kStep, kDigits);
  widthEdit.SetValue(width);
  heightEdit.SetValue(height);
  return TRUE;
}
