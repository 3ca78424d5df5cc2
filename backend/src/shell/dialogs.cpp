// window.alert and window.confirm as GTK message boxes over the window. The page waits until the
// box is answered; Cancel or closing the box is false. With automation on, WebKit's own script
// dialogs stay, because WebDriver can accept and dismiss only those.
#include "shell/host.hpp"

namespace cindral::shell {
namespace {

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* dialog = static_cast<WebKitScriptDialog*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  }
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean on_script_dialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (host.options.automation ||
      (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)) {
    return FALSE;
  }
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(
      host.window.gtk(),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), "Cindral");
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // Answered asynchronously: the page's script stays blocked until the dialog is closed.
  g_signal_connect(box, "response", G_CALLBACK(on_response), webkit_script_dialog_ref(dialog));
  gtk_widget_show(box);
  return TRUE;
}

} // namespace

void install_dialogs(Host& host) {
  g_signal_connect(host.view, "script-dialog", G_CALLBACK(on_script_dialog), &host);
}

} // namespace cindral::shell
