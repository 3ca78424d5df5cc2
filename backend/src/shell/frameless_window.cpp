// The frameless window: geometry, icon, the edge band and the window operations.
#include "shell/frameless_window.hpp"

#include "shell/asset_table.hpp"

#include <string>

namespace cindral::shell {
namespace {

// The window opens at this size and the geometry hints keep it from being made smaller than the
// minimum below.
constexpr int kStartWidth = 1340;
constexpr int kStartHeight = 880;
constexpr int kMinWidth = 1000;
constexpr int kMinHeight = 700;
// Width, in the content's own pixels, of the resize band along each side: on a 1340-wide window, x
// < 6 or x >= 1334 is in the band.
constexpr double kEdgeBand = 6.0;
constexpr guint kPrimaryButton = 1;

// Maps an edge to the cursor name that gdk_cursor_new_from_name looks up; "default" is reached
// only for a value outside the eight edges.
const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
  case GDK_WINDOW_EDGE_NORTH_WEST:
    return "nw-resize";
  case GDK_WINDOW_EDGE_NORTH:
    return "n-resize";
  case GDK_WINDOW_EDGE_NORTH_EAST:
    return "ne-resize";
  case GDK_WINDOW_EDGE_WEST:
    return "w-resize";
  case GDK_WINDOW_EDGE_EAST:
    return "e-resize";
  case GDK_WINDOW_EDGE_SOUTH_WEST:
    return "sw-resize";
  case GDK_WINDOW_EDGE_SOUTH:
    return "s-resize";
  case GDK_WINDOW_EDGE_SOUTH_EAST:
    return "se-resize";
  }
  return "default";
}

void set_icon(GtkWindow* window) {
  const auto rgba = window_icon_rgba();
  // Rows are kIconSize * 4 bytes, since each pixel is four 8-bit samples with alpha.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize,
                                             kIconSize, kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  // The window keeps its own reference to the icon, so this one can go.
  g_object_unref(icon);
}

// The toolkit theme would paint the window light grey until the web view's first frame lands.
void paint_theme_background(GtkWidget* window) {
  // The returned text is copied into the rule and then freed.
  char* colour = gdk_rgba_to_string(&kThemeBackground);
  const std::string rule = std::string("window { background-color: ") + colour + "; }";
  g_free(colour);
  GtkCssProvider* css = gtk_css_provider_new();
  // Length -1 reads up to the terminating NUL; a parse error is not reported.
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference to the provider.
  g_object_unref(css);
}

} // namespace

FramelessWindow::FramelessWindow() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  auto* window = gtk();
  gtk_window_set_title(window, "Cindral");
  gtk_window_set_role(window, "main");
  // With no system frame, resizing and moving come only from the handlers that set_content
  // connects.
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_default_size(window, kStartWidth, kStartHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  // Only GDK_HINT_MIN_SIZE is passed, so the other zeroed fields of `hints` are ignored.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  set_icon(window);
  paint_theme_background(window_);
}

FramelessWindow::~FramelessWindow() {
  // Only the saved copy of the press is freed here; the window widget is left to GTK.
  if (last_press_ != nullptr) {
    gdk_event_free(last_press_);
  }
}

