#include "platform/window/open_uri.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstring>

namespace window {
namespace {

// Over a parent window GTK launches in the background and never reports that nothing could open
// the address, so GIO is asked first whether anything handles it at all.
bool SomethingHandles(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (scheme == nullptr) return false;
  GAppInfo* app = nullptr;
  if (std::strcmp(scheme, "file") == 0) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    app = g_file_query_default_handler(file, nullptr, nullptr);
    g_object_unref(file);
  } else {
    app = g_app_info_get_default_for_uri_scheme(scheme);
  }
  g_free(scheme);
  if (app == nullptr) return false;
  g_object_unref(app);
  return true;
}

}  // namespace

bool OpenUri(GtkWindow* parent, const std::string& uri) {
  if (!SomethingHandles(uri)) {
    std::fprintf(stderr, "Quelmora: nothing on this computer opens %s\n", uri.c_str());
    return false;
  }
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    std::fprintf(stderr, "Quelmora: could not open %s: %s\n", uri.c_str(),
                 error != nullptr ? error->message : "unknown error");
    if (error != nullptr) g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace window
