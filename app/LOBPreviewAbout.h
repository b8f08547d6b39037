#pragma once
// LOBPreviewAbout: the About box (dialog 148): the two pictures, the product name with the build
// date, and the notices of the libraries the program is built with. Modal; UI thread.

#include <string>

#include "platform/gdi/CFont.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CStatic.h"

class LOBPreviewAbout : public CDialog {
public:
  explicit LOBPreviewAbout(CWnd* parent = nullptr);

  // The three notice blocks, separated by "\r\n----\r\n\r\n".
  static std::string NoticeText();

  CFont font;                // the product label's 10-point font, alive as long as the box
  CStatic productLabel;      // control 1418
  std::string notice;        // control 1419

protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Sets the 10-point font on the product label.
  BOOL OnInitDialog() override;
};
