/*
 * Fills one record lazily on first request, then overwrites it whenever a commit notice arrives.
 */
#include "beamscape/params/LCurrentOBPPars.h"

#include "beamscape/params/BeamscapeRegistration.h"

const LBeamscapePars& LCurrentOBPPars::Get()
{
  if (!m_attached) {
    register_beamscape_parameters(nullptr);
    m_ref.Attach(static_cast<LMsgReceiverMS*>(this), beamscape_value_path(XAString<char>()).CStr(), nullptr);
    m_attached = true;
    // Attaching comes first, so commits after this read arrive as notices.
    m_record.ReadFromHandlers();
  }
  return m_record;
}

bool LCurrentOBPPars::Receive(LMsg& message) { return LValueNotifyMsgDecoder::Receive(message); }

void LCurrentOBPPars::OnValueCommitted(LValueNotifyMsg& notice)
{
  (void)notice;
  // Overwritten in place, so references returned by Get show the new values.
  m_record.ReadFromHandlers();
}
