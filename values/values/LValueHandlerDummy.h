#pragma once
// LValueHandlerDummy: the inert handler that stands in for every unresolved handler reference.
// It neither receives nor sends anything: modify messages through an unresolved reference change
// nothing, and reads see the dummy value, whose every read fails.

#include "values/values/LValueDummy.h"
#include "values/values/LValueHandler.h"

class LValueHandlerDummy : public LValueHandler {
public:
  LValueHandlerDummy() : LValueHandler(nullptr) { AttachValue(&m_dummy); }

  bool Receive(LMsg& message) override;
  bool SaveBackup() override { return false; }
  bool RestoreBackup() override { return false; }
  bool DropBackup() override { return false; }
  void Transmit(LMsg& message) override;
  void Send(LMsg& message) override;

private:
  LValueDummy m_dummy;
};
