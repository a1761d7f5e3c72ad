/* The desktop benchmark's eyes and hands on its private X display: grabs the root window with
 * XShm about every 5 ms and sends keys and clicks through XTest, so that every program is timed
 * from what reaches the screen. Reads one command a line on stdin, answers one line on stdout;
 * times are CLOCK_MONOTONIC milliseconds, the clock of Python's time.monotonic().
 *
 *   settle QUIET_MS DEADLINE_MS [MIN_INK]
 *                                 -> "settled LAST_CHANGE_MS INK FIRST_INKED_MS CARET_MS" or
 *                                    "unsettled ..."; a still screen with less ink than
 *                                    MIN_INK is not yet settled (a window drawn before its
 *                                    note is loaded); FIRST_INKED_MS is the first frame that
 *                                    held MIN_INK (the note's text first shown), CARET_MS the
 *                                    first change no wider than a caret after the last change
 *                                    (the caret shown once the window takes keys), -1 if none
 *   key KEYSYM [ctrl] [shift]     -> "latency MS" (press to the first frame that shows it) or
 *                                    "nochange"; then waits until the screen is quiet again
 *   tap KEYSYM [ctrl] [shift]     -> "ok" (a key, not timed)
 *   text STRING                   -> "ok" (each character as a key)
 *   click X Y [BUTTON] [shift]    -> "ok"
 *   drag X1 Y1 X2 Y2              -> "ok" (button 1 held from one point to the other)
 *   move X Y                      -> "ok" (the pointer; with no window manager, the window
 *                                    under it has the keyboard)
 *   shot PATH                     -> "ok" (the root window as a PPM file)
 *
 * A change counts only when the changed area is wider than a text caret: a blinking caret is
 * not a frame that answers anything. With PROBE_TRACE=1 in its environment, every counted
 * change while settling is written to stderr as "change MS LEFT TOP RIGHT BOTTOM ink INK": what each
 * step of a start-up drew, and when; a change no wider than a caret as "narrow MS ..."; and
 * the frame that answers a key as "answer MS LEFT TOP RIGHT BOTTOM". */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#define PERIOD_MS 5.0
#define CARET_WIDTH 3

static Display* display;
static Window root;
static XImage* image;
static XShmSegmentInfo segment;
static unsigned char* previous;
static unsigned char* seen; /* the last frame traced */
static size_t frame_bytes;
static int width, height;

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void sleep_until(double when) {
  double left = when - now_ms();
  if (left <= 0) return;
  struct timespec ts = {(time_t)(left / 1000), (long)((left - (time_t)(left / 1000) * 1000) * 1e6)};
  nanosleep(&ts, NULL);
}

static void grab(void) { XShmGetImage(display, root, image, 0, 0, AllPlanes); }

/* Whether the grabbed frame differs from `reference` in an area wider than a caret. */
static int tracing;
static int changed_left, changed_top, changed_right, changed_bottom;

/* Whether the grabbed frame differs from `reference` in an area wider than a caret; when
 * tracing, the whole changed area is kept in changed_*. */
static int changed_from(const unsigned char* reference) {
  const unsigned char* now = (const unsigned char*)image->data;
  if (memcmp(now, reference, frame_bytes) == 0) return 0;
  int left = width, right = -1, top = -1, bottom = -1;
  size_t row_bytes = (size_t)image->bytes_per_line;
  for (int y = 0; y < height; ++y) {
    const uint32_t* a = (const uint32_t*)(now + y * row_bytes);
    const uint32_t* b = (const uint32_t*)(reference + y * row_bytes);
    if (memcmp(a, b, (size_t)width * 4) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    for (int x = 0; x < width; ++x) {
      if ((a[x] & 0xffffff) != (b[x] & 0xffffff)) {
        if (x < left) left = x;
        if (x > right) right = x;
      }
    }
    if (!tracing && right - left + 1 > CARET_WIDTH) return 1;
  }
  changed_left = left, changed_top = top, changed_right = right, changed_bottom = bottom;
  return right - left + 1 > CARET_WIDTH;
}

/* The frame's ink: how many neighbouring pixels along its rows differ. Lines of text have
 * many such edges; an empty editor or a plain panel has few. */
static long ink(const unsigned char* frame) {
  long edges = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = (const uint32_t*)(frame + y * image->bytes_per_line);
    for (int x = 1; x < width; ++x) edges += (row[x] & 0xffffff) != (row[x - 1] & 0xffffff);
  }
  return edges;
}

