/*
 * Turns a DSP's name or address text into an address and passes commands, function calls and time
 * queries on to the client. Each of those requests takes the lock, runs Begin for the late start
 * and an empty error, and folds the client's result into m_error through TakeResult. Lookups are
 * built from RefreshDspList, which copies the directory and rewinds the position, and GetNextDsp,
 * which walks that copy. The copy and its position belong to the object, so a new refresh restarts
 * a walk in progress.
 */
#include "net/LOBDspDll.h"

#include "net/LDspDirectory.h"
#include "net/NetDspComHandler.h"
#include "net/modules/lsockwin/IpAddress.h"
#include "system/defines/StrFunctions.h"
#include "system/modules/DspCharset.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/SysTime.h"

namespace {

// The dotted address between the parenthesis at open and the first ')' after it; 0 when there
// is none.
std::uint32_t AddressInParentheses(const XAString<char>& name, int open)
{
  if (open < 0)
    return 0;
  const int close = name.Find(")", open + 1);
  if (close < 0)
    return 0;
  return StringToIpAddress(name.Sub(open + 1, close).CStr());
}

// Restarts the search one character behind each hit until none is left. For "A (B) (C)" and "("
// the hits are 2 and 6, so 6 is returned; without a hit it stays -1, which AddressInParentheses
// turns into 0.
int LastIndexOf(const XAString<char>& text, const char* pattern)
{
  int last = -1;
  for (int i = text.Find(pattern, 0); i >= 0; i = text.Find(pattern, i + 1))
    last = i;
  return last;
}

} // namespace

LOBDspDll::LOBDspDll() : m_discovery(&net_dsp_com_handler()), m_directory(&dsp_directory()) {}

LOBDspDll::~LOBDspDll() { m_lock.CloseAndDestroy(); }

void LOBDspDll::SetDiscovery(NetDspComHandler* handler, LDspDirectory* directory)
{
  m_discovery = handler;
  m_directory = directory;
}

bool LOBDspDll::Init()
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  // Begin gets here with the lock already held, so the lock has to be one its holder can take
  // again. The flag lets Start run once; a handler set after that would not be started here.
  if (!m_initialised) {
    m_discovery->Start(true);
    m_initialised = true;
  }
  return true;
}

void LOBDspDll::Begin()
{
  if (!m_initialised)
    Init();
  m_error.Clear();
}

bool LOBDspDll::TakeResult(const CError& result)
{
  // Begin has emptied m_error, so the merge leaves just this operation's error. The text is
  // converted after the merge, and the return value looks at the client's result alone.
  m_error.Merge(result);
  m_error.TextFromDsp();
  return !result.IsError();
}

std::int32_t LOBDspDll::RefreshDspList()
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  Begin();
  m_list = m_directory->GetSnapshot();
  m_position = m_list.Begin();
  return m_list.GetSize();
}

bool LOBDspDll::GetNextDsp(std::uint32_t* address, XAString<char>* name)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  Begin();
  // Reaching the end counts as an error, so a FindDsp that walks the whole list leaves this text
  // in m_error until the next Begin.
  if (!m_position) {
    *address = 0;
    name->Clear();
    m_error.SetError("No more dsps in current list!");
    return false;
  }
  *address = m_position->address;
  *name = m_position->name.FromDspCharset();
  m_position.Next();
  return true;
}

bool LOBDspDll::FindDsp(const XAString<char>& name, std::uint32_t* address, XAString<char>* foundName)
{
  *address = 0;
  foundName->Clear();
  std::uint32_t wanted = StringToIpAddress(name.CStr());
  // The text as a whole is tried as an address first; an address found either way still has to be
  // in the directory to match.
  if (wanted == 0 && !name.IsEmpty())
    wanted = AddressInParentheses(name, LastIndexOf(name, "("));
  for (;;) {
    // Read before the list is refreshed, so the pass that may give up works on a list taken after
    // the window had closed. Read afterwards, a DSP heard between the two steps could be missed.
    const bool scanPassed = m_discovery->FirstScanRemaining() == 0;
    RefreshDspList();
    std::uint32_t entryAddress = 0;
    XAString<char> entryName;
    bool taken = false;
    std::uint32_t takenAddress = 0;
    XAString<char> takenName;
    while (GetNextDsp(&entryAddress, &entryName)) {
      if (wanted != 0) {
        if (entryAddress == wanted) {
          *address = entryAddress;
          *foundName = entryName;
          return true;
        }
      } else if (!name.IsEmpty()) {
        if (str_equal_nocase(entryName.CStr(), name.CStr())) {
          *address = entryAddress;
          *foundName = entryName;
          return true;
        }
      } else if (scanPassed && (!taken || entryName.Find(kPreferredDspMark) >= 0)) {
        // The first entry is taken whatever its name; later ones replace it only when they carry
        // the mark. With "X", "CF-Tobrin 1" and "CF-Tobrin 2" in the list, the third wins; with no
        // mark anywhere, "X" stays.
        taken = true;
        takenAddress = entryAddress;
        takenName = entryName;
      }
    }
    // An entry with address 0 is no result, because callers read 0 as not found.
    if (taken && takenAddress != 0) {
      *address = takenAddress;
      *foundName = takenName;
      return true;
    }
    if (scanPassed)
      return false;
    SysSleepTicks(1);
  }
}

std::uint32_t LOBDspDll::ResolveDspAddress(const XAString<char>& name)
{
  std::uint32_t address = StringToIpAddress(name.CStr());
  // An address given as text is returned without asking the directory, so the DSP need not have
  // been heard. Only the FindDsp call at the end can wait.
  if (address != 0)
    return address;
  address = AddressInParentheses(name, name.Find("("));
  if (address != 0)
    return address;
  XAString<char> found;
  return FindDsp(name, &address, &found) ? address : 0;
}

bool LOBDspDll::TryResolveDspAddress(const XAString<char>& name, std::uint32_t* address)
{
  *address = ResolveDspAddress(name);
  return *address != 0;
}

bool LOBDspDll::SelectDsp(std::uint32_t address, std::int32_t callTimeoutTicks)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  Begin();
  return TakeResult(m_client.SelectDsp(address, callTimeoutTicks));
}

bool LOBDspDll::SendCommand(const char* command)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  Begin();
  return TakeResult(m_client.SendCommand(dsp_text_losing_letters(XAString<char>(command))));
}

bool LOBDspDll::CallFunction(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                             std::int32_t* result, double* value)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  Begin();
  return TakeResult(m_client.CallFunction(dsp_text_losing_letters(XAString<char>(name)), a, b, c, d, result, value, nullptr));
}

bool LOBDspDll::CallFunctionText(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                 XAString<char>* text)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  Begin();
  // The reply is collected in a local and converted only on success, so the caller's text is
  // replaced in both cases and never holds a partial answer.
  XAString<char> reply;
  const bool ok =
    TakeResult(m_client.CallFunction(dsp_text_losing_letters(XAString<char>(name)), a, b, c, d, nullptr, nullptr, &reply));
  *text = ok ? reply.FromDspCharset() : XAString<char>();
  return ok;
}

bool LOBDspDll::QueryTime(std::int32_t* time)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  Begin();
  return TakeResult(m_client.QueryTime(time));
}
