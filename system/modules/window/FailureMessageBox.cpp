#include "system/modules/window/FailureMessageBox.h"

#include "platform/ui/core/MessageBox.h"
#include "system/modules/FailureReporter.h"

namespace {

// Without a window of the calling thread (a report from a worker thread, a command-line use)
// the box asks on the terminal or gives its default answer, Yes.
FailAnswer Ask(FailQuestion question, const char* text, const char* caption)
{
  const UINT type = question == FailQuestion::Report ? (MB_YESNOCANCEL | MB_ICONERROR) : (MB_YESNO | MB_ICONQUESTION);
  switch (MessageBoxA(nullptr, text, caption, type)) {
  case IDNO:
    return FailAnswer::No;
  case IDCANCEL:
    return FailAnswer::Cancel;
  default:
    return FailAnswer::Yes;
  }
}

} // namespace

void fail_install_message_box() { fail_set_message_box(&Ask); }
