#include "platform/gl/WinGL.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <GL/glext.h>
#include <SDL.h>

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/backend/sdl/SdlVideo.h"
#include "platform/ui/core/UiCompose.h"

namespace {

// The formats this layer offers, numbered from 1. Every one renders into the window's own
// framebuffers, so all of them can draw to a window and double-buffer.
const PIXELFORMATDESCRIPTOR& Format(int index);

PIXELFORMATDESCRIPTOR MakeFormat(DWORD flags, BYTE depth, BYTE stencil, BYTE accum)
{
  PIXELFORMATDESCRIPTOR p;
  p.dwFlags = flags;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = 32;
  p.cRedBits = 8;
  p.cRedShift = 16;
  p.cGreenBits = 8;
  p.cGreenShift = 8;
  p.cBlueBits = 8;
  p.cBlueShift = 0;
  p.cAlphaBits = 8;
  p.cAlphaShift = 24;
  p.cAccumBits = accum;
  p.cAccumRedBits = p.cAccumGreenBits = p.cAccumBlueBits = p.cAccumAlphaBits = BYTE(accum / 4);
  p.cDepthBits = depth;
  p.cStencilBits = stencil;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}

constexpr DWORD kWindowGl = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE;

const std::vector<PIXELFORMATDESCRIPTOR>& Formats()
{
  static const std::vector<PIXELFORMATDESCRIPTOR> formats = {
    MakeFormat(kWindowGl, 24, 8, 0),
    MakeFormat(kWindowGl, 0, 0, 0),
    MakeFormat(kWindowGl, 24, 8, 64),
    MakeFormat(kWindowGl | PFD_GENERIC_FORMAT | PFD_SUPPORT_GDI, 24, 8, 64),
    MakeFormat(kWindowGl | PFD_GENERIC_FORMAT | PFD_SUPPORT_GDI, 16, 0, 0),
    MakeFormat((kWindowGl & ~DWORD(PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE)) | PFD_GENERIC_FORMAT | PFD_SUPPORT_GDI, 16, 0, 0),
  };
  return formats;
}

const PIXELFORMATDESCRIPTOR& Format(int index) { return Formats()[std::size_t(index - 1)]; }

// Entry points of framebuffer objects, fetched once a context exists.
struct FboApi {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers { nullptr };
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers { nullptr };
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer { nullptr };
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer { nullptr };
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus { nullptr };
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers { nullptr };
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers { nullptr };
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer { nullptr };
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage { nullptr };
  bool loaded { false };