/* Grabs until the screen has not changed for `quiet` ms while it holds at least `min_ink`, or
 * `deadline` ms have passed; returns the time of the last change (the frame that stayed), sets
 * *settled, *frame_ink, *first_inked (the first frame with `min_ink`, -1 if none) and *caret
 * (the first narrower change after the last one, -1 if none). A blinking caret keeps the
 * time it first showed. */
static double settle(double quiet, double deadline, long min_ink, int* settled, long* frame_ink,
                     double* first_inked, double* caret) {
  double start = now_ms(), last = start, next = start;
  grab();
  memcpy(previous, image->data, frame_bytes);
  memcpy(seen, image->data, frame_bytes);
  long current_ink = min_ink > 0 ? ink(previous) : 0;
  *first_inked = current_ink >= min_ink ? start : -1;
  *caret = -1;
  for (;;) {
    next += PERIOD_MS;
    sleep_until(next);
    grab();
    double at = now_ms();
    if (changed_from(previous)) {
      memcpy(previous, image->data, frame_bytes);
      last = at;
      if (tracing) memcpy(seen, image->data, frame_bytes);
      if (tracing)
        fprintf(stderr, "change %.1f %d %d %d %d ink %ld\n", at, changed_left, changed_top,
                changed_right, changed_bottom, ink(previous));
      if (min_ink > 0) current_ink = ink(previous);
      if (*first_inked < 0 && current_ink >= min_ink) *first_inked = at;
      *caret = -1;
    } else if (*caret < 0 && memcmp(image->data, previous, frame_bytes) != 0) {
      *caret = at;
    }
    if (tracing && memcmp(image->data, seen, frame_bytes) != 0) {
      /* Kept apart from `previous`: a trace changes nothing of what is measured. */
      memcpy(seen, image->data, frame_bytes);
      fprintf(stderr, "narrow %.1f %d %d %d %d\n", at, changed_left, changed_top, changed_right,
              changed_bottom);
    }
    if (at - last >= quiet && current_ink >= min_ink) {
      *settled = 1;
      *frame_ink = min_ink > 0 ? current_ink : ink(previous);
      return last;
    }
    if (at - start >= deadline) {
      *settled = 0;
      *frame_ink = ink(previous);
      return last;
    }
  }
}

static void send_key(const char* name, int ctrl, int shift) {
  KeySym sym = XStringToKeysym(name);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (code == 0) {
    fprintf(stderr, "no key for %s\n", name);
    return;
  }
  /* A symbol reached only with Shift on this keymap (capitals, most punctuation). */
  if (XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym)
    shift = 1;
  KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  KeyCode shift_key = XKeysymToKeycode(display, XK_Shift_L);
  if (ctrl) XTestFakeKeyEvent(display, control, True, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_key, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_key, False, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(display, control, False, CurrentTime);
  XFlush(display);
}

static double timed_key(const char* name, int ctrl, int shift) {
  grab();
  memcpy(previous, image->data, frame_bytes);
  double start = now_ms(), next = start;
  send_key(name, ctrl, shift);
  for (;;) {
    next += PERIOD_MS;
    sleep_until(next);
    grab();
    double at = now_ms();
    if (changed_from(previous)) {
      if (tracing)
        fprintf(stderr, "answer %.1f %d %d %d %d\n", at - start, changed_left, changed_top,
                changed_right, changed_bottom);
      return at - start;
    }
    if (at - start > 5000) return -1;
  }
}

static void write_shot(const char* path) {
  grab();
  FILE* out = fopen(path, "wb");
  if (out == NULL) return;
  fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = (const uint32_t*)(image->data + y * image->bytes_per_line);
    for (int x = 0; x < width; ++x) {
      unsigned char rgb[3] = {(row[x] >> 16) & 255, (row[x] >> 8) & 255, row[x] & 255};
      fwrite(rgb, 1, 3, out);
    }
  }
  fclose(out);
}

static int has_word(const char* line, const char* word) {
  char padded[64];
  snprintf(padded, sizeof padded, " %s", word);
  return strstr(line, padded) != NULL;
}

