#pragma once
// CAcmFormatChooseDlg: the window of acmFormatChooseA. A modal dialog with two lists, the format
// tags the drivers offer ("Format") and the formats of the chosen tag ("Attributes"), gathered
// from the drivers' enumeration with the request's filters (fdwEnum, pwfxEnum). Only formats
// that fit the request's buffer are offered; OK writes the chosen record and its names into the
// request, Cancel leaves the request as it was.
//
// UI thread only. The request belongs to the caller and outlives the dialog.

#include <string>
#include <vector>

#include "platform/codec/LAcmDriver.h"
#include "platform/codec/MsAcm.h"
#include "platform/ui/framework/CComboBox.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/core/UiResources.h"

class CAcmFormatChooseDlg : public CDialog {
public:
  // The dialog's template (the caption is set when it opens).
  static UiDialogTemplate Template();

  // Control ids of the dialog.
  enum ControlId : WORD { TagList = 1001, FormatList = 1002 };

  struct Format {
    LAcmFormatBytes bytes;
    std::string description; // the driver's text
  };
  struct Tag {
    WORD tag { 0 };
    std::string name;
    std::vector<Format> formats;
  };

  explicit CAcmFormatChooseDlg(ACMFORMATCHOOSEA& request);

  // The whole of acmFormatChooseA for a request whose size and buffer the caller checked:
  // validates the style and enumeration, gathers the choices and asks the user.
  static MMRESULT Choose(ACMFORMATCHOOSEA& request);

  // Fills the lists from the drivers; the enumeration's error, or ACMERR_NOTPOSSIBLE when no
  // format passes the filters and fits the buffer.
  MMRESULT Gather();
  const std::vector<Tag>& Tags() const { return m_tags; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  void OnTagChanged();
  void OnFormatChanged();

  DECLARE_MESSAGE_MAP()

private:
  void FillFormats(int select);
  // The entries to start with: the request's own record when it asks for that, else the first.
  void InitialChoice(int& tag, int& format) const;

  ACMFORMATCHOOSEA& m_request;
  std::string m_title;
  UiDialogTemplate m_template;
  std::vector<Tag> m_tags;
  CComboBox m_tagList;
  CComboBox m_formatList;
  int m_tag { -1 };
  int m_format { -1 };
};
