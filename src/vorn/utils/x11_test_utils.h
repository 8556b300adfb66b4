// What tests of windowed programs ask of the X server: a window found by its title, a close
// request as a window manager sends it, and the window's pixels.
#ifndef SRC_VORN_UTILS_X11_TEST_UTILS_H_
#define SRC_VORN_UTILS_X11_TEST_UTILS_H_

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kest/utils/test/deadline.h"

namespace vorn::utils::x11_test_utils {

// Whether the environment names a display; window tests skip without one.
inline bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

// A connection to the display the environment names, or null. A loaded machine can refuse a
// connection for a moment, so it is tried again for up to 20 seconds, scaled for the build,
// before a test gives up.
inline Display* OpenDisplay() {
    const kest::test::Deadline deadline(std::chrono::seconds(20));
    Display* display = nullptr;
    deadline.WaitFor([&] { return (display = XOpenDisplay(nullptr)) != nullptr; },
                     std::chrono::milliseconds(100));
    return display;
}

// The process that made `window`, as the window library records it in _NET_WM_PID, or 0.
inline unsigned long WindowProcessId(Display* display, Window window) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) {
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = *reinterpret_cast<unsigned long*>(data);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

// The first window of the tree under `root` whose name is `title`, or 0. With an `owner`, only a
// window of that process counts: a program that just ended can leave its window on the server for
// a moment, and the next run must not take it for its own.
inline Window FindWindowByTitle(Display* display,
                                Window root,
                                const char* title,
                                unsigned long owner = 0) {
    char* name = nullptr;
    if (XFetchName(display, root, &name) != 0 && name != nullptr) {
        bool found = std::strcmp(name, title) == 0;
        XFree(name);
        if (found && (owner == 0 || WindowProcessId(display, root) == owner)) {
            return root;
        }
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < childCount && found == 0; ++i) {
        found = FindWindowByTitle(display, children[i], title, owner);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// An X error handler that lets a request fail quietly: a window can go away between finding it
// and using it, and Xlib's own handler would end the test process.
inline int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// Asks the window to close, as a window manager's close button does.
inline void RequestClose(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// The window's pixels, row by row, as the X server shows them; empty when it cannot be read.
inline std::vector<Rgb> ReadWindowPixels(Display* display,
                                         Window window,
                                         unsigned int width,
                                         unsigned int height) {
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) {
            return uint8_t{0};
        }
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        unsigned long maximum = mask >> shift;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
    };
    std::vector<Rgb> pixels;
    pixels.reserve(width * height);
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            pixels.push_back({channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                              channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return pixels;
}

}  // namespace vorn::utils::x11_test_utils

#endif  // SRC_VORN_UTILS_X11_TEST_UTILS_H_