int main(void) {
  const char* trace = getenv("PROBE_TRACE");
  tracing = trace != NULL && strcmp(trace, "1") == 0;
  display = XOpenDisplay(NULL);
  if (display == NULL || !XShmQueryExtension(display)) {
    fprintf(stderr, "no X display with MIT-SHM\n");
    return 1;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    fprintf(stderr, "no XTEST on the display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  root = RootWindow(display, screen);
  width = DisplayWidth(display, screen);
  height = DisplayHeight(display, screen);
  image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                          ZPixmap, NULL, &segment, width, height);
  if (image == NULL || image->bits_per_pixel != 32) {
    fprintf(stderr, "needs a 24-bit screen\n");
    return 1;
  }
  frame_bytes = (size_t)image->bytes_per_line * height;
  segment.shmid = shmget(IPC_PRIVATE, frame_bytes, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, NULL);
  previous = malloc(frame_bytes);
  seen = malloc(frame_bytes);

  char line[4096];
  setvbuf(stdout, NULL, _IOLBF, 0);
  while (fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    char name[256] = "";
    double a = 0, b = 0;
    int x = 0, y = 0, button = 1;
    long min_ink = 0, frame_ink = 0;
    if (sscanf(line, "settle %lf %lf %ld", &a, &b, &min_ink) >= 2) {
      int settled = 0;
      double first_inked = -1, caret = -1;
      double last = settle(a, b, min_ink, &settled, &frame_ink, &first_inked, &caret);
      printf("%s %.1f %ld %.1f %.1f\n", settled ? "settled" : "unsettled", last, frame_ink, first_inked,
             caret);
    } else if (sscanf(line, "key %255s", name) == 1) {
      double latency = timed_key(name, has_word(line, "ctrl"), has_word(line, "shift"));
      int settled = 0;
      double first_inked = -1, caret = -1;
      settle(150, 3000, 0, &settled, &frame_ink, &first_inked, &caret);
      if (latency < 0) printf("nochange\n");
      else printf("latency %.1f\n", latency);
    } else if (sscanf(line, "tap %255s", name) == 1) {
      send_key(name, has_word(line, "ctrl"), has_word(line, "shift"));
      printf("ok\n");
    } else if (strncmp(line, "text ", 5) == 0) {
      for (const char* c = line + 5; *c; ++c) {
        char key[2] = {*c, '\0'};
        send_key(*c == ' ' ? "space" : key, 0, 0);
        XSync(display, False);
      }
      printf("ok\n");
    } else if (sscanf(line, "click %d %d %d", &x, &y, &button) >= 2) {
      int shift = has_word(line, "shift");
      KeyCode shift_key = XKeysymToKeycode(display, XK_Shift_L);
      XTestFakeMotionEvent(display, screen, x, y, CurrentTime);
      if (shift) XTestFakeKeyEvent(display, shift_key, True, CurrentTime);
      XTestFakeButtonEvent(display, (unsigned)button, True, CurrentTime);
      XTestFakeButtonEvent(display, (unsigned)button, False, CurrentTime);
      if (shift) XTestFakeKeyEvent(display, shift_key, False, CurrentTime);
      XSync(display, False);
      printf("ok\n");
    } else if (sscanf(line, "drag %d %d %d %d", &x, &y, &button, &event) == 4) {
      XTestFakeMotionEvent(display, screen, x, y, CurrentTime);
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XSync(display, False);
      for (int step = 1; step <= 10; ++step) {
        sleep_until(now_ms() + 20);
        XTestFakeMotionEvent(display, screen, x + (button - x) * step / 10,
                             y + (event - y) * step / 10, CurrentTime);
        XSync(display, False);
      }
      sleep_until(now_ms() + 50);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
      XSync(display, False);
      printf("ok\n");
    } else if (sscanf(line, "move %d %d", &x, &y) == 2) {
      XTestFakeMotionEvent(display, screen, x, y, CurrentTime);
      XSync(display, False);
      printf("ok\n");
    } else if (sscanf(line, "shot %255s", name) == 1) {
      write_shot(name);
      printf("ok\n");
    } else {
      printf("error unknown command\n");
    }
  }
  XShmDetach(display, &segment);
  return 0;
}
