// Replies to the page's calls.
#include "shell/replies.hpp"

namespace cindral::shell {

ReplyRef hold_reply(WebKitScriptMessageReply* reply) {
  // Takes a reference so the reply outlives the signal handler; the last copy of the pointer drops
  // it.
  return {webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref};
}

ContextRef hold_context(JSCContext* context) {
  // Same for the context, released with g_object_unref.
  return {JSC_CONTEXT(g_object_ref(context)), g_object_unref};
}

void reject(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

void resolve(JSCContext* context, WebKitScriptMessageReply* reply, const std::string& json) {
  // The text is handed over as a string built from raw bytes, so text that is not UTF-8 is refused
  // before it can reach the page.
  if (g_utf8_validate(json.data(), static_cast<gssize>(json.size()), nullptr) == FALSE) {
    reject(reply, "the answer is not valid JSON");
    return;
  }
  // g_bytes_new copies the text, so `json` may go once this returns.
  GBytes* bytes = g_bytes_new(json.data(), json.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

} // namespace cindral::shell
