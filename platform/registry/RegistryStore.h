#pragma once
// RegistryStore: the keys and values behind the registry calls, kept in one text file per root.
//
// Where: the folder named by the environment variable NZQ_REGISTRY_DIR (tests point it at a
// temporary folder), else $XDG_CONFIG_HOME/Quorvane, else ~/.config/Quorvane. The files are
// HKEY_CURRENT_USER.reg, HKEY_LOCAL_MACHINE.reg and HKEY_CLASSES_ROOT.reg.
//
// Format: the registry export syntax, in UTF-8:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Quorvane\VeziVI\Nzq Creator\Window]
//   "Placement"=hex:2c,00,00,00,...
//   "DSPs"=dword:00000002
//   "Name"="text with \"quotes\" and \\ backslashes"
//
// Text values that are one line of text with one terminator are written as strings, 4-byte
// REG_DWORD values as dword:, everything else as hex: (REG_BINARY) or hex(type): with its bytes,
// so every value reads back byte for byte. Every key is written as a section of its own, parents
// before children.
//
// Writing: every change rewrites the root's file atomically (a temporary file in the same folder,
// flushed, then renamed over the old one), so the file is never left half-written; when the
// write fails, the change is undone and the call fails. A file that another process (a second
// instance) has written meanwhile is read again before the change, so its settings are kept. A
// store file that is a symbolic link is followed: the linked file is replaced (and kept aside
// when damaged), the link stays. Temporary files that a process killed during a write left behind
// (".<root>.reg.tmp-<pid>-<n>") are deleted when a root is first loaded, once that process no
// longer runs.
//
// A damaged file (a line that does not parse, a wrong header, a section of another root) is
// reported once on standard error, renamed aside (".damaged-<date>-<time>"), and the settings
// that could be read are used; it is never overwritten. When it cannot be renamed, nothing is
// written to it for the rest of the process and changes stay in memory.
//
// The store is process-wide; one mutex guards all of it.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Win32Types.h"

enum class RegistryRoot : int { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2 };

class RegistryStore {
public:
  struct Value {
    std::string name; // as first written (code page 1252)
    DWORD type { 0 };
    std::vector<BYTE> data;
  };
  struct Key {
    std::string path; // below the root, components joined by '\', as first created
    std::vector<Value> values;
  };
  // Keys by their folded path (case folded), so that lookups ignore case.
  using KeyMap = std::map<std::string, Key>;

  struct ParseResult {
    bool ok { true };
    int line { 0 };     // first damaged line
    std::string reason; // what was wrong with it
  };

  // What identifies one version of a store file; a rename by any writer gives a new one.
  struct FileStamp {
    bool present { false };
    unsigned long long device { 0 };
    unsigned long long inode { 0 };
    long long size { 0 };
    long long mtimeNs { 0 };
    bool operator==(const FileStamp&) const = default;
  };

  static constexpr int kRootCount = 3;
  // A store file larger than this is taken as damaged, not read.
  static constexpr long kMaxFileBytes = 64L << 20;

  static RegistryStore& Instance();

  // Each call takes the store's lock. Paths are below the root, '\' between components (runs
  // and outer separators do not count).
  bool KeyExists(RegistryRoot root, const std::string& path);
  // Creates the key and every missing one above it; created tells whether any was new.
  LONG CreateKey(RegistryRoot root, const std::string& path, bool* created);
  LONG QueryValue(RegistryRoot root, const std::string& path, const std::string& name, Value* out);
  LONG SetValue(RegistryRoot root, const std::string& path, const std::string& name, DWORD type, const BYTE* data,
    DWORD size);
  LONG DeleteValue(RegistryRoot root, const std::string& path, const std::string& name);

  // Forgets every loaded root, so the next call reads the files again as a new process would.
  void ForgetLoaded();

  // The store folder as the environment gives it now; empty when no folder can be found.
  static std::string Folder();
  static const char* RootName(RegistryRoot root);
  static std::string NormalizePath(const std::string& path);
  static std::string Fold(const std::string& name);

  static std::string Serialize(RegistryRoot root, const KeyMap& keys);
  // Reads the text into keys; a damaged line is skipped (with the key of a damaged section) and
  // the first one is reported in the result.
  static ParseResult Parse(RegistryRoot root, const std::string& text, KeyMap& keys);

private:
  struct RootData {
    bool loaded { false };
    bool persist { true };
    std::string file;
    FileStamp stamp; // the version the keys were read from or last written as
    KeyMap keys;
  };

  RegistryStore() = default;
  // The root's keys, read from its file on first use and again whenever another process has
  // replaced the file since, so that a change here never writes back what is stale.
  RootData& Load(RegistryRoot root);
  // Reads data.file into data (keys, stamp); a damaged file is reported and kept aside.
  void Read(RegistryRoot root, RootData& data);
  // Deletes the root's temporary files beside file that processes which no longer run left
  // behind (killed during a write); those of running processes, this one included, stay.
  static void RemoveStaleTemporaries(RegistryRoot root, const std::string& file);
  // Writes the root's file; a Win32 error when that fails.
  LONG Persist(RegistryRoot root, RootData& data);
  static Key* FindKey(RootData& data, const std::string& path);
  static void Report(const std::string& text);

  std::mutex m_mutex;
  RootData m_roots[kRootCount];
};
