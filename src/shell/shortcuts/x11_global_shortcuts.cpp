/*
 * Takes passive grabs on the X11 root window and turns the key events they bring into one press
 * and one release per shortcut. Registration first opens the display, which reads the modifier
 * layout and installs an event filter, and then grabs each shortcut's key. The filter compares
 * incoming events with the list of grabs and remembers the key being held, which is how repeats
 * are dropped and releases recognised. Matching events are removed from GDK's processing and
 * posted to the main loop for the handler. The destructor removes the filter and the grabs.
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
// Xlib's name for its return codes would hide the host's own Status.
#undef Status

#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "shell/core/lifetime.h"
#include "shell/glib/callbacks.h"
#include "shell/shortcuts/backends.h"
#include "shell/shortcuts/physical_keys.h"

namespace shell {
namespace {

using UniqueModifierMap =
    std::unique_ptr<XModifierKeymap, decltype([](XModifierKeymap* map) { XFreeModifiermap(map); })>;
using UniqueKeyboard =
    std::unique_ptr<XkbDescRec,
                    decltype([](XkbDescPtr keyboard) { XkbFreeKeyboard(keyboard, 0, True); })>;

// The lowest eight bits of an event's state, 255 together. Masking with them drops the
// mouse-button and layout-group bits that the state also carries.
constexpr unsigned kAllModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Which of the eight modifier bits each logical modifier sets on this keyboard.
struct ModifierBits {
  // The defaults are the usual assignment; they stay in force where the keyboard's map gives no
  // answer.
  unsigned alt = Mod1Mask;
  unsigned super = Mod4Mask;
  unsigned num_lock = Mod2Mask;

  static ModifierBits read(Display* display) {
    ModifierBits bits;
    const UniqueModifierMap map(XGetModifierMapping(display));
    if (!map) {
      return bits;
    }
    // The map has eight rows of `max_keypermod` key codes, one row per modifier bit in the order
    // Shift, Lock, Control, Mod1 to Mod5. With 4 codes a row, a key found at index 25 is in row 6,
    // which gives 1 << 6, or Mod4Mask.
    auto bit_of = [&](KeySym keysym, unsigned fallback) {
      const KeyCode code = XKeysymToKeycode(display, keysym);
      for (int modifier = 0; code != 0 && modifier < 8; ++modifier) {
        // Unused places in a row hold 0, so a keysym without a key code must not be searched for:
        // it would match one of them.
        for (int k = 0; k < map->max_keypermod; ++k) {
          if (map->modifiermap[modifier * map->max_keypermod + k] == code) {
            return 1U << modifier;
          }
        }
      }
      return fallback;
    };
    bits.alt = bit_of(XK_Alt_L, bits.alt);
    bits.super = bit_of(XK_Super_L, bits.super);
    bits.num_lock = bit_of(XK_Num_Lock, bits.num_lock);
    return bits;
  }

  [[nodiscard]] unsigned mask(const Modifiers& modifiers) const {
    return (modifiers.shift ? ShiftMask : 0U) | (modifiers.control ? ControlMask : 0U) |
           (modifiers.alt ? alt : 0U) | (modifiers.super ? super : 0U);
  }

  // The modifiers that tell shortcuts apart: all but the two locks.
  [[nodiscard]] unsigned significant() const { return kAllModifiers & ~(LockMask | num_lock); }

  // The same combination with Caps Lock, Num Lock or both on.
  [[nodiscard]] std::array<unsigned, 4> lock_variants() const {
    // X matches a grab's modifiers exactly, so a shortcut grabbed without these variants would
    // stop working once a lock is on.
    return {0U, LockMask, num_lock, LockMask | num_lock};
  }
};

// The key code at an XKB key position, or 0 when the keyboard has no such key.
KeyCode keycode_at(Display* display, const std::string& xkb_name) {
  // Looked up by position rather than by keysym, so the result does not depend on the active
  // layout.
  const UniqueKeyboard keyboard(XkbGetMap(display, 0, XkbUseCoreKbd));
  if (!keyboard || XkbGetNames(display, XkbKeyNamesMask, keyboard.get()) != Success ||
      keyboard->names == nullptr || keyboard->names->keys == nullptr) {
    return 0;
  }
  for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
    // Names fill up to four bytes with no terminating zero when full, so the comparison must be
    // bounded.
    if (std::strncmp(keyboard->names->keys[code].name, xkb_name.c_str(), XkbKeyNameLength) == 0) {
      return static_cast<KeyCode>(code);
    }
  }
  return 0;
}

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  explicit X11GlobalShortcuts(Handler handler) : handler_(std::move(handler)) {}

  ~X11GlobalShortcuts() override {
    // The display is set only by a successful open(), so without it there is neither a filter nor
    // a grab to undo.
    if (display_ == nullptr) {
      return;
    }
    gdk_window_remove_filter(nullptr, &X11GlobalShortcuts::filter, this);
    // Errors while letting go of the keys are of no interest, and GDK would otherwise end the
    // program on them.
    gdk_x11_display_error_trap_push(display_);
    for (const Grab& grab : grabs_) {
      ungrab(grab.keycode, grab.mask);
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  Status register_shortcuts(const std::vector<Shortcut>& shortcuts) override {
    if (Status opened = open(); !opened) {
      return opened;
    }
    for (const Shortcut& shortcut : shortcuts) {
      // Stops at the first failure; shortcuts grabbed before it stay active until the destructor
      // releases them.
      if (Status grabbed = grab(shortcut); !grabbed) {
        return grabbed;
      }
    }
    return success();
  }

 private:
  struct Grab {
    Shortcut shortcut;
    KeyCode keycode;
    unsigned mask;
  };

  Status open() {
    // A second registration reuses the display, so the filter is installed only once.
    if (display_ != nullptr) {
      return success();
    }
    GdkDisplay* display = gdk_display_get_default();
    // Under another GDK backend the X11 calls below would have no X display to work on.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
      return Status::failure("global shortcuts need an X11 display");
    }
    display_ = display;
    xdisplay_ = GDK_DISPLAY_XDISPLAY(display);
    root_ = DefaultRootWindow(xdisplay_);
    bits_ = ModifierBits::read(xdisplay_);
    // A key held down then repeats as presses alone, without a release before each, so that
    // repeats can be told from new presses.
    XkbSetDetectableAutoRepeat(xdisplay_, True, nullptr);
    gdk_window_add_filter(nullptr, &X11GlobalShortcuts::filter, this);
    return success();
  }

  Status grab(const Shortcut& shortcut) {
    const std::string name = describe(shortcut.keys);
    const std::optional<PhysicalKey> key = physical_key(shortcut.keys.key);
    // 0 is never a valid key code, so it serves for both an unknown code and a key this keyboard
    // lacks.
    const KeyCode keycode = key ? keycode_at(xdisplay_, key->xkb_name) : 0;
    if (keycode == 0) {
      return Status::failure("the keyboard has no key for " + name);
    }
    const unsigned mask = bits_.mask(shortcut.keys.modifiers);
    // A refused grab is reported by the server as an asynchronous error, not by XGrabKey() itself;
    // the pop waits for the server and returns the error.
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned locks : bits_.lock_variants()) {
      // Not reported to the focused window as well (owner_events off), and no freezing.
      XGrabKey(xdisplay_, keycode, mask | locks, root_, False, GrabModeAsync, GrabModeAsync);
    }
    const int error = gdk_x11_display_error_trap_pop(display_);
    if (error != Success) {
      // Some of the four variants may have succeeded, so all are released and a refused shortcut
      // leaves nothing grabbed.
      gdk_x11_display_error_trap_push(display_);
      ungrab(keycode, mask);
      gdk_x11_display_error_trap_pop_ignored(display_);
      return Status::failure(error == BadAccess ? name + " is already taken by another program"
                                                : "the X server refused " + name + " (error " +
                                                      std::to_string(error) + ")");
    }
    // Recorded only after full success: the filter and the destructor go by this list.
    grabs_.push_back(Grab{shortcut, keycode, mask});
    return success();
  }

  void ungrab(KeyCode keycode, unsigned mask) const {
    for (const unsigned locks : bits_.lock_variants()) {
      XUngrabKey(xdisplay_, keycode, mask | locks, root_);
    }
  }

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* /*event*/, gpointer data) {
    // If reading the event does not run to its end, GDK goes on with the event as usual.
    GdkFilterReturn result = GDK_FILTER_CONTINUE;
    guarded([&] {
      result = static_cast<X11GlobalShortcuts*>(data)->read(*static_cast<const XEvent*>(xevent));
    });
    return result;
  }

  // Key events of an active grab come to the root window, the grab's window.
  GdkFilterReturn read(const XEvent& event) {
    if ((event.type != KeyPress && event.type != KeyRelease) || event.xkey.window != root_) {
      return GDK_FILTER_CONTINUE;
    }
    const XKeyEvent& key = event.xkey;
    if (event.type == KeyRelease) {
      // Compared by key code alone, because the user may let go of the modifiers before the key.
      if (!held_ || held_->keycode != key.keycode) {
        return GDK_FILTER_CONTINUE;
      }
      const Shortcut released = std::exchange(held_, std::nullopt)->shortcut;
      deliver(released, KeyState::released);
      return GDK_FILTER_REMOVE;
    }
    for (const Grab& grab : grabs_) {
      // Super+Shift+Space has the mask 64 | 1 = 65. Pressed with Num Lock on (16), the state is
      // 81; the significant bits with the usual assignment are 237, and 81 & 237 is 65 again.
      if (grab.keycode != key.keycode || (key.state & bits_.significant()) != grab.mask) {
        continue;
      }
      if (held_ && held_->keycode == key.keycode) {
        return GDK_FILTER_REMOVE;  // the key repeating while held
      }
      held_ = grab;
      deliver(grab.shortcut, KeyState::pressed);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  // From the main loop rather than inside GDK's reading of events.
  void deliver(const Shortcut& shortcut, KeyState state) {
    // The shortcut is captured by copy, as the held grab may be replaced before the posted call
    // runs.
    post(lifetime_.guard([this, shortcut, state] { handler_(shortcut, state); }));
  }

  Handler handler_;
  GdkDisplay* display_ = nullptr;
  Display* xdisplay_ = nullptr;
  Window root_ = 0;
  ModifierBits bits_;
  std::vector<Grab> grabs_;
  std::optional<Grab> held_;
  // Declared last and so destroyed first, while the members that guarded calls use still exist.
  Lifetime lifetime_;  // posted events may come after the facility is gone
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(GlobalShortcuts::Handler handler) {
  return std::make_unique<X11GlobalShortcuts>(std::move(handler));
}

}  // namespace shell
