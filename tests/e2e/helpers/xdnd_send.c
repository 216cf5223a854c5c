/* Drags data onto a window the way another program does, by speaking XDND straight to it.
 *   xdnd_send [--hold] WINDOW drop|leave TYPE [ITEM...]
 * Offers ITEMs (each followed by CRLF) as the one type TYPE, moves over the window's middle
 * three times, each time waiting for the target's status, then drops and waits for the target
 * to finish, or leaves without dropping. With --hold it prints "holding" after the moves and
 * keeps the drag over the window until its standard input gives a line or closes. Prints one
 * line per step and exits 0 when the target answered every step, 1 on a usage error, 2 when it
 * is not a drop target, 3 on a time-out. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display* dpy;
static Window source, target;
static Atom a_selection, a_type;
static char data[65536];
static int data_length;

/* Adds one item and its line end to the offered data; false when it does not fit. */
static int add_item(const char* item) {
  size_t length = strlen(item);
  if (length + 2 > sizeof data - (size_t)data_length) {
    return 0;
  }
  for (size_t i = 0; i < length; ++i) {
    data[data_length++] = item[i];
  }
  data[data_length++] = '\r';
  data[data_length++] = '\n';
  return 1;
}

static Atom atom(const char* name) { return XInternAtom(dpy, name, False); }

static long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void send_message(const char* name, long l1, long l2, long l3, long l4) {
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = atom(name);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XFlush(dpy);
}

/* The target asks for the data: hand it over if it asks for the offered type, refuse if not. */
static void answer(const XSelectionRequestEvent* request) {
  XEvent reply = {0};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request->requestor;
  reply.xselection.selection = request->selection;
  reply.xselection.target = request->target;
  reply.xselection.time = request->time;
  reply.xselection.property = None;
  if (request->selection == a_selection && request->target == a_type) {
    Atom property = request->property != None ? request->property : request->target;
    XChangeProperty(dpy, request->requestor, property, a_type, 8, PropModeReplace,
                    (const unsigned char*)data, data_length);
    reply.xselection.property = property;
  }
  XSendEvent(dpy, request->requestor, False, NoEventMask, &reply);
  XFlush(dpy);
  printf("selection-request %s\n", request->target == a_type ? "answered" : "refused");
}

/* Waits up to five seconds for the target's message `name`, answering data requests meanwhile. */
static XClientMessageEvent wait_for(const char* name) {
  Atom wanted = atom(name);
  long deadline = now_ms() + 5000;
  while (now_ms() < deadline) {
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == SelectionRequest) {
        answer(&e.xselectionrequest);
      }
      if (e.type == ClientMessage && e.xclient.message_type == wanted) {
        return e.xclient;
      }
    }
    struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  printf("timeout waiting for %s\n", name);
  exit(3);
}

/* Keeps answering the target's data requests until standard input gives a line or closes. */
static void hold(void) {
  printf("holding\n");
  fflush(stdout);
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == SelectionRequest) {
        answer(&e.xselectionrequest);
      }
    }
    struct pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(fds, 2, -1);
    if (fds[1].revents != 0) {
      char c;
      while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
      }
      return;
    }
  }
}

int main(int argc, char** argv) {
  int held = argc > 1 && strcmp(argv[1], "--hold") == 0;
  argc -= held;
  argv += held;
  if (argc < 4 || (strcmp(argv[2], "drop") != 0 && strcmp(argv[2], "leave") != 0)) {
    fprintf(stderr, "usage: xdnd_send [--hold] WINDOW drop|leave TYPE [ITEM...]\n");
    return 1;
  }
  dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    return 1;
  }
  target = (Window)strtoul(argv[1], NULL, 0);
  a_selection = atom("XdndSelection");
  a_type = atom(argv[3]);
  for (int i = 4; i < argc; ++i) {
    if (!add_item(argv[i])) {
      return 1;
    }
  }

  /* Only a window that says it takes drops, and which protocol version, is ever sent XDND. */
  Atom type;
  int format;
  unsigned long count;
  unsigned long after;
  unsigned char* aware = NULL;
  if (XGetWindowProperty(dpy, target, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                         &count, &after, &aware) != Success ||
      count != 1 || ((Atom*)aware)[0] < 3) {
    printf("not a drop target\n");
    return 2;
  }
  long version = ((Atom*)aware)[0] < 5 ? (long)((Atom*)aware)[0] : 5;
  XFree(aware);

  source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, a_selection, source, CurrentTime);
  XWindowAttributes attributes;
  XGetWindowAttributes(dpy, target, &attributes);
  int x;
  int y;
  Window child;
  XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);

  long start = now_ms();
  send_message("XdndEnter", version << 24, (long)a_type, None, None);
  for (int step = 0; step < 3; ++step) {
    send_message("XdndPosition", 0, ((long)(x + step) << 16) | y, CurrentTime,
                 (long)atom("XdndActionCopy"));
    XClientMessageEvent status = wait_for("XdndStatus");
    printf("status accepted=%ld\n", status.data.l[1] & 1);
  }
  if (held) {
    hold();
  }
  if (strcmp(argv[2], "leave") == 0) {
    send_message("XdndLeave", 0, 0, 0, 0);
    printf("left after %ld ms\n", now_ms() - start);
  } else {
    send_message("XdndDrop", 0, CurrentTime, 0, 0);
    XClientMessageEvent finished = wait_for("XdndFinished");
    printf("finished accepted=%ld after %ld ms\n", finished.data.l[1] & 1, now_ms() - start);
  }
  XDestroyWindow(dpy, source);
  XCloseDisplay(dpy);
  return 0;
}
