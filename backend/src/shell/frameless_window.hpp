// The one top-level window: no system frame, so it resizes from an edge band of its own and moves
// when the page's title bar asks; the four window operations of the page. GTK only.
#pragma once

#include "shell/channel.hpp"

#include <gtk/gtk.h>

namespace cindral::shell {

// The page theme's background (#08080d). The window and the web view are painted with it from
// their first frame, so the start never flashes the toolkit's light default before the page.
inline constexpr GdkRGBA kThemeBackground{0x08 / 255.0, 0x08 / 255.0, 0x0d / 255.0, 1.0};

class FramelessWindow {
public:
  FramelessWindow();
  ~FramelessWindow();
  FramelessWindow(const FramelessWindow&) = delete;
  FramelessWindow& operator=(const FramelessWindow&) = delete;

  GtkWindow* gtk() const { return GTK_WINDOW(window_); }

  // Fills the window with `content` and watches its pointer events: presses in the edge band
  // start a resize and never reach the content; other presses are remembered for dragging.
  void set_content(GtkWidget* content);

  // Runs a window operation of the page at once. Minimise and maximise need a window manager;
  // without one they do nothing. Dragging starts only while the press that asked is held.
  void perform(WindowAction action);

private:
  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkWidget* widget, GdkEventButton* event, gpointer self);

  bool edge_at(GtkWidget* widget, double x, double y, GdkWindowEdge& edge) const;
  void show_edge_cursor(GtkWidget* widget, const GdkWindowEdge* edge);
  void start_drag();

  GtkWidget* window_;
  GdkEvent* last_press_ = nullptr; // the latest primary-button press on the content
  bool button_held_ = false;
  bool edge_cursor_shown_ = false;
};

} // namespace cindral::shell
