// The state of the keyboard's lock keys (Caps Lock, Num Lock, Scroll Lock) as the window system reports it.
#include "app/lock_keys.h"

#include <QGuiApplication>

#ifdef VEK_HAVE_XKB
#include <X11/XKBlib.h>
#endif

std::optional<bool> QueryLockKey(LockKey key)
{
#ifdef VEK_HAVE_XKB
    // Only the xcb platform has an X display; the offscreen and Wayland platforms hand out none.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    // The indicators' names, looked up once per display (each lookup is a round trip to the server).
    static Display* s_display = nullptr;
    static Atom s_atoms[3] = {None, None, None};
    if (s_display != display)
    {
        const char* names[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
        for (int i = 0; i < 3; ++i)
            s_atoms[i] = XInternAtom(display, names[i], True);
        s_display = display;
    }
    const Atom atom = s_atoms[static_cast<int>(key)];
    Bool on = False;
    if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return std::nullopt;
    return on != False;
#else
    (void)key;
    return std::nullopt;
#endif
}
