#pragma once
// LOBDspDll: the system's client for commanding network DSPs. It lists the DSPs the discovery
// has heard, resolves a DSP given by name, dotted IPv4 address or "name (address)" to its
// address, selects one DSP as the current one and sends it command lines, function calls and
// time queries through its LDspDllClient. Texts going to a DSP are converted to the DSP
// character set; texts and error messages coming back are converted from it.
//
// Every public operation except FindDsp, ResolveDspAddress and TryResolveDspAddress holds the
// object's own lock to its end (network waits included); the order is this lock, then the
// client's. Those three take no lock of their own and sleep between passes without any.
//
// The discovery receiver and the directory are the process-wide ones unless a test gives its
// own (SetDiscovery) before the first operation.

#include <cstdint>

#include "net/LDspDllBase.h"
#include "net/LDspDllClient.h"
#include "net/LDspEntry.h"
#include "system/defines/HArray.h"
#include "system/modules/CError.h"
#include "system/modules/LMutex.h"

class LDspDirectory;
class NetDspComHandler;

class LOBDspDll : public LDspDllBase {
public:
  // An empty name picks the last DSP whose name contains this (else the first one heard).
  static constexpr char kPreferredDspMark[] = "CF-Tobrin";

  LOBDspDll();
  virtual ~LOBDspDll();
  LOBDspDll(const LOBDspDll&) = delete;
  LOBDspDll& operator=(const LOBDspDll&) = delete;

  // Before the first operation: the discovery and directory to use, and the DSPs' command port.
  void SetDiscovery(NetDspComHandler* handler, LDspDirectory* directory);
  void SetCommandPort(int port) { m_client.SetPort(port); }

  // The first call starts the discovery receiver (its queries restarted). Always true.
  bool Init();
  // A snapshot of the directory; the list position goes to its first entry. Returns the count.
  std::int32_t RefreshDspList();
  // The entry at the list position (its name from the DSP character set), then the position
  // moves on. Past the end: 0, empty, "No more dsps in current list!", false.
  bool GetNextDsp(std::uint32_t* address, XAString<char>* name);
  // By dotted address, "name (address)" (the last parenthesis) or name (ignoring case); an
  // empty name waits for the first scan window, then picks the preferred DSP. False when nothing
  // matched once the first scan window had passed.
  bool FindDsp(const XAString<char>& name, std::uint32_t* address, XAString<char>* foundName);
  // Dotted address, the address in the first parentheses, else FindDsp; 0 when not found.
  std::uint32_t ResolveDspAddress(const XAString<char>& name);
  bool TryResolveDspAddress(const XAString<char>& name, std::uint32_t* address);

  bool SelectDsp(std::uint32_t address, std::int32_t callTimeoutTicks);
  bool SendCommand(const char* command);
  // Both outputs 0 after a failed request; unchanged when no request could be made.
  bool CallFunction(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t* result,
                    double* value);
  // Only the text (empty on any failure).
  bool CallFunctionText(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                        XAString<char>* text);
  // -1 when no request could be made, 0 after a failed request.
  bool QueryTime(std::int32_t* time);

  const CError& Error() const { return m_error; }
  XAString<char> GetErrorText() const { return m_error.GetErrorText(); }
  LDspDllClient& Client() { return m_client; }

private:
  // Init when needed, then clear the error; called with the lock held.
  void Begin();
  // Takes over a client result; true when it is no error.
  bool TakeResult(const CError& result);

  LMutex m_lock { nullptr };
  bool m_initialised { false };
  CError m_error;
  HArray<LDspEntry> m_list;
  HArrayIter<LDspEntry> m_position;
  LDspDllClient m_client;
  NetDspComHandler* m_discovery { nullptr };
  LDspDirectory* m_directory { nullptr };
};
