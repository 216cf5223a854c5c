/* Asks the window manager to close a window, as its close button or Alt+F4 would: the
 * _NET_CLOSE_WINDOW message to the root window, after which the window manager asks the
 * window's program (WM_DELETE_WINDOW).
 *   close_window WINDOW */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: close_window WINDOW\n");
    return 1;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "close_window: cannot open the display\n");
    return 1;
  }
  XEvent event = {.xclient = {.type = ClientMessage,
                              .window = (Window)strtoul(argv[1], NULL, 0),
                              .message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False),
                              .format = 32}};
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2; /* from a pager or taskbar: the user's own request */
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XCloseDisplay(dpy);
  return 0;
}
