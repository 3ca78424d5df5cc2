// The command channel's host half: checks where a message comes from, answers window operations
// at once, asks the user the window's questions and queues commands for the backend worker;
// answers resolve or reject the page's promise.
#include "shell/bridge_script.hpp"
#include "shell/host.hpp"
#include "shell/navigation.hpp"
#include "shell/replies.hpp"

#include <memory>
#include <string>

namespace cindral::shell {
namespace {

void queue_invocation(Host& host, Invocation call, JSCContext* context,
                      WebKitScriptMessageReply* reply) {
  // The references are dropped on the main thread: after the answer, or when the worker stops
  // with the call still waiting.
  auto held = hold_reply(reply);
  auto in = hold_context(context);
  host.queue->submit(std::move(call), [held, in](const Answer& answer) {
    if (answer.ok) {
      resolve(in.get(), held.get(), answer.text);
    } else {
      reject(held.get(), answer.text);
    }
  });
}

void handle(Host& host, Message message, JSCContext* context, WebKitScriptMessageReply* reply) {
  if (auto* call = std::get_if<Invocation>(&message)) {
    queue_invocation(host, std::move(*call), context, reply);
  } else if (auto* action = std::get_if<WindowAction>(&message)) {
    resolve(context, reply, "null"); // before a close takes the page away
    host.window.perform(*action);
  } else if (const auto* question = std::get_if<WindowQuestion>(&message)) {
    choose_path(host, *question, context, reply);
  } else {
    reject(reply, std::get<core::Error>(message).text);
  }
}

gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  const char* uri = webkit_web_view_get_uri(host.view);
  if (uri == nullptr || !is_app_uri(uri)) {
    reject(reply, foreign_origin_text(uri == nullptr ? "" : uri));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    reject(reply, "malformed message to the window host");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto message = decode_message(text);
  g_free(text);
  handle(host, std::move(message), jsc_value_get_context(value), reply);
  return TRUE;
}

} // namespace

void install_bridge(Host& host, WebKitUserContentManager* manager) {
  const std::string name(kMessageHandlerName);
  const auto signal = "script-message-with-reply-received::" + name;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                         nullptr);
  const char* allow[] = {"app://localhost/*", nullptr};
  const std::string source(kBridgeScript);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

} // namespace cindral::shell
