/*
 * Moves a named reference to another path and node, dropping the old connection before the new
 * target is stored.
 */
#include "values/messages/LMsgRegistryRef.h"

#include "system/defines/StrFunctions.h"
#include "values/messages/LMsgRegistryNode.h"

bool LMsgRegistryRef::Bind(const char* path, LMsgRegistryNode* node)
{
  if (!node)
    node = GetMsgRegistryRoot();
  if (m_connected && node == m_node && str_equal_nocase(path ? path : "", m_path.CStr()))
    return Connect();
  Disconnect();
  m_path = XAString<char>(path);
  m_node = node;
  return Connect();
}
