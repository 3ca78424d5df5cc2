// chooseFolder and chooseScanFile: a GTK chooser of a folder, or of a scan file to open in
// Explore, over the window. The page's promise resolves with the chosen path, or null when the
// user cancels. A name that is not valid UTF-8 cannot reach the page as itself, so it is refused
// rather than handed over as another path.
#include "shell/host.hpp"
#include "shell/replies.hpp"

#include <nlohmann/json.hpp>

namespace cindral::shell {
namespace {

struct PendingChoice {
  ReplyRef reply;
  ContextRef context;
};

// The chosen folder as the page's answer (JSON), or the refusal.
void answer_choice(GtkFileChooser* chooser, const PendingChoice& pending) {
  char* name = gtk_file_chooser_get_filename(chooser);
  if (name == nullptr) {
    resolve(pending.context.get(), pending.reply.get(), "null"); // not a local folder
    return;
  }
  if (g_utf8_validate(name, -1, nullptr) == FALSE) {
    reject(pending.reply.get(),
           "the chosen name is not valid UTF-8; rename it, or choose a folder that holds it");
  } else {
    resolve(pending.context.get(), pending.reply.get(), nlohmann::json(name).dump());
  }
  g_free(name);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  const auto& pending = *static_cast<PendingChoice*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    answer_choice(GTK_FILE_CHOOSER(dialog), pending);
  } else {
    resolve(pending.context.get(), pending.reply.get(), "null");
  }
  // Frees `pending` through the handler's destroy notify once the emission is over.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void free_pending(gpointer data, GClosure* /*closure*/) {
  delete static_cast<PendingChoice*>(data);
}

// ncdu's and gdu's exports are JSON, often gzip-compressed; any name may hold one.
void add_scan_file_filters(GtkFileChooser* chooser) {
  GtkFileFilter* scans = gtk_file_filter_new();
  gtk_file_filter_set_name(scans, "Scan files (ncdu export)");
  for (const char* pattern : {"*.json", "*.json.gz", "*.gz", "*.ncdu"}) {
    gtk_file_filter_add_pattern(scans, pattern);
  }
  gtk_file_chooser_add_filter(chooser, scans); // takes the floating reference
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
}

} // namespace

void choose_path(Host& host, WindowQuestion question, JSCContext* context,
                 WebKitScriptMessageReply* reply) {
  const bool folder = question == WindowQuestion::choose_folder;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      folder ? "Choose a folder" : "Open a scan file", host.window.gtk(),
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, folder ? "_Choose" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, FALSE);
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  if (!folder) {
    add_scan_file_filters(chooser);
  }
  // Answered when the user responds; a dialog closed with the window drops the call unanswered,
  // as the page goes with it.
  auto* pending = new PendingChoice{hold_reply(reply), hold_context(context)};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending, free_pending,
                        static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
}

} // namespace cindral::shell
