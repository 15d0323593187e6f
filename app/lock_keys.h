// The state of the keyboard's lock keys (Caps Lock, Num Lock, Scroll Lock) as the window system reports it.
#pragma once

#include <optional>

enum class LockKey
{
    Caps,
    Num,
    Scroll,
};

// Whether the lock is on; empty where the window system does not tell (Qt has no such query: on X11 the
// keyboard extension answers, elsewhere nothing does). Window thread.
std::optional<bool> QueryLockKey(LockKey key);
