/* Another program's ordinary window that draws a known pattern, for the capture tests.
 *   pattern_window WIDTH HEIGHT X Y [no-pid]
 * Opens a WIDTH × HEIGHT window asking to stand at X, Y, with its process id in _NET_WM_PID
 * (none with "no-pid", as older toolkits do), the title "pattern-window" and no WM_CLASS, and
 * redraws whatever the X server says needs drawing. The pixel
 * at (x, y) has red = x mod 256, green = y mod 256 and blue = 16 × (x div 256) + y div 256.
 * Prints "window 0x…" once it is mapped, and ends when its standard input closes. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static unsigned long pattern(int x, int y) {
  unsigned long red = (unsigned long)x & 0xff;
  unsigned long green = (unsigned long)y & 0xff;
  unsigned long blue = (unsigned long)(16 * (x / 256) + y / 256) & 0xff;
  return red << 16 | green << 8 | blue;
}

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6 || (argc == 6 && strcmp(argv[5], "no-pid") != 0)) {
    fprintf(stderr, "usage: pattern_window WIDTH HEIGHT X Y [no-pid]\n");
    return 1;
  }
  int width = atoi(argv[1]);
  int height = atoi(argv[2]);
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "pattern_window: cannot open the display\n");
    return 1;
  }
  int screen = DefaultScreen(dpy);
  XVisualInfo visual;
  if (!XMatchVisualInfo(dpy, screen, 24, TrueColor, &visual) || visual.red_mask != 0xff0000 ||
      visual.green_mask != 0xff00 || visual.blue_mask != 0xff) {
    fprintf(stderr, "pattern_window: the display has no 24-bit RGB visual\n");
    return 1;
  }
  XSetWindowAttributes attributes = {0};
  attributes.colormap = XCreateColormap(dpy, RootWindow(dpy, screen), visual.visual, AllocNone);
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  Window window = XCreateWindow(
      dpy, RootWindow(dpy, screen), atoi(argv[3]), atoi(argv[4]), (unsigned)width, (unsigned)height,
      0, 24, InputOutput, visual.visual, CWColormap | CWEventMask | CWBorderPixel, &attributes);
  XStoreName(dpy, window, "pattern-window");
  if (argc == 5) {
    long pid = (long)getpid();
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char*)&pid, 1);
  }
  /* The window manager keeps the position asked for. */
  XSizeHints hints = {0};
  hints.flags = USPosition | PPosition;
  hints.x = atoi(argv[3]);
  hints.y = atoi(argv[4]);
  XSetWMNormalHints(dpy, window, &hints);

  XImage* image = XCreateImage(dpy, visual.visual, 24, ZPixmap, 0, NULL, (unsigned)width,
                               (unsigned)height, 32, 0);
  image->data = malloc((size_t)image->bytes_per_line * (size_t)height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      XPutPixel(image, x, y, pattern(x, y));
    }
  }
  GC gc = XCreateGC(dpy, window, 0, NULL);
  XMapWindow(dpy, window);

  int announced = 0;
  struct pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == Expose) {
        XPutImage(dpy, window, gc, image, event.xexpose.x, event.xexpose.y, event.xexpose.x,
                  event.xexpose.y, (unsigned)event.xexpose.width, (unsigned)event.xexpose.height);
      } else if (event.type == MapNotify && !announced) {
        announced = 1;
        printf("window 0x%lx\n", window);
        fflush(stdout);
      }
    }
    XFlush(dpy);
    if (poll(fds, 2, -1) < 0) {
      return 1;
    }
    if (fds[1].revents != 0) {
      char buffer[256];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
        return 0;
      }
    }
  }
}