  bool Load()
  {
    if (loaded)
      return true;
    auto get = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    checkFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    loaded = genFramebuffers && deleteFramebuffers && bindFramebuffer && framebufferRenderbuffer && checkFramebufferStatus &&
             genRenderbuffers && deleteRenderbuffers && bindRenderbuffer && renderbufferStorage;
    return loaded;
  }
} g_fbo;

struct Context;

// The framebuffers of one window, made in the context that first drew to it.
struct WindowBuffers {
  HWND hwnd { nullptr };
  Context* owner { nullptr };
  GLuint fbo { 0 };
  GLuint color[2] { 0, 0 }; // color[back] is attachment 0
  GLuint depth { 0 };
  int back { 0 };
  int width { 0 };
  int height { 0 };
};

struct Context {
  SDL_Window* window { nullptr }; // hidden; SDL2 needs a window to make a context current
  SDL_GLContext gl { nullptr };
  int format { 0 };
  std::map<HWND, std::unique_ptr<WindowBuffers>> buffers;
};

// Guards the tables below; never held while calling the window layer.
std::mutex g_mutex;
std::map<std::uintptr_t, std::unique_ptr<Context>> g_contexts;
std::uintptr_t g_nextContext = 0x30000;
std::map<HWND, int> g_windowFormats;

thread_local HGLRC t_current = nullptr;
thread_local HDC t_currentDc = nullptr;

Context* ContextOf(HGLRC h)
{
  auto it = g_contexts.find(reinterpret_cast<std::uintptr_t>(h));
  return it == g_contexts.end() ? nullptr : it->second.get();
}

int FormatOfWindow(HWND hwnd)
{
  auto it = g_windowFormats.find(hwnd);
  return it == g_windowFormats.end() ? 0 : it->second;
}

void ClientSize(HWND hwnd, int& w, int& h)
{
  RECT r {};
  GetClientRect(hwnd, &r);
  w = std::max<int>(1, r.right - r.left);
  h = std::max<int>(1, r.bottom - r.top);
}

void FreeBuffers(WindowBuffers& b)
{
  if (b.fbo)
    g_fbo.deleteFramebuffers(1, &b.fbo);
  if (b.color[0])
    g_fbo.deleteRenderbuffers(2, b.color);
  if (b.depth)
    g_fbo.deleteRenderbuffers(1, &b.depth);
  b.fbo = b.depth = b.color[0] = b.color[1] = 0;
}

// With the owner current: (re)makes the buffers at the window's client size and binds them.
bool BindBuffers(WindowBuffers& b, int format)
{
  int w, h;
  ClientSize(b.hwnd, w, h);
  if (!b.fbo || w != b.width || h != b.height) {
    FreeBuffers(b);
    const PIXELFORMATDESCRIPTOR& pf = Format(format);
    g_fbo.genFramebuffers(1, &b.fbo);
    g_fbo.genRenderbuffers(2, b.color);
    for (GLuint c : b.color) {
      g_fbo.bindRenderbuffer(GL_RENDERBUFFER, c);
      g_fbo.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    }
    if (pf.cDepthBits || pf.cStencilBits) {
      g_fbo.genRenderbuffers(1, &b.depth);
      g_fbo.bindRenderbuffer(GL_RENDERBUFFER, b.depth);
      g_fbo.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    }
    b.width = w;
    b.height = h;
    b.back = 0;
    g_fbo.bindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    g_fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.color[0]);
    if (b.depth)
      g_fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, b.depth);
    if (g_fbo.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      FreeBuffers(b);
      return false;
    }
    // A fresh buffer starts black, as a new window's GL surface does.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  g_fbo.bindFramebuffer(GL_FRAMEBUFFER, b.fbo);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  return true;
}

// Failures a test asked for, per entry point (GlFailingCall order).
std::atomic<int> g_failNext[3] {};

// True (and one failure used up) while a test wants the call to fail.
bool FailThisCall(GlFailingCall call)
{
  std::atomic<int>& left = g_failNext[int(call)];
  int n = left.load();
  while (n > 0)
    if (left.compare_exchange_weak(n, n - 1))
      return true;
  return false;
}

} // namespace

