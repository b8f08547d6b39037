// Message queues: sending, posting, retrieval with the generated WM_PAINT and WM_TIMER,
// dispatching, key translation, timers and the waits of the message loop.

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/Handles.h"
#include "platform/base/Threads.h"
#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiInternal.h"

namespace {

constexpr UINT kMaxTimerElapse = 0x7FFFFFFF;
// Longest slice of a wait while the backend's events must be polled.
constexpr DWORD kPollSliceMs = 10;

// A filter of -1 accepts only messages without a window, null accepts everything, and a window
// accepts itself and its descendants.
bool MatchesWindow(HWND msgHwnd, HWND filter)
{
  if (filter == reinterpret_cast<HWND>(-1))
    return msgHwnd == nullptr;
  if (!filter)
    return true;
  return msgHwnd == filter || IsChild(filter, msgHwnd);
}

// A range of 0 to 0 means no filtering; otherwise both ends are included.
bool MatchesRange(UINT message, UINT min, UINT max)
{
  if (min == 0 && max == 0)
    return true;
  return message >= min && message <= max;
}

// A message of the list; key-state entries of the input queue are none (ui_is_key_state_entry).
bool TakeFrom(std::deque<MSG>& list, MSG& out, HWND filter, UINT min, UINT max, bool remove, bool input = false)
{
  // Searches from the front, so the oldest match wins and the messages passed over keep their
  // places. Without remove the entry stays and only a copy is handed out.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (input && ui_is_key_state_entry(*it))
      continue;
    if (MatchesWindow(it->hwnd, filter) && MatchesRange(it->message, min, max)) {
      out = *it;
      if (remove)
        list.erase(it);
      return true;
    }
  }
  return false;
}

bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// Keys go to the window that has the keyboard when they are taken from the queue, not to the one
// that had it when they were typed: keys typed ahead of a window that a key before them opens
// (Alt+Enter, then E for the full-screen view's playback window, on a busy machine) reach it.
// Without a focus window a key goes to the active window as a system key, as at its arrival.
void RouteKey(const UiQueue& q, MSG& m)
{
  if (!IsKeyboardMessage(m.message))
    return;
  const HWND target = q.focus ? q.focus : q.active;
  // With nowhere to send the key, or a target under a disabled top-level window, the message keeps
  // the window it arrived with.
  if (!target || !IsWindowEnabled(ui_top_level_of(target)))
    return;
  m.hwnd = target;
  // A system key by itself (Alt held, F10, Alt): not one for want of a focus window.
  const bool systemKey = (m.lParam & (LPARAM(1) << 29)) || m.wParam == VK_F10 || m.wParam == VK_MENU;
  // Bit 29 of lParam says that Alt was down. A plain letter queued as WM_SYSKEYDOWN because
  // nothing had the focus becomes WM_KEYDOWN once a window has it, while Alt+F4 keeps its system
  // form.
  if (q.focus && !systemKey && (m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP))
    m.message = m.message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP;
  else if (!q.focus && (m.message == WM_KEYDOWN || m.message == WM_KEYUP))
    m.message = m.message == WM_KEYDOWN ? WM_SYSKEYDOWN : WM_SYSKEYUP;
}

// Paint messages are not queued: each call derives one from the window's update rectangle and
// dirty frame, so the same window is found again until those are cleared. A window already inside
// its painting is passed over, which keeps a nested message loop from painting it again. Call with
// the UI lock held.
bool FindPaint(UiQueue& q, MSG& out, HWND filter)
{
  for (HWND h : ui_all_windows_of_thread(q.threadId)) {
    UiWindow* w = ui_window(h);
    if (!w || w->inPaint || (IsRectEmpty(&w->update) && !w->frameDirty) || !ui_is_really_visible(h))
      continue;
    if (!MatchesWindow(h, filter))
      continue;
    out = MSG {};
    out.hwnd = h;
    out.message = WM_PAINT;
    return true;
  }
  return false;
}

// Returns the matching timer that has been due longest; on a tie the earlier entry stays, as the
// comparison is strict. The result points into the queue's timer list, so use it only while the
// lock is held and before the list changes.
UiTimer* DueTimer(UiQueue& q, HWND filter, std::uint64_t now)
{
  UiTimer* best = nullptr;
  for (UiTimer& t : q.timers)
    if (t.dueUs <= now && MatchesWindow(t.hwnd, filter) && (!best || t.dueUs < best->dueUs))
      best = &t;
  return best;
}

