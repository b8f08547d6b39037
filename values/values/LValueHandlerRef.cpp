/*
 * Resolves lazily; after a failed Connect the next call tries again.
 */
#include "values/values/LValueHandlerRef.h"

#include "values/values/LValueHandler.h"

LValueHandler* LValueHandlerRef::GetHandler()
{
  if (!m_handler)
    Connect();
  return m_handler ? m_handler : GetDummyValueHandler();
}