void FramelessWindow::set_content(GtkWidget* content) {
  gtk_widget_add_events(content,
                        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  // These event signals run last, so handlers connected this way run before the web view's own; a
  // TRUE return keeps the event from the page.
  g_signal_connect(content, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(content, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(content, "button-release-event", G_CALLBACK(on_release), this);
  gtk_container_add(GTK_CONTAINER(window_), content);
}

bool FramelessWindow::edge_at(GtkWidget* widget, double x, double y, GdkWindowEdge& edge) const {
  // A maximised window has no band: every point belongs to the content.
  if (gtk_window_is_maximized(gtk())) {
    return false;
  }
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  // 0 is the left or top band, 2 the right or bottom band, 1 between them; e.g. x = 3 and y = 400
  // on a 1340 by 880 window give column 0, row 1, so WEST.
  const int column = x < kEdgeBand ? 0 : (x >= width - kEdgeBand ? 2 : 1);
  const int row = y < kEdgeBand ? 0 : (y >= height - kEdgeBand ? 2 : 1);
  static constexpr GdkWindowEdge kEdges[3][3] = {
      {GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST},
      {GDK_WINDOW_EDGE_WEST, GDK_WINDOW_EDGE_WEST, GDK_WINDOW_EDGE_EAST},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_SOUTH_EAST},
  };
  // The middle of the window is no edge, so the middle entry of the table is never read.
  if (row == 1 && column == 1) {
    return false;
  }
  edge = kEdges[row][column];
  return true;
}

void FramelessWindow::show_edge_cursor(GtkWidget* widget, const GdkWindowEdge* edge) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  // With no edge and no cursor set by this class, the surface's cursor is left as it is, so motion
  // outside the band does not reset it on every event; before realisation there is no surface.
  if (surface == nullptr || (edge == nullptr && !edge_cursor_shown_)) {
    return;
  }
  GdkCursor* cursor = edge == nullptr ? nullptr
                                      : gdk_cursor_new_from_name(gdk_window_get_display(surface),
                                                                 cursor_name(*edge));
  // A null cursor falls back to the parent's cursor.
  gdk_window_set_cursor(surface, cursor);
  if (cursor != nullptr) {
    g_object_unref(cursor);
  }
  // Records whether the surface now shows a cursor set here, so the next motion outside the band
  // restores it once.
  edge_cursor_shown_ = edge != nullptr;
}

gboolean FramelessWindow::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* me = static_cast<FramelessWindow*>(self);
  GdkWindowEdge edge{};
  // While a button is held the band is not checked, so a press that started inside the page keeps
  // its events and cursor as it crosses the edge.
  const bool in_band = !me->button_held_ && me->edge_at(widget, event->x, event->y, edge);
  me->show_edge_cursor(widget, in_band ? &edge : nullptr);
  // Inside the band the page does not see the pointer, so it cannot fight over the cursor.
  return in_band ? TRUE : FALSE;
}

gboolean FramelessWindow::on_press(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<FramelessWindow*>(self);
  // Double and triple clicks come as other event types and pass straight to the page.
  if (event->button != kPrimaryButton || event->type != GDK_BUTTON_PRESS) {
    return FALSE;
  }
  GdkWindowEdge edge{};
  if (me->edge_at(widget, event->x, event->y, edge)) {
    // The resize uses the pointer's root coordinates and the press's time, as the window manager
    // needs them.
    gtk_window_begin_resize_drag(me->gtk(), edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
  }
  if (me->last_press_ != nullptr) {
    // GDK frees the event after the handlers return, so a copy is kept; the one before it is freed
    // first.
    gdk_event_free(me->last_press_);
  }
  me->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  me->button_held_ = true;
  // FALSE lets the page see the press, so its title bar can then ask for a drag.
  return FALSE;
}

gboolean FramelessWindow::on_release(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
  // Always FALSE, so the page sees every release too.
  if (event->button == kPrimaryButton) {
    static_cast<FramelessWindow*>(self)->button_held_ = false;
  }
  return FALSE;
}

void FramelessWindow::start_drag() {
  // The page's request can arrive after a quick click was already released; moving then would
  // leave the window stuck to the pointer.
  if (!button_held_ || last_press_ == nullptr) {
    return;
  }
  const auto& press = last_press_->button;
  // Cleared first: once the move starts, the release that ends it may not reach on_release, and a
  // second request must not start another move from the same press.
  button_held_ = false;
  // The move reuses the saved press's button, root position and time.
  gtk_window_begin_move_drag(gtk(), static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                             press.time);
}

void FramelessWindow::perform(WindowAction action) {
  switch (action) {
  case WindowAction::minimize:
    gtk_window_iconify(gtk());
    break;
  case WindowAction::toggle_maximize:
    // Toggles by the current state, so repeated requests alternate.
    if (gtk_window_is_maximized(gtk())) {
      gtk_window_unmaximize(gtk());
    } else {
      gtk_window_maximize(gtk());
    }
    break;
  case WindowAction::close:
    // Acts like the frame's close button, so the window's delete-event runs before it is
    // destroyed.
    gtk_window_close(gtk());
    break;
  case WindowAction::start_dragging:
    start_drag();
    break;
  }
}

} // namespace cindral::shell
