// SPDX-License-Identifier: GPL-3.0-or-later
// What a window manager sends when the user closes a window: WM_DELETE_WINDOW. The virtual
// display of the end-to-end test has no window manager, so the test sends it itself.
#include <X11/Xlib.h>

#include <string>

namespace veltrano {

bool requestWindowClose(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &ev);
    XFlush(d);
    XCloseDisplay(d);
    return true;
}

}  // namespace veltrano