// Without timers the result is the largest value, which WaitQueue takes as no deadline.
std::uint64_t NextTimerDue(UiQueue& q)
{
  std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
  for (const UiTimer& t : q.timers)
    due = std::min(due, t.dueUs);
  return due;
}

// Looks at the kinds of work named in mask and removes nothing. A pending quit counts as a posted
// message, so a waiting loop wakes up to fetch WM_QUIT.
bool HasPendingWork(UiQueue& q, DWORD mask)
{
  UiGuard lock(ui_lock());
  if ((mask & QS_POSTMESSAGE) && (!q.posted.empty() || q.quit))
    return true;
  if ((mask & QS_INPUT) && !q.input.empty())
    return true;
  MSG m;
  if ((mask & QS_PAINT) && FindPaint(q, m, nullptr))
    return true;
  if ((mask & QS_TIMER) && DueTimer(q, nullptr, clock_now_us()))
    return true;
  return false;
}

bool SignalledTest(void* context) { return static_cast<UiQueue*>(context)->signalled.load(); }

// Waits until the queue is signalled, the handles allow, or the deadline (clock microseconds)
// passes. Returns the wait result of Handles.h; count is the index of the queue's wake-up.
DWORD WaitQueue(UiQueue& q, DWORD count, const HANDLE* handles, BOOL waitAll, std::uint64_t deadlineUs)
{
  UiBackend& backend = ui_backend();
  WaitCondition condition { &SignalledTest, &q };
  for (;;) {
    const std::uint64_t now = clock_now_us();
    DWORD ms = INFINITE;
    // Rounds up to whole milliseconds: 2500 microseconds become 3 ms and a single one becomes 1
    // ms, where rounding down would give 0 and make the caller spin until the deadline. The cap at
    // INFINITE - 1 keeps a long but finite wait from turning into an endless one.
    if (deadlineUs != std::numeric_limits<std::uint64_t>::max())
      ms = deadlineUs <= now ? 0 : DWORD(std::min<std::uint64_t>((deadlineUs - now + 999) / 1000, INFINITE - 1));
    const bool poll = backend.NeedsPolling();
    const DWORD slice = poll ? std::min(ms, kPollSliceMs) : ms;
    const DWORD r = WaitForMultipleObjectsOrCondition(count, handles, waitAll, slice, &condition);
    // Only the timeout of a shortened slice goes round again. With polling and 25 ms left, the
    // waits are about 10, 10 and 5 ms; in the last one slice equals ms, so its timeout is the real
    // one.
    if (r != WAIT_TIMEOUT || slice == ms)
      return r;
    backend.PumpEvents();
    // The events just pumped may have signalled the queue, which is reported like a wake-up during
    // the wait.
    if (q.signalled.load())
      return WAIT_OBJECT_0 + count;
  }
}

// Maps a virtual key to its character on a US keyboard; 0 means that the key gives none. Ctrl with
// a letter gives a control code, from 1 for A to 26 for Z, whatever Shift and Caps Lock say.
char CharOfKey(int vk, bool shift, bool caps, bool ctrl)
{
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl)
      return char(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other: either one alone gives a capital, both together a
    // small letter.
    return (shift != caps) ? char(vk) : char(vk - 'A' + 'a');
  }
  if (ctrl)
    return 0;
  if (vk >= '0' && vk <= '9')
    return shift ? ")!@#$%^&*("[vk - '0'] : char(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
    return char('0' + vk - VK_NUMPAD0);
  switch (vk) {
  case VK_SPACE:
    return ' ';
  case VK_RETURN:
    return '\r';
  case VK_BACK:
    return '\b';
  case VK_TAB:
    return '\t';
  case VK_ESCAPE:
    return 0x1B;
  case VK_MULTIPLY:
    return '*';
  case VK_ADD:
    return '+';
  case VK_SUBTRACT:
    return '-';
  case VK_DECIMAL:
    return '.';
  case VK_DIVIDE:
    return '/';
  case VK_OEM_1:
    return shift ? ':' : ';';
  case VK_OEM_PLUS:
    return shift ? '+' : '=';
  case VK_OEM_COMMA:
    return shift ? '<' : ',';
  case VK_OEM_MINUS:
    return shift ? '_' : '-';
  case VK_OEM_PERIOD:
    return shift ? '>' : '.';
  case VK_OEM_2:
    return shift ? '?' : '/';
  case VK_OEM_3:
    return shift ? '~' : '`';
  case VK_OEM_4:
    return shift ? '{' : '[';
  case VK_OEM_5:
    return shift ? '|' : '\\';
  case VK_OEM_6:
    return shift ? '}' : ']';
  case VK_OEM_7:
    return shift ? '"' : '\'';
  default:
    return 0;
  }
}

} // namespace

