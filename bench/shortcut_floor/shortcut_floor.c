/* The floor of the toggle shortcut: a bare X11 client that grabs Super+Shift+Space on the root
 * window and, on each press, unmaps its window or maps it and asks the window manager to give
 * it the focus, as a GTK window's present does. Nothing else runs, so what kestul adds shows
 * against it.
 *   shortcut-floor       prints "window 0x…" once its window is on screen */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "shortcut-floor: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(dpy);
  Window window = XCreateSimpleWindow(dpy, root, 620, 216, 680, 72, 0, 0, 0xf5f5f5);
  XStoreName(dpy, window, "shortcut-floor");
  XSelectInput(dpy, window, StructureNotifyMask);
  KeyCode space = XKeysymToKeycode(dpy, XK_space);
  XGrabKey(dpy, space, Mod4Mask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  XMapWindow(dpy, window);
  int mapped = 0;
  for (;;) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == MapNotify && !mapped) {
      mapped = 1;
      printf("window 0x%lx\n", window);
      fflush(stdout);
    } else if (event.type == KeyPress && event.xkey.keycode == space) {
      XWindowAttributes attributes;
      XGetWindowAttributes(dpy, window, &attributes);
      if (attributes.map_state == IsViewable) {
        XUnmapWindow(dpy, window);
      } else {
        XMapWindow(dpy, window);
        XEvent activate = {0};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = window;
        activate.xclient.message_type = active;
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 1; /* an application asking for itself */
        activate.xclient.data.l[1] = (long)event.xkey.time;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
      }
      XFlush(dpy);
    }
  }
}
