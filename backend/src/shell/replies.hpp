// Answering the page's calls: a reply resolves the call's promise with a JSON value or rejects it
// with an error text. Main thread only, like every WebKit object.
#pragma once

#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace cindral::shell {

// A reply and the context its answer is built in, held until a later answer on the main thread.
using ReplyRef = std::shared_ptr<WebKitScriptMessageReply>;
using ContextRef = std::shared_ptr<JSCContext>;

ReplyRef hold_reply(WebKitScriptMessageReply* reply);
ContextRef hold_context(JSCContext* context);

void reject(WebKitScriptMessageReply* reply, const std::string& text);

// Resolves with the JSON text as one string, which the page's half of the channel parses
// (bridge_script.hpp): a value built here instead is copied object by object into the page, and a
// folder's 10 000 rows took seconds that way. Answers are built in the context the message came
// in: making a JavaScript context of our own in this process before the page loads stops the web
// view from loading at all.
void resolve(JSCContext* context, WebKitScriptMessageReply* reply, const std::string& json);

} // namespace cindral::shell
