// The floor of kestul's architecture: a plain GTK window holding a default WebKit web view
// that loads a one-line page embedded as a GResource over a custom scheme. Its one setting is
// the renderer kestul runs WebKit with (software, acceleration off), so that whatever kestul
// adds or saves shows against the floor it actually competes with.
//
//   floor [--webkit-defaults]     the second form leaves that setting too at WebKit's default
//   floor --serve DIR HEIGHT      serves DIR's files instead of its own page, in a window of
//                                 that height: a page that a benchmark writes
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

constexpr int kWidth = 680;
constexpr int kHeight = 72;

// A file of the served folder, with the type its name and first bytes suggest.
void serve_folder(WebKitURISchemeRequest* request, gpointer data) {
  const auto* folder = static_cast<const gchar*>(data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  g_autofree gchar* file_path = g_build_filename(folder, path, nullptr);
  g_autoptr(GError) error = nullptr;
  gchar* contents = nullptr;
  gsize length = 0;
  if (g_file_get_contents(file_path, &contents, &length, &error) == FALSE) {
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autofree gchar* type =
      g_content_type_guess(file_path, reinterpret_cast<const guchar*>(contents), length, nullptr);
  g_autofree gchar* mime = g_content_type_get_mime_type(type);
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime);
}

void serve_embedded(WebKitURISchemeRequest* request, gpointer /*data*/) {
  g_autofree gchar* resource =
      g_strconcat("/dev/kestul/floor", webkit_uri_scheme_request_get_path(request), nullptr);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GInputStream) stream =
      g_resources_open_stream(resource, G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (stream == nullptr) {
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool webkit_defaults = argc > 1 && g_strcmp0(argv[1], "--webkit-defaults") == 0;
  const bool served = argc == 4 && g_strcmp0(argv[1], "--serve") == 0;
  const int height = served ? std::stoi(argv[3]) : kHeight;

  WebKitWebContext* context = webkit_web_context_get_default();
  if (served) {
    webkit_web_context_register_uri_scheme(context, "app", serve_folder, g_strdup(argv[2]), g_free);
  } else {
    webkit_web_context_register_uri_scheme(context, "app", serve_embedded, nullptr, nullptr);
  }
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "app");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  if (!webkit_defaults) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
