// The app:// scheme: the embedded page served from memory with its security headers.
#include "shell/assets.hpp"
#include "shell/host.hpp"
#include "shell/navigation.hpp"

#include <string>

namespace cindral::shell {
namespace {

// The free function of the body's GBytes: the string lives until the last reference to the bytes
// is dropped.
void delete_string(gpointer text) {
  delete static_cast<std::string*>(text);
}

void answer(WebKitURISchemeRequest* request, Served served) {
  const auto headers = response_headers(served);
  // Moved onto the heap so the GBytes can wrap the body without another copy; the bytes own it
  // from here.
  auto* body = new std::string(std::move(served.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), delete_string, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
  // Keeps the type before any parameters: "text/html; charset=utf-8" gives "text/html", and a type
  // with no ';' is kept whole.
  const auto type = served.content_type.substr(0, served.content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers); // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only the local references are dropped here; the request holds its own reference to the
  // response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_app_uri(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such app address: %s",
                                uri == nullptr ? "" : uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The request's path selects the embedded asset that `serve` answers with.
  answer(request, serve(embedded_assets(), webkit_uri_scheme_request_get_path(request)));
}

} // namespace

void register_app_scheme(WebKitWebContext* context) {
  // The string copy gives the scheme a terminating NUL, which a string_view does not guarantee.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), on_app_request,
                                         nullptr, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

} // namespace cindral::shell
