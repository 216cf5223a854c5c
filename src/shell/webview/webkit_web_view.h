#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/scheme/embedded_scheme.h"
#include "shell/webview/web_view.h"

namespace shell {

struct WebViewOptions {
  // Where the page comes from: an embedded scheme, or a development server's address.
  std::string start_uri;
  EmbeddedScheme embedded;
  std::vector<std::string> allowed_origins;  // navigation outside these never happens
  std::vector<std::string> user_scripts;     // injected at document start in every frame
  std::string background;                    // CSS colour under the page
  bool automation = false;                   // driven by a WebDriver session
  bool developer_extras = false;
  bool drag_drop = true;
  std::string application_name;
  std::function<void()> on_close;  // the page or the automation session asked to close
};

// WebKitGTK implementation of the web view. The widget is owned by its GTK container.
class WebKitWebViewHost final : public WebView {
 public:
  explicit WebKitWebViewHost(WebViewOptions options);
  WebKitWebViewHost(const WebKitWebViewHost&) = delete;
  WebKitWebViewHost& operator=(const WebKitWebViewHost&) = delete;
  ~WebKitWebViewHost() override;

  [[nodiscard]] GtkWidget* widget() const;
  void load(const std::string& uri) override;
  void evaluate(const std::string& script, Evaluated evaluated) override;
  void on_message(MessageHandler handler) override;
  void on_file_drag(FileDragHandler handler) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