void gl_fail_next_calls(GlFailingCall call, int count) { g_failNext[int(call)].store(count > 0 ? count : 0); }

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request)
{
  if (FailThisCall(GlFailingCall::ChoosePixelFormat))
    return 0;
  if (!gdi_dc(dc) || !request || request->nSize != sizeof(PIXELFORMATDESCRIPTOR) || request->iPixelType != PFD_TYPE_RGBA)
    return 0;
  const DWORD wanted = request->dwFlags & ~DWORD(PFD_DEPTH_DONTCARE | PFD_DOUBLEBUFFER_DONTCARE | PFD_SWAP_EXCHANGE);
  int best = 0;
  long long bestScore = 0;
  for (int i = 1; i <= int(Formats().size()); ++i) {
    const PIXELFORMATDESCRIPTOR& f = Format(i);
    if ((f.dwFlags & wanted) != wanted)
      continue;
    if (!(request->dwFlags & PFD_DOUBLEBUFFER_DONTCARE) && !(wanted & PFD_DOUBLEBUFFER) && (f.dwFlags & PFD_DOUBLEBUFFER))
      continue; // single buffering asked for
    if (f.cDepthBits < request->cDepthBits || f.cStencilBits < request->cStencilBits || f.cAccumBits < request->cAccumBits ||
        f.cAlphaBits < request->cAlphaBits)
      continue;
    // Prefer the accelerated formats unless the generic one was asked for, then the closest
    // colour depth, then the smallest buffers.
    long long score = 0;
    if (!(wanted & PFD_GENERIC_FORMAT) && (f.dwFlags & PFD_GENERIC_FORMAT))
      score += 1000000;
    score += 1000 * std::abs(int(f.cColorBits) - int(request->cColorBits ? request->cColorBits : 32));
    score += f.cDepthBits + f.cStencilBits + f.cAccumBits;
    if (!best || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor)
{
  const int count = int(Formats().size());
  if (!gdi_dc(dc) || format < 1 || format > count)
    return 0;
  if (descriptor && size >= sizeof(PIXELFORMATDESCRIPTOR))
    *descriptor = Format(format);
  return count;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
  if (FailThisCall(GlFailingCall::SetPixelFormat))
    return FALSE;
  HWND hwnd = WindowFromDC(dc);
  if (!hwnd || !IsWindow(hwnd) || format < 1 || format > int(Formats().size()))
    return FALSE;
  std::lock_guard<std::mutex> lock(g_mutex);
  const int current = FormatOfWindow(hwnd);
  if (current)
    return current == format ? TRUE : FALSE; // a window's format is set once
  g_windowFormats[hwnd] = format;
  return TRUE;
}

int GetPixelFormat(HDC dc)
{
  std::lock_guard<std::mutex> lock(g_mutex);
  return FormatOfWindow(WindowFromDC(dc));
}

HGLRC wglCreateContext(HDC dc)
{
  if (FailThisCall(GlFailingCall::CreateContext))
    return nullptr;
  HWND hwnd = WindowFromDC(dc);
  int format;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    format = FormatOfWindow(hwnd);
  }
  if (!format || !ui_sdl_video_start())
    return nullptr;
  auto ctx = std::make_unique<Context>();
  ctx->format = format;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 0);
  ctx->window = SDL_CreateWindow("gl", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!ctx->window)
    return nullptr;
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  ctx->gl = SDL_GL_CreateContext(ctx->window);
  if (!ctx->gl || !g_fbo.Load()) {
    if (ctx->gl)
      SDL_GL_DeleteContext(ctx->gl);
    SDL_DestroyWindow(ctx->window);
    SDL_GL_MakeCurrent(previousWindow, previous);
    return nullptr;
  }
  // Creating a context does not make it current.
  SDL_GL_MakeCurrent(previousWindow, previous);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_nextContext += 0x10;
  g_contexts[g_nextContext] = std::move(ctx);
  return reinterpret_cast<HGLRC>(g_nextContext);
}

BOOL wglMakeCurrent(HDC dc, HGLRC context)
{
  if (!context) {
    if (t_current)
      SDL_GL_MakeCurrent(nullptr, nullptr);
    t_current = nullptr;
    t_currentDc = nullptr;
    return TRUE;
  }
  HWND hwnd = WindowFromDC(dc);
  if (!hwnd || !IsWindow(hwnd))
    return FALSE;
  std::lock_guard<std::mutex> lock(g_mutex);
  Context* ctx = ContextOf(context);
  const int format = FormatOfWindow(hwnd);
  if (!ctx || format != ctx->format)
    return FALSE;
  if (SDL_GL_MakeCurrent(ctx->window, ctx->gl) != 0)
    return FALSE;
  std::unique_ptr<WindowBuffers>& b = ctx->buffers[hwnd];
  if (!b) {
    b = std::make_unique<WindowBuffers>();
    b->hwnd = hwnd;
    b->owner = ctx;
  }
  if (!BindBuffers(*b, format))
    return FALSE;
  t_current = context;
  t_currentDc = dc;
  return TRUE;
}

