#pragma once
// LDialogManagerListener: what the user of a page manager hears of it: focus changes of the
// controls on its pages, and the host's attach and detach calls around its use.

class LDialogManager;

class LDialogManagerListener {
public:
  virtual ~LDialogManagerListener() = default;
  virtual void OnControlFocus(bool isEdit) = 0;
  virtual void OnControlKillFocus(bool isEdit) = 0;
  virtual void OnAttach(LDialogManager* manager) = 0;
  virtual void OnDetach(LDialogManager* manager) = 0;
};
