/*
 * Builds the third-party notices as one string and shows them in a modal or modeless dialog along
 * with a product label in its own font. The constructor composes the text before any window
 * exists, and the base class's OnInitDialog then runs DoDataExchange, which attaches the label and
 * fills the notice control. The label's font can be set only after that.
 */
#include "app/LOBPreviewAbout.h"

#include "app/AppResourceIds.h"

namespace {

// The notices carry no final line break, so the first \r\n ends the notice above; the dashes
// follow, then one blank line.
constexpr char kSeparator[] = "\r\n----\r\n\r\n";

constexpr char kJpegNotice[] = "This software is based in part on the work of the Independent JPEG Group.";

constexpr char kPngNotice[] = "This software is based in part on libpng and zlib.";

// The licence under which libogg and libvorbis are published, which their users must reproduce.
constexpr char kOggVorbisNotice[] =
  "This software is based in part on libogg and libvorbis,\r\n"
  "which are distributed under the following licence:\r\n"
  "\r\n"
  "Copyright (c) 2002, Xiph.org Foundation\r\n"
  "\r\n"
  "Redistribution and use in source and binary forms, with or without modification, are permitted "
  "provided that the following conditions are met:\r\n"
  "\r\n"
  "- Redistributions of source code must retain the above copyright notice, this list of conditions "
  "and the following disclaimer.\r\n"
  "\r\n"
  "- Redistributions in binary form must reproduce the above copyright notice, this list of "
  "conditions and the following disclaimer in the documentation and/or other materials provided with "
  "the distribution.\r\n"
  "\r\n"
  "- Neither the name of the Xiph.org Foundation nor the names of its contributors may be used to "
  "endorse or promote products derived from this software without specific prior written "
  "permission.\r\n"
  "\r\n"
  "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR "
  "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
  "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE FOUNDATION OR CONTRIBUTORS "
  "BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES "
  "(INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR "
  "PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN "
  "CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF "
  "THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.";

// The label's font: 10 points, in tenths.
constexpr int kLabelPointSize = 100;

} // namespace

LOBPreviewAbout::LOBPreviewAbout(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent), notice(NoticeText()) {}

std::string LOBPreviewAbout::NoticeText()
{
  // The leading std::string makes each + a string concatenation; two char arrays cannot be added.
  return std::string(kJpegNotice) + kSeparator + kPngNotice + kSeparator + kOggVorbisNotice;
}

// Runs in both directions: on a save, DDX_Text reads the control's text back into notice.
void LOBPreviewAbout::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_ABOUT_PRODUCT, productLabel);
  DDX_Text(dx, IDC_ABOUT_NOTICE, notice);
}

BOOL LOBPreviewAbout::OnInitDialog()
{
  // Must come first: until its data exchange has run, productLabel has no window to receive
  // WM_SETFONT.
  CDialog::OnInitDialog();
  // The control does not own the font it is given, so font is a member that lasts beyond this
  // call. If creation fails, the label keeps the dialog's font.
  if (font.CreatePointFont(kLabelPointSize, "MS Sans Serif"))
    productLabel.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.m_hObject), TRUE);
  // TRUE leaves the initial focus to the dialog manager.
  return TRUE;
}
