// What the window's signal handlers share: the window, the web view, the long jobs, the backend
// worker and the start-up options. Lives on the main thread for the whole run.
#pragma once

#include "shell/channel.hpp"
#include "shell/command_queue.hpp"
#include "shell/frameless_window.hpp"

#include <memory>
#include <webkit2/webkit2.h>

namespace cindral::shell {

struct Options {
  bool automation = false;            // allow WebDriver to drive the window
  bool hardware_acceleration = false; // GPU compositing (software GL when there is no GPU)
};

struct Host {
  Options options;
  FramelessWindow window;
  WebKitWebView* view = nullptr; // owned by the window once added; reset when it is destroyed
  std::shared_ptr<cmd::Jobs> jobs;
  std::unique_ptr<CommandQueue> queue;
  int exit_status = 0;
};

using MainThreadPoster = CommandQueue::ToMainThread;

// The window's long jobs, whose progress is pushed to the page through `to_main` (job_pushes.cpp).
std::shared_ptr<cmd::Jobs> make_window_jobs(Host& host, MainThreadPoster to_main);

// Opens the folder chooser, or the chooser of a scan file (an ncdu export) to open in Explore;
// the reply gets the chosen path or null (folder_chooser.cpp).
void choose_path(Host& host, WindowQuestion question, JSCContext* context,
                 WebKitScriptMessageReply* reply);

// The app:// scheme handler for `context` (scheme.cpp).
void register_app_scheme(WebKitWebContext* context);

// Connects the command channel to `manager` and injects the page-side script (bridge.cpp).
void install_bridge(Host& host, WebKitUserContentManager* manager);

// Shows alert and confirm as GTK message boxes unless automation is on (dialogs.cpp).
void install_dialogs(Host& host);

// Builds the web view with its context, settings, navigation rules and automation, puts it in the
// window and starts loading the page (web_view.cpp).
void create_web_view(Host& host);

// Writes "error while running Cindral: {reason}" on stderr.
void report_failure(const char* reason);

} // namespace cindral::shell
