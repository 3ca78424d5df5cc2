// Replies to the page's calls.
#include "shell/replies.hpp"

namespace cindral::shell {

ReplyRef hold_reply(WebKitScriptMessageReply* reply) {
  return {webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref};
}

ContextRef hold_context(JSCContext* context) {
  return {JSC_CONTEXT(g_object_ref(context)), g_object_unref};
}

void reject(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

void resolve(JSCContext* context, WebKitScriptMessageReply* reply, const std::string& json) {
  JSCValue* value = jsc_value_new_from_json(context, json.c_str());
  if (value == nullptr) {
    reject(reply, "the answer is not valid JSON");
    return;
  }
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

} // namespace cindral::shell
