// The page-side half of the command channel, injected at document start into the top frame of
// the app origin: a frozen window.__cindral over the "cindral" script message handler.
#pragma once

#include <string_view>

namespace cindral::shell {

inline constexpr std::string_view kMessageHandlerName = "cindral";

// Every call answers with a promise; a message that cannot be written (a cyclic argument object)
// rejects instead of throwing. The host answers with JSON text, parsed here. The handler is
// captured before any page script runs. Long jobs report to the page the other way, as
// "cindral:job" events on window (job_events.hpp). `platform` picks the page's words (Trash, Show
// in Files); this host only runs on Linux.
inline constexpr std::string_view kBridgeScript = R"js((() => {
  "use strict";
  const handler = window.webkit.messageHandlers.cindral;
  const parse = JSON.parse;
  const post = (message) => {
    try {
      return handler.postMessage(JSON.stringify(message)).then((text) => parse(text));
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const host = Object.freeze({
    platform: "linux",
    invoke: (name, args) => post({ invoke: String(name), args: args === undefined ? {} : args }),
    minimize: () => post({ window: "minimize" }),
    toggleMaximize: () => post({ window: "toggleMaximize" }),
    close: () => post({ window: "close" }),
    startDragging: () => post({ window: "startDragging" }),
    chooseFolder: () => post({ window: "chooseFolder" }),
    chooseScanFile: () => post({ window: "chooseScanFile" }),
  });
  Object.defineProperty(window, "__cindral", { value: host, enumerable: false, configurable: false, writable: false });
})();)js";

} // namespace cindral::shell
