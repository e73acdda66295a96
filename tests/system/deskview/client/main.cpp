// quadrantclient WIDTH HEIGHT: covers the desktop from its top left with four quadrants, red,
// green, blue and yellow from the top left in reading order, and across the middle a strip of
// blocks that shows its frame number in binary, highest bit first, white for one. It draws a new
// frame every 50 ms and prints what it gets, one line each:
//   press BUTTON X Y / release BUTTON X Y   with the position on the root window
//   key KEYSYM                              a pressed key's symbol, in hexadecimal
// and "frame N" for every hundredth frame.

#include "system/deskview/quadrantpicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long Pixel(const quadrant_picture::Colour_t& colour) {
    return static_cast<unsigned long>(colour.r) << 16 | static_cast<unsigned long>(colour.g) << 8 |
           colour.b;
}

void Fill(Display* pDisplay, Drawable window, GC gc, const quadrant_picture::Colour_t& colour,
          int nX, int nY, int nWidth, int nHeight) {
    XSetForeground(pDisplay, gc, Pixel(colour));
    XFillRectangle(pDisplay, window, gc, nX, nY, static_cast<unsigned>(nWidth),
                   static_cast<unsigned>(nHeight));
}

// Drawn off the screen and copied in one request, so that nobody reads half a frame.
void Draw(Display* pDisplay, Window window, Pixmap frame, GC gc, int nWidth, int nHeight,
          uint32_t unFrame) {
    using namespace quadrant_picture;
    const int nHalfX = nWidth / 2;
    const int nHalfY = nHeight / 2;
    Fill(pDisplay, frame, gc, k_topLeft, 0, 0, nHalfX, nHalfY);
    Fill(pDisplay, frame, gc, k_topRight, nHalfX, 0, nWidth - nHalfX, nHalfY);
    Fill(pDisplay, frame, gc, k_bottomLeft, 0, nHalfY, nHalfX, nHeight - nHalfY);
    Fill(pDisplay, frame, gc, k_bottomRight, nHalfX, nHalfY, nWidth - nHalfX, nHeight - nHalfY);
    for (uint32_t unBit = 0; unBit < k_unFrameBits; ++unBit) {
        const bool bOne = (unFrame >> (k_unFrameBits - 1 - unBit)) & 1;
        const BlockPlace_t place = GetFrameBlock(unBit, nWidth, nHeight);
        Fill(pDisplay, frame, gc, bOne ? k_one : k_zero, place.nX, place.nY, place.nSide,
             place.nSide);
    }
    XCopyArea(pDisplay, frame, window, gc, 0, 0, static_cast<unsigned>(nWidth),
              static_cast<unsigned>(nHeight), 0, 0);
    XFlush(pDisplay);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const int nWidth = std::atoi(argv[1]);
    const int nHeight = std::atoi(argv[2]);
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 1;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | ExposureMask;
    const Window window =
        XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, static_cast<unsigned>(nWidth),
                      static_cast<unsigned>(nHeight), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XStoreName(pDisplay, window, "Quadrants");
    XMapRaised(pDisplay, window);
    GC gc = XCreateGC(pDisplay, window, 0, nullptr);
    const Pixmap frame = XCreatePixmap(pDisplay, window, static_cast<unsigned>(nWidth),
                                       static_cast<unsigned>(nHeight),
                                       static_cast<unsigned>(DefaultDepth(pDisplay, 0)));
    // Xlib reads the keyboard map at its first key lookup and only then asks to hear of changes:
    // a change made while it reads would be missed for good, so it reads now, before any key
    // comes, as a toolkit does when it starts.
    XKeysymToKeycode(pDisplay, XK_space);
    XSync(pDisplay, False);
    XSetInputFocus(pDisplay, window, RevertToParent, CurrentTime);
    std::printf("mapped\n");
    std::fflush(stdout);

    for (uint32_t unFrame = 0;; ++unFrame) {
        Draw(pDisplay, window, frame, gc, nWidth, nHeight, unFrame);
        if (unFrame % 100 == 0) {
            std::printf("frame %u\n", unFrame);
            std::fflush(stdout);
        }
        pollfd descriptor{ConnectionNumber(pDisplay), POLLIN, 0};
        poll(&descriptor, 1, 50);
        while (XPending(pDisplay)) {
            XEvent event;
            XNextEvent(pDisplay, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            } else if (event.type == ButtonPress || event.type == ButtonRelease) {
                // Nobody manages the window, so it takes the keyboard itself when clicked.
                if (event.type == ButtonPress)
                    XSetInputFocus(pDisplay, window, RevertToParent, CurrentTime);
                std::printf("%s %u %d %d\n", event.type == ButtonPress ? "press" : "release",
                            event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root);
            } else if (event.type == KeyPress) {
                KeySym keySym = NoSymbol;
                char rchText[16];
                XLookupString(&event.xkey, rchText, sizeof(rchText), &keySym, nullptr);
                std::printf("key %lx\n", keySym);
            }
            std::fflush(stdout);
        }
    }
}
