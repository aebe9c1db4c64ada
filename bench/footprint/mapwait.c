/* Waits for a top-level window to be mapped and prints when, to the
 * nanosecond (CLOCK_REALTIME, as `date +%s%N`), for the start-time runs.
 *
 *   mapwait NAME TIMEOUT_MS
 *
 * It listens to the root window's structure events, so the map is seen
 * the moment the X server performs it instead of at the next poll. It
 * prints "ready" once it listens (start the program after that), then the
 * time of the first map of a child of the root, not override-redirect (no
 * menus or tooltips), at least 30x30 pixels and 64 on one side (no tray
 * icon: a tray is at most 28 pixels across here), whose WM_NAME,
 * _NET_WM_NAME or either WM_CLASS string is NAME. "timeout" and status 1
 * when none comes in time. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

/* Whether the property holds NAME as one of its NUL-separated strings. */
static int property_names(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, const char* name) {
  if (prop == XCB_ATOM_NONE) return 0;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), NULL);
  if (r == NULL) return 0;
  const char* v = xcb_get_property_value(r);
  const int len = xcb_get_property_value_length(r);
  const size_t n = strlen(name);
  int found = 0;
  for (int i = 0; i < len && !found;) {
    int j = i;
    while (j < len && v[j] != '\0') ++j;
    found = (size_t)(j - i) == n && memcmp(v + i, name, n) == 0;
    i = j + 1;
  }
  free(r);
  return found;
}

static int big_enough(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
  const int ok = g != NULL && g->width >= 30 && g->height >= 30 && (g->width >= 64 || g->height >= 64);
  free(g);
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mapwait NAME TIMEOUT_MS\n");
    return 2;
  }
  const char* name = argv[1];
  const long long deadline = now_ns() + atoll(argv[2]) * 1000000LL;
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "mapwait: no display\n");
    return 2;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
  const xcb_atom_t wm_name = XCB_ATOM_WM_NAME, wm_class = XCB_ATOM_WM_CLASS;
  const xcb_atom_t net_wm_name = atom(c, "_NET_WM_NAME");
  printf("ready\n");
  fflush(stdout);

  struct pollfd pfd = {xcb_get_file_descriptor(c), POLLIN, 0};
  for (;;) {
    xcb_generic_event_t* e;
    while ((e = xcb_poll_for_event(c)) != NULL) {
      const long long at = now_ns();
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
        if (m->event == root && !m->override_redirect &&
            (property_names(c, m->window, wm_name, name) || property_names(c, m->window, net_wm_name, name) ||
             property_names(c, m->window, wm_class, name)) &&
            big_enough(c, m->window)) {
          printf("%lld\n", at);
          free(e);
          xcb_disconnect(c);
          return 0;
        }
      }
      free(e);
    }
    if (xcb_connection_has_error(c)) return 2;
    const long long left = deadline - now_ns();
    if (left <= 0) break;
    poll(&pfd, 1, (int)(left / 1000000 + 1));
  }
  printf("timeout\n");
  return 1;
}