HGLRC wglGetCurrentContext() { return t_current; }
HDC wglGetCurrentDC() { return t_currentDc; }

BOOL wglDeleteContext(HGLRC context)
{
  std::unique_ptr<Context> ctx;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_contexts.find(reinterpret_cast<std::uintptr_t>(context));
    if (it == g_contexts.end())
      return FALSE;
    ctx = std::move(it->second);
    g_contexts.erase(it);
  }
  const bool wasCurrent = t_current == context;
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_GL_MakeCurrent(ctx->window, ctx->gl);
  for (auto& [hwnd, b] : ctx->buffers) {
    FreeBuffers(*b);
    ui_set_window_content(hwnd, nullptr, 0, 0);
  }
  if (wasCurrent) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    t_current = nullptr;
    t_currentDc = nullptr;
  } else {
    SDL_GL_MakeCurrent(previousWindow, previous);
  }
  SDL_GL_DeleteContext(ctx->gl);
  SDL_DestroyWindow(ctx->window);
  return TRUE;
}

PROC wglGetProcAddress(LPCSTR name)
{
  if (!name || !t_current)
    return nullptr;
  return reinterpret_cast<PROC>(SDL_GL_GetProcAddress(name));
}

namespace {

// SwapBuffers, with the pixels the window shows either read from the drawn back buffer or, when
// given (bottom-up rows of the buffers' size), taken as they are.
BOOL SwapShowing(HDC dc, const std::uint32_t* given, int givenWidth, int givenHeight)
{
  HWND hwnd = WindowFromDC(dc);
  if (!hwnd)
    return FALSE;
  // The thread's buffers are kept from frame to frame: fresh ones of a frame's size each time
  // cost more in page faults than the copies themselves.
  thread_local std::vector<std::uint32_t> rows;
  thread_local std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    WindowBuffers* b = nullptr;
    for (auto& [h, ctx] : g_contexts) {
      auto it = ctx->buffers.find(hwnd);
      if (it != ctx->buffers.end())
        b = it->second.get();
    }
    if (!b || !b->fbo)
      return FALSE;
    Context* owner = b->owner;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    const bool switchContext = previous != owner->gl;
    if (switchContext)
      SDL_GL_MakeCurrent(owner->window, owner->gl);
    g_fbo.bindFramebuffer(GL_FRAMEBUFFER, b->fbo);
    width = b->width;
    height = b->height;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (pixels.size() < count)
      pixels.resize(count);
    const std::uint32_t* source = given;
    if (!given || givenWidth != width || givenHeight != height) {
      // The drawn back buffer becomes the front; read it for the window layer.
      if (rows.size() < count)
        rows.resize(count);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
      source = rows.data();
    }
    // GL rows run bottom-up; the window's pixels are opaque.
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* from = source + std::size_t(height - 1 - y) * std::size_t(width);
      std::uint32_t* to = &pixels[std::size_t(y) * std::size_t(width)];
      for (int x = 0; x < width; ++x)
        to[x] = from[x] | 0xFF000000u;
    }
    // The other buffer becomes the new back.
    b->back ^= 1;
    g_fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b->color[b->back]);
    // A window that changed size gets buffers of the new size for the next frame.
    BindBuffers(*b, owner->format);
    if (switchContext)
      SDL_GL_MakeCurrent(previousWindow, previous);
  }
  ui_set_window_content(hwnd, pixels.data(), width, height);
  // Shown at once: the next frame would otherwise replace this one before the message loop runs
  // empty (a frame drawn while a show is opened, then another by the next paint), and what is
  // heard from the moment a frame is swapped would run ahead of what is seen.
  ui_present_window(hwnd);
  return TRUE;
}

} // namespace

BOOL SwapBuffers(HDC dc) { return SwapShowing(dc, nullptr, 0, 0); }

BOOL gl_swap_buffers_showing(HDC dc, const void* rows, int width, int height)
{
  return SwapShowing(dc, static_cast<const std::uint32_t*>(rows), width, height);
}