DWORD ui_now_ms() { return DWORD(clock_now_us() / 1000); }

void ui_signal_queue(UiQueue& q)
{
  // The flag is set before the waiters are woken, since they test it through SignalledTest and
  // would go back to sleep if it were still clear. The backend needs waking only from another
  // thread; a thread signalling its own queue is already running.
  q.signalled.store(true);
  handles_wake_waiters();
  if (GetCurrentThreadId() != q.threadId)
    ui_backend().Wake();
}

void ui_remove_window_messages(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  // The thread, and with it the queue, is found through the window, so this must run while the
  // handle can still be looked up; later it would remove nothing.
  if (!w)
    return;
  UiQueue& q = ui_queue(w->threadId);
  auto drop = [hwnd](std::deque<MSG>& list, bool keepKeys) {
    list.erase(std::remove_if(list.begin(), list.end(),
                 [hwnd, keepKeys](const MSG& m) { return m.hwnd == hwnd && !(keepKeys && IsKeyboardMessage(m.message)); }),
      list.end());
  };
  drop(q.posted, false);
  drop(q.input, true); // typed ahead: they go to whichever window has the keyboard then
}

void ui_kill_window_timers(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return;
  UiQueue& q = ui_queue(w->threadId);
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [hwnd](const UiTimer& t) { return t.hwnd == hwnd; }),
    q.timers.end());
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (!proc)
    return 0;
  return proc(hwnd, message, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  WNDPROC proc;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return 0;
    // Windows belong to their thread; other threads post instead.
    if (w->threadId != GetCurrentThreadId())
      return 0;
    // The procedure is copied under the lock and called after this guard is gone, because a
    // handler may run for long or start its own message loop.
    proc = w->proc;
  }
  return CallWindowProcA(proc, hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (!hwnd)
    return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
  UiQueue* q;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    // A window being destroyed accepts no new messages, so none can be added behind the clean-up
    // of its queue entries.
    if (!w || w->destroying)
      return FALSE;
    q = &ui_queue(w->threadId);
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = ui_now_ms();
    GetCursorPos(&m.pt);
    q->posted.push_back(m);
  }
  // Signalled only once the message is in the list: a thread woken earlier could find nothing and
  // wait again.
  ui_signal_queue(*q);
  return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (threadId == 0)
    return FALSE;
  UiQueue* q;
  {
    UiGuard lock(ui_lock());
    q = &ui_queue(threadId);
    MSG m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = ui_now_ms();
    q->posted.push_back(m);
  }
  ui_signal_queue(*q);
  return TRUE;
}

void PostQuitMessage(int exitCode)
{
  UiQueue& q = ui_current_queue();
  {
    UiGuard lock(ui_lock());
    // Quitting is a flag and not a queue entry, so PeekMessageA can hold WM_QUIT back until no
    // posted or input message matches. A second call before it is taken just replaces the exit
    // code.
    q.quit = true;
    q.quitCode = exitCode;
  }
  ui_signal_queue(q);
}

