// cindral: the desktop window. Starts GTK, the web view, the long jobs and the backend worker,
// runs until the window closes, then stops the worker and the jobs. Start-up failures go to stderr
// with a non-zero status. --help and --version answer before GTK starts, so they need no display.
//   cindral [--automation] [--hardware-acceleration] | --help | --version
#include "shell/host.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace cindral::shell {
namespace {

constexpr const char* kUsage = "usage: cindral [--hardware-acceleration] [--automation]\n"
                               "       cindral --help | --version\n";
constexpr const char* kHelp =
    "Opens the Cindral window: scans the drives and the home folder and shows where the space\n"
    "went, then cleans only what you pick. It needs a display; without one, `cindral-cli scan`\n"
    "prints the same findings.\n"
    "\n"
    "  --hardware-acceleration  let the web view composite on the graphics card\n"
    "  --automation             accept a WebDriver session (end-to-end tests)\n"
    "  -h, --help               print this text\n"
    "  --version                print the version\n";

// What the command line asks for: the window, or one of the answers given without it.
enum class Request { Window, Help, Version, Bad };

void to_main_thread(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The page is dark whatever the desktop's theme; GTK's own windows over it (the alert and confirm
// boxes, the folder chooser, WebKit's select pop-ups and script dialogs) take the theme's dark
// variant to match. A theme without one keeps its light look.
void prefer_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
}

Request parse_options(int argc, char** argv, Options& options) {
  // WebKitWebDriver starts the binary with its own arguments and sets WEBKIT_INSPECTOR_SERVER.
  options.automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return Request::Help;
    }
    if (arg == "--version") {
      return Request::Version;
    }
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--hardware-acceleration") {
      options.hardware_acceleration = true;
    } else {
      return Request::Bad;
    }
  }
  // Without compositing, WebKit's automation never finishes a screenshot of an idle page.
  options.hardware_acceleration = options.hardware_acceleration || options.automation;
  return Request::Window;
}

// The answers that need no window; a failed write (a closed stdout) is a failure.
int answer_without_window(Request request) {
  if (request == Request::Bad) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (request == Request::Help) {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kHelp, stdout);
  } else {
    std::printf("cindral %s\n", CINDRAL_VERSION);
  }
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

int run(int argc, char** argv) {
  Options options;
  const Request request = parse_options(argc, argv, options);
  if (request != Request::Window) {
    return answer_without_window(request);
  }
  g_set_prgname("cindral");
  g_set_application_name("Cindral");
  if (gtk_init_check(&argc, &argv) == FALSE) {
    report_failure("cannot open a display (DISPLAY or WAYLAND_DISPLAY is unset or unreachable)");
    return 1;
  }
  prefer_dark_theme();
  Host host;
  host.options = options;
  host.jobs = make_window_jobs(host, to_main_thread);
  host.queue =
      std::make_unique<CommandQueue>(CommandQueue::backend_runner(host.jobs), to_main_thread);
  g_signal_connect(host.window.gtk(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  create_web_view(host);
  gtk_widget_show_all(GTK_WIDGET(host.window.gtk()));
  gtk_main();
  host.queue->stop();
  // Stops the running jobs and joins their threads; pushes they post now are never run.
  host.queue.reset();
  host.jobs.reset();
  if (host.view != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(host.view), reinterpret_cast<gpointer*>(&host.view));
  }
  return host.exit_status;
}

} // namespace

void report_failure(const char* reason) {
  std::fprintf(stderr, "error while running Cindral: %s\n", reason);
}

} // namespace cindral::shell

int main(int argc, char** argv) {
  try {
    return cindral::shell::run(argc, argv);
  } catch (const std::exception& e) {
    cindral::shell::report_failure(e.what());
    return 1;
  }
}
