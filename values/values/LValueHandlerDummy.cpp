#include "values/values/LValueHandlerDummy.h"

#include <new>

bool LValueHandlerDummy::Receive(LMsg& message)
{
  (void)message;
  return false;
}

void LValueHandlerDummy::Transmit(LMsg& message) { (void)message; }

void LValueHandlerDummy::Send(LMsg& message) { (void)message; }

LValueHandler* GetDummyValueHandler()
{
  // Never destroyed: references and notices may still hand it out while globals are destroyed
  // at exit.
  alignas(LValueHandlerDummy) static unsigned char storage[sizeof(LValueHandlerDummy)];
  static LValueHandlerDummy* dummy = new (storage) LValueHandlerDummy();
  return dummy;
}
