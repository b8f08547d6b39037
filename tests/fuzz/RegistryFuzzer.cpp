// The settings store's file parser: a store file parsed, written back and parsed again. What the
// store writes it must read back unchanged and undamaged, since every change rewrites the file
// from what was read; a difference aborts the run as a finding.
//
// Control byte: bits 0-1 the root the file belongs to.

#include <cstdlib>
#include <cstdio>
#include <iterator>

#include "platform/registry/RegistryStore.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// The root key without values is not written: the root exists anyway.
RegistryStore::KeyMap Stored(const RegistryStore::KeyMap& keys)
{
  RegistryStore::KeyMap stored = keys;
  for (auto i = stored.begin(); i != stored.end();)
    i = i->second.path.empty() && i->second.values.empty() ? stored.erase(i) : std::next(i);
  return stored;
}

bool SameKeys(const RegistryStore::KeyMap& read, const RegistryStore::KeyMap& again)
{
  const RegistryStore::KeyMap a = Stored(read);
  const RegistryStore::KeyMap b = Stored(again);
  if (a.size() != b.size())
    return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.path != j->second.path || i->second.values.size() != j->second.values.size())
      return false;
    for (std::size_t v = 0; v < i->second.values.size(); ++v) {
      const RegistryStore::Value& x = i->second.values[v];
      const RegistryStore::Value& y = j->second.values[v];
      if (x.name != y.name || x.type != y.type || x.data != y.data)
        return false;
    }
  }
  return true;
}

} // namespace

NZQ_FUZZ_TARGET(registry)
{
  FuzzInput input(data, size);
  const RegistryRoot root = RegistryRoot(input.Byte() % RegistryStore::kRootCount);
  const std::string text(reinterpret_cast<const char*>(input.Rest()), input.RestSize());
  RegistryStore::KeyMap keys;
  RegistryStore::Parse(root, text, keys);
  const std::string written = RegistryStore::Serialize(root, keys);
  RegistryStore::KeyMap again;
  const RegistryStore::ParseResult result = RegistryStore::Parse(root, written, again);
  if (!result.ok || !SameKeys(keys, again)) {
    std::fprintf(stderr, "registry: the written store does not read back (line %d: %s)\n", result.line,
      result.reason.c_str());
    std::abort();
  }
  return 0;
}