// Takes the first match in a fixed order: posted messages, input, quit, then, after pending
// drawing has been presented, paint and last timers. Without PM_REMOVE the queues, the quit flag
// and the timers stay as they are.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
  if (!msg)
    return FALSE;
  ui_backend().PumpEvents();
  UiQueue& q = ui_current_queue();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  bool found = false;
  MSG m;
  {
    UiGuard lock(ui_lock());
    // Key-state entries take effect once the input before them has been taken.
    while (remove && !q.input.empty() && ui_is_key_state_entry(q.input.front())) {
      ui_input_message_taken(q.input.front(), nullptr);
      q.input.pop_front();
    }
    if (TakeFrom(q.posted, m, hwnd, filterMin, filterMax, remove)) {
      found = true;
    } else if (TakeFrom(q.input, m, hwnd, filterMin, filterMax, remove, true)) {
      found = true;
      // RouteKey may replace the window, so the original one is saved for the input state. Routing
      // works on the copy: a key that was only peeked at is routed afresh when it is taken.
      const HWND arrivedAt = m.hwnd;
      RouteKey(q, m);
      if (remove)
        ui_input_message_taken(m, arrivedAt);
    } else if (q.quit) {
      // WM_QUIT ignores both the window and the range filter, so a loop that asks for a few
      // messages only still learns that it must end.
      m = MSG {};
      m.message = WM_QUIT;
      m.wParam = WPARAM(q.quitCode);
      m.time = ui_now_ms();
      if (remove)
        q.quit = false;
      found = true;
    }
    if (found) {
      GetCursorPos(&m.pt);
      if (remove)
        q.last = m;
      *msg = m;
    }
  }
  if (found)
    return TRUE;
  // Paint and timer messages are made only when nothing else waits: what was drawn so far is
  // shown first. A window whose frames take longer than its timer period always finds its timer
  // due, and would otherwise never reach the screen.
  ui_present_pending(q.threadId);
  {
    UiGuard lock(ui_lock());
    // The lock was released while presenting, so the windows and timers are examined afresh here.
    // Paint comes before timers, or a timer that is always due would keep windows from being
    // painted.
    if (MatchesRange(WM_PAINT, filterMin, filterMax) && FindPaint(q, m, hwnd)) {
      m.time = ui_now_ms();
      found = true;
    } else if (MatchesRange(WM_TIMER, filterMin, filterMax)) {
      const std::uint64_t now = clock_now_us();
      if (UiTimer* t = DueTimer(q, hwnd, now)) {
        m = MSG {};
        m.hwnd = t->hwnd;
        m.message = WM_TIMER;
        m.wParam = t->id;
        m.lParam = reinterpret_cast<LPARAM>(t->proc);
        m.time = DWORD(now / 1000);
        // The next period counts from now and not from the missed due time, so a late timer does
        // not catch up: a 100 ms timer fetched 350 ms late gives one message and is next due 100
        // ms later.
        if (remove)
          t->dueUs = now + std::uint64_t(t->elapse) * 1000;
        found = true;
      }
    }
    if (found) {
      GetCursorPos(&m.pt);
      if (remove || m.message == WM_PAINT)
        q.last = m;
      *msg = m;
    }
  }
  return found ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
  if (!msg)
    return -1;
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd))
    return -1;
  UiQueue& q = ui_current_queue();
  for (;;) {
    // Cleared before the queue is examined. A message posted after the look sets the flag again
    // and the wait below returns at once; clearing it after the look would lose that signal and
    // leave the message lying there.
    q.signalled.store(false);
    if (PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE))
      return msg->message == WM_QUIT ? FALSE : TRUE;
    std::uint64_t due;
    {
      UiGuard lock(ui_lock());
      // The due time is read under the lock, but the wait runs without it, as other threads need
      // the lock to post.
      due = NextTimerDue(q);
    }
    WaitQueue(q, 0, nullptr, FALSE, due);
  }
}

BOOL WaitMessage()
{
  UiQueue& q = ui_current_queue();
  // Cleared before the test for the same reason as in GetMessageA.
  q.signalled.store(false);
  if (HasPendingWork(q, QS_ALLINPUT))
    return TRUE;
  std::uint64_t due;
  {
    UiGuard lock(ui_lock());
    due = NextTimerDue(q);
  }
  // A timer falling due ends the wait by timeout, which counts as success like any other wake-up.
  WaitQueue(q, 0, nullptr, FALSE, due);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags)
{
  UiQueue& q = ui_current_queue();
  DWORD status = 0;
  for (DWORD bit : { DWORD(QS_POSTMESSAGE), DWORD(QS_KEY | QS_MOUSE), DWORD(QS_PAINT), DWORD(QS_TIMER) })
    if ((flags & bit) && HasPendingWork(q, bit))
      status |= bit;
  // Both halves carry the same bits, as no record is kept of what is new since the last call: a
  // pending paint alone gives 0x00200020.
  return (status << 16) | status;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles))
    return WAIT_FAILED;
  UiQueue& q = ui_current_queue();
  ui_backend().PumpEvents();
  // The order matters: events pumped first are already queued when HasPendingWork looks, and a
  // post arriving after the clear sets the flag again for the wait.
  q.signalled.store(false);
  if (!waitAll) {
    // Handles first, as a wait for any object tests them in order.
    const DWORD ready = WaitForMultipleObjectsOrCondition(count, handles, FALSE, 0, nullptr);
    if (ready != WAIT_TIMEOUT)
      return ready;
    if (HasPendingWork(q, wakeMask))
      return WAIT_OBJECT_0 + count;
  }
  const std::uint64_t now = clock_now_us();
  std::uint64_t deadline = milliseconds == INFINITE ? std::numeric_limits<std::uint64_t>::max() : now + std::uint64_t(milliseconds) * 1000;
  bool timerFirst = false;
  if (wakeMask & QS_TIMER) {
    UiGuard lock(ui_lock());
    const std::uint64_t due = NextTimerDue(q);
    // A timer due before the caller's timeout shortens the wait, and timerFirst then turns that
    // timeout into a message wake-up. With a 500 ms timeout and a timer due in 120 ms, the call
    // returns WAIT_OBJECT_0 + count after 120 ms. On a tie the caller's timeout wins.
    if (due < deadline) {
      deadline = due;
      timerFirst = true;
    }
  }
  const DWORD r = WaitQueue(q, count, handles, waitAll, deadline);
  if (r == WAIT_TIMEOUT && timerFirst)
    return WAIT_OBJECT_0 + count;
  return r;
}

