/*
 * Talks to an X11 window manager through window properties and client messages: reserves a strip
 * at a screen edge, keeps a window above others, and reads the work area and the full-screen
 * state. Property lists are read through one helper that returns plain 32-bit values, and property
 * names are turned into atoms on each use. Each read waits for the server's answer. The calls that
 * change something end with a round trip, so the server has handled the requests when they return.
 * Failed reads give empty or zero results, not errors.
 */
#include "platform/wincore/x11_desktop.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win32/appbar.h"

namespace platform::shell {

namespace {

// xcb allocates replies with malloc, so they must be released with free and not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Null is fine here: the deleter does not run for it, and callers test the result. They pass no
// error pointer to xcb, so a failure shows only as null.
template <typename T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

// A round trip: what was sent before is done when another client looks.
void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The action codes that _NET_WM_STATE messages carry in their first data word.
constexpr uint32_t kStateRemove = 0;
constexpr uint32_t kStateAdd = 1;

}  // namespace

X11Desktop::X11Desktop(xcb_connection_t* connection, uint32_t root) : connection_(connection), root_(root) {}

// Creates the atom if the server does not know it yet, so XCB_ATOM_NONE means that the request
// itself failed.
uint32_t X11Desktop::atom(const char* name) {
  auto r = reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<uint32_t>(XCB_ATOM_NONE);
}

// Accepts any property type, so it serves for atoms and window ids as well as cardinals. The limit
// of 1024 counts 32-bit units; values beyond that are cut off.
std::vector<uint32_t> X11Desktop::cardinals(uint32_t window, const char* property) {
  auto r = reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr));
  std::vector<uint32_t> out;
  // A property that is not set comes back with format 0, so it ends here as an empty list.
  if (!r || r->format != 32) return out;
  const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes: 16 bytes give 4 values. They are copied because the reply is freed on
  // return.
  out.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
  return out;
}

std::vector<std::string> X11Desktop::atomNames(uint32_t window, const char* property) {
  std::vector<std::string> out;
  for (uint32_t a : cardinals(window, property)) {
    auto r = reply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, a), nullptr));
    // The name in the reply is not zero-terminated, hence the explicit length. Atoms without a
    // reply are left out, so the result can be shorter than the property.
    if (r) out.emplace_back(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
  }
  return out;
}

RECT X11Desktop::screen() {
  auto g = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
  if (!g) return RECT{};
  return RECT{0, 0, g->width, g->height};
}

void X11Desktop::dock(uint32_t window, UINT edge, const RECT& strip) {
  const RECT s = screen();
  // left, right, top, bottom, then the start and end of each along its edge
  uint32_t partial[12] = {};
  // The ends of a strut are inclusive, unlike those of a RECT: 0 to 1920 becomes 0 to 1919. An
  // empty span stays at its start and does not end before it.
  auto span = [](LONG from, LONG to) { return std::pair<uint32_t, uint32_t>(from, std::max(from, to - 1)); };
  switch (edge) {
    case ABE_LEFT:
      // A strut is measured from the screen edge, not from the strip's own width, so a gap between
      // the two is reserved as well. Clamping at 0 keeps a negative distance from wrapping to a
      // huge unsigned value.
      partial[0] = static_cast<uint32_t>(std::max<LONG>(0, strip.right - s.left));
      std::tie(partial[4], partial[5]) = span(strip.top, strip.bottom);
      break;
    case ABE_RIGHT:
      partial[1] = static_cast<uint32_t>(std::max<LONG>(0, s.right - strip.left));
      std::tie(partial[6], partial[7]) = span(strip.top, strip.bottom);
      break;
    case ABE_TOP:
      partial[2] = static_cast<uint32_t>(std::max<LONG>(0, strip.bottom - s.top));
      std::tie(partial[8], partial[9]) = span(strip.left, strip.right);
      break;
    case ABE_BOTTOM:
      // On a screen 1080 high, a strip whose top is at 1040 reserves 40 pixels.
      partial[3] = static_cast<uint32_t>(std::max<LONG>(0, s.bottom - strip.top));
      std::tie(partial[10], partial[11]) = span(strip.left, strip.right);
      break;
    default: return;
  }
  const uint32_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                      &type);
  // The older property holds just the first four values, for window managers that do not read the
  // partial form.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                      partial);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                      32, 12, partial);
  sync(connection_);
}

// Deleting the type as well makes the window an ordinary one again, not a dock without a strip.
void X11Desktop::undock(uint32_t window) {
  for (const char* p : {"_NET_WM_WINDOW_TYPE", "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL"})
    xcb_delete_property(connection_, window, atom(p));
  sync(connection_);
}

void X11Desktop::setAbove(uint32_t window, bool above) {
  const uint32_t state = atom("_NET_WM_STATE");
  const uint32_t aboveAtom = atom("_NET_WM_STATE_ABOVE");
  auto attrs = reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                                     nullptr));
  // Once a window is mapped, its state belongs to the window manager and has to be requested
  // through the root window. Before that, the property is written directly and the window manager
  // reads it when the window is mapped.
  if (attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = state;
    ev.data.data32[0] = above ? kStateAdd : kStateRemove;
    ev.data.data32[1] = aboveAtom;
    ev.data.data32[3] = 1;  // a normal application asks
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  } else {
    std::vector<uint32_t> atoms = cardinals(window, "_NET_WM_STATE");
    // Removed first in both cases, so that adding never lists the atom twice; the other states are
    // kept.
    atoms.erase(std::remove(atoms.begin(), atoms.end(), aboveAtom), atoms.end());
    if (above) atoms.push_back(aboveAtom);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  }
  sync(connection_);
}

std::optional<RECT> X11Desktop::workArea() {
  const std::vector<uint32_t> areas = cardinals(root_, "_NET_WORKAREA");
  const std::vector<uint32_t> current = cardinals(root_, "_NET_CURRENT_DESKTOP");
  size_t desktop = current.empty() ? 0 : current[0];
  // The property holds four values per desktop, so desktop 1 needs at least 8. If the list is too
  // short for the current desktop, the first one's area is used.
  if (areas.size() < 4 * (desktop + 1)) desktop = 0;
  if (areas.size() < 4) return std::nullopt;
  const uint32_t* a = &areas[4 * desktop];
  // The values are x, y, width and height: 0, 27, 1920, 1053 gives a right edge of 1920 and a
  // bottom of 1080.
  return RECT{static_cast<LONG>(a[0]), static_cast<LONG>(a[1]), static_cast<LONG>(a[0] + a[2]),
              static_cast<LONG>(a[1] + a[3])};
}

bool X11Desktop::fullScreenActive() {
  const std::vector<uint32_t> active = cardinals(root_, "_NET_ACTIVE_WINDOW");
  if (active.empty() || active[0] == XCB_WINDOW_NONE) return false;
  const uint32_t full = atom("_NET_WM_STATE_FULLSCREEN");
  // If the active window has closed in the meantime, the list is empty and the answer is false.
  const std::vector<uint32_t> state = cardinals(active[0], "_NET_WM_STATE");
  return std::find(state.begin(), state.end(), full) != state.end();
}

}  // namespace platform::shell
