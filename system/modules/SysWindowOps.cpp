/*
 * Keeps one atomic pointer to the installer's own record; installing swaps the pointer and copies
 * nothing.
 */
#include "system/modules/SysWindowOps.h"

#include <atomic>

namespace {

std::atomic<const SysWindowOps*> g_ops { nullptr };

} // namespace

void sys_window_ops_install(const SysWindowOps* ops) { g_ops.store(ops); }

const SysWindowOps* sys_window_ops() { return g_ops.load(); }