LONG GetMessageTime() { return LONG(ui_current_queue().last.time); }

DWORD GetMessagePos()
{
  const POINT p = ui_current_queue().last.pt;
  // Each coordinate is cut to 16 bits with its sign: x = -5, on a monitor left of the primary one,
  // is stored as 0xFFFB and must be read back as a signed short.
  return MAKELONG(WORD(std::int16_t(p.x)), WORD(std::int16_t(p.y)));
}

BOOL TranslateMessage(const MSG* msg)
{
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  // Ctrl together with Alt does not count as Ctrl, since that pair is how AltGr appears: Ctrl+A
  // gives 1, Ctrl+Alt+A gives the letter.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
  const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  const char c = CharOfKey(int(msg->wParam), shift, caps, ctrl);
  if (!c)
    return FALSE;
  // Printable characters of plain keys come as text from the desktop, in its layout.
  if (ui_input_text_input() && msg->message == WM_KEYDOWN && static_cast<unsigned char>(c) >= 0x20)
    return FALSE;
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(msg->hwnd);
  if (!w)
    return FALSE;
  // The copy keeps the window, time and lParam of the key message; only the kind and wParam
  // change.
  MSG m = *msg;
  m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.wParam = WPARAM(static_cast<unsigned char>(c));
  // The character comes next, before anything posted meanwhile.
  ui_queue(w->threadId).posted.push_front(m);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
  if (!msg)
    return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // KillTimer cannot recall a WM_TIMER that the loop has already fetched, so the timer is looked
    // up again and the callback runs only if window, id and procedure still match.
    bool live = false;
    {
      UiGuard lock(ui_lock());
      for (const UiTimer& t : ui_current_queue().timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc)
          live = true;
    }
    if (live)
      proc(msg->hwnd, WM_TIMER, msg->wParam, ui_now_ms());
    return 0;
  }
  if (!msg->hwnd)
    return 0;
  UiQueue& q = ui_current_queue();
  // A handler may run its own message loop and dispatch from there. Saving the outer message and
  // putting it back afterwards keeps q.dispatching right at every depth.
  const MSG outer = std::exchange(q.dispatching, *msg);
  const LRESULT result = SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  q.dispatching = outer;
  return result;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
  UiGuard lock(ui_lock());
  UiQueue& q = ui_current_queue();
  if (hwnd) {
    UiWindow* w = ui_window(hwnd);
    if (!w || w->threadId != q.threadId)
      return 0;
  }
  // Too short a period is raised to the system minimum; the upper cap is applied in the same step.
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, kMaxTimerElapse);
  UiTimer* existing = nullptr;
  for (UiTimer& t : q.timers)
    if (t.hwnd == hwnd && t.id == id && (hwnd || id))
      existing = &t;
  // A timer without a window gets a fresh id unless it names an existing one: asking for id 7 when
  // there is none returns the counter's next value, and the caller must keep that for KillTimer.
  if (!hwnd && !existing)
    id = ++q.nextThreadTimerId;
  if (!existing) {
    q.timers.push_back(UiTimer {});
    existing = &q.timers.back();
  }
  // Setting an existing timer again overwrites it in place and restarts its period from now.
  existing->hwnd = hwnd;
  existing->id = id;
  existing->elapse = elapse;
  existing->proc = proc;
  existing->dueUs = clock_now_us() + std::uint64_t(elapse) * 1000;
  // 0 would mean failure, so a window timer with id 0 reports 1. It is still stored under 0, and
  // KillTimer needs that 0.
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
  UiGuard lock(ui_lock());
  UiQueue& q = ui_current_queue();
  const std::size_t before = q.timers.size();
  // Removing the entry is enough, because timer messages are made on retrieval and none wait in a
  // queue. Only the calling thread's timers are searched.
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const UiTimer& t) { return t.hwnd == hwnd && t.id == id; }),
    q.timers.end());
  return q.timers.size() != before ? TRUE : FALSE;
}
