#include "shell/webview/webkit_web_view.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>

#include "shell/dragdrop/gtk_file_drop.h"
#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"
#include "shell/scheme/embedded_scheme.h"

namespace shell {

struct WebKitWebViewHost::Impl {
  WebViewOptions options;
  Ref<WebKitWebContext> context;
  Ref<WebKitUserContentManager> content_manager;
  Ref<WebKitWebView> view;  // also owned by its container once packed
  MessageHandler message_handler;
  std::vector<SignalConnection> connections;
  std::unique_ptr<GtkFileDropTarget> file_drop;

  [[nodiscard]] bool allows_navigation(const char* uri) const;

  // The view's signals, one concern each; each callback gets this Impl as its data.
  void connect_page_messages();
  void connect_navigation_policy();
  void connect_close();
  void connect_automation();

  static gboolean on_page_message(WebKitUserContentManager* manager, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_close(WebKitWebView* view, gpointer data);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer data);
  static GtkWidget* on_automation_create_web_view(WebKitAutomationSession* session, gpointer data);
};

namespace {

// The page's pending call: settled once with the answer, or rejected when dropped unsettled
// (the program quitting with the call under way), so that its promise always settles.
class PageReply {
 public:
  PageReply(JSCContext* js, WebKitScriptMessageReply* reply)
      : js_(Ref<JSCContext>::retain(js)), reply_(webkit_script_message_reply_ref(reply)) {}
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  PageReply(PageReply&&) = delete;
  PageReply& operator=(PageReply&&) = delete;
  ~PageReply() {
    if (reply_) {
      guarded([this] { settle(Answer::failure("command ended without an answer")); });
    }
  }

  void settle(const Answer& answer) {
    const Unique<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply(
        reply_.release());
    if (!reply) {
      return;
    }
    if (!answer) {
      webkit_script_message_reply_return_error_message(reply.get(), answer.error().c_str());
      return;
    }
    // The page parses the text; a JSON string crosses the boundary faster than a value tree.
    const std::string text = answer->text();
    // From bytes: a large text turns into a JS string many times faster than from a C string.
    const UniqueBytes bytes(g_bytes_new(text.data(), text.size()));
    auto value = Ref<JSCValue>::adopt(jsc_value_new_string_from_bytes(js_.get(), bytes.get()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }

 private:
  Ref<JSCContext> js_;
  Unique<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
};

// The view shows the application's own page, not the web's: its web process needs no watch on
// its memory every half minute. Each check reads the process's whole memory map, which was
// most of what the program did while it waited hidden.
constexpr guint kMemoryCheckIntervalSeconds = 600;

// Nothing the page does needs persistent web storage: the host keeps the user's data.
WebKitWebContext* new_web_context() {
  Unique<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> memory(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_poll_interval(memory.get(), kMemoryCheckIntervalSeconds);
  const Ref<WebKitWebsiteDataManager> data =
      Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                         data.get(), "memory-pressure-settings", memory.get(),
                                         nullptr));
}

GdkRGBA parse_colour(const std::string& text) {
  GdkRGBA colour{1, 1, 1, 1};
  if (!text.empty()) {
    gdk_rgba_parse(&colour, text.c_str());
  }
  return colour;
}

// The page's scripts injected at document start in every frame, and its "bridge" handler.
WebKitUserContentManager* new_content_manager(const std::vector<std::string>& user_scripts) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (const std::string& source : user_scripts) {
    Unique<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bridge",
                                                                         nullptr);
  return manager;
}

WebKitSettings* new_settings(bool developer_extras) {
  WebKitSettings* settings = webkit_settings_new();
  // Without a compositor the accelerated renderer leaves uncovered parts unpainted; the
  // software path repaints them, starts sooner and uses less memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, developer_extras ? TRUE : FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  return settings;
}

}  // namespace

bool WebKitWebViewHost::Impl::allows_navigation(const char* uri) const {
  if (uri == nullptr) {
    return false;
  }
  std::string_view target(uri);
  if (target == "about:blank") {
    return true;
  }
  return std::ranges::any_of(options.allowed_origins, [target](const std::string& origin) {
    return target.starts_with(origin);
  });
}

// The page's call through the "bridge" handler: a JSON text, answered once through `reply`.
gboolean WebKitWebViewHost::Impl::on_page_message(WebKitUserContentManager* /*manager*/,
                                                  JSCValue* value, WebKitScriptMessageReply* reply,
                                                  gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // Shared by the copies of the answering function; the last one to go settles it.
  auto pending = std::make_shared<PageReply>(jsc_value_get_context(value), reply);
  guarded([&] {
    if (jsc_value_is_string(value) == FALSE || !self->message_handler) {
      pending->settle(Answer::failure("malformed request: expected a JSON text"));
      return;
    }
    const UniqueChars text(jsc_value_to_string(value));
    self->message_handler(
        text.get(), [pending](const Answer& answer) { guarded([&] { pending->settle(answer); }); });
  });
  return TRUE;
}

// The window shows the interface and nothing else: links meant for the browser are handed to
// the desktop by the page, dropped files and stray navigations go nowhere.
gboolean WebKitWebViewHost::Impl::on_decide_policy(WebKitWebView* /*view*/,
                                                   WebKitPolicyDecision* decision,
                                                   WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return FALSE;
  }
  const auto* self = static_cast<const Impl*>(data);
  bool allowed = false;
  guarded([&] {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
              self->allows_navigation(webkit_uri_request_get_uri(request));
  });
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void WebKitWebViewHost::Impl::on_close(WebKitWebView* /*view*/, gpointer data) {
  const auto* self = static_cast<const Impl*>(data);
  if (self->options.on_close) {
    guarded(self->options.on_close);
  }
}

// The automation session drives the one existing view; it never opens windows of its own.
GtkWidget* WebKitWebViewHost::Impl::on_automation_create_web_view(
    WebKitAutomationSession* /*session*/, gpointer data) {
  return GTK_WIDGET(static_cast<const Impl*>(data)->view.get());
}

void WebKitWebViewHost::Impl::on_automation_started(WebKitWebContext* /*context*/,
                                                    WebKitAutomationSession* session,
                                                    gpointer data) {
  auto* self = static_cast<Impl*>(data);
  guarded([&] {
    Unique<WebKitApplicationInfo, webkit_application_info_unref> info(
        webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->options.application_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    self->connections.push_back(SignalConnection::connect(
        session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self));
  });
}

void WebKitWebViewHost::Impl::connect_page_messages() {
  connections.push_back(SignalConnection::connect(content_manager.get(),
                                                  "script-message-with-reply-received::bridge",
                                                  G_CALLBACK(on_page_message), this));
}

void WebKitWebViewHost::Impl::connect_navigation_policy() {
  connections.push_back(
      SignalConnection::connect(view.get(), "decide-policy", G_CALLBACK(on_decide_policy), this));
}

void WebKitWebViewHost::Impl::connect_close() {
  connections.push_back(SignalConnection::connect(view.get(), "close", G_CALLBACK(on_close), this));
}

void WebKitWebViewHost::Impl::connect_automation() {
  webkit_web_context_set_automation_allowed(context.get(), TRUE);
  connections.push_back(SignalConnection::connect(context.get(), "automation-started",
                                                  G_CALLBACK(on_automation_started), this));
}

WebKitWebViewHost::WebKitWebViewHost(WebViewOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& self = *impl_;
  self.options = std::move(options);

  self.context = Ref<WebKitWebContext>::adopt(new_web_context());
  webkit_web_context_set_cache_model(self.context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  serve_embedded_scheme(self.context.get(), self.options.embedded);
  self.content_manager =
      Ref<WebKitUserContentManager>::adopt(new_content_manager(self.options.user_scripts));
  const auto settings = Ref<WebKitSettings>::adopt(new_settings(self.options.developer_extras));
  self.view = Ref<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", self.context.get(), "user-content-manager",
      self.content_manager.get(), "settings", settings.get(), "is-controlled-by-automation",
      self.options.automation ? TRUE : FALSE, nullptr)));
  GdkRGBA background = parse_colour(self.options.background);
  webkit_web_view_set_background_color(self.view.get(), &background);
  if (!self.options.drag_drop) {
    gtk_drag_dest_unset(GTK_WIDGET(self.view.get()));
  }

  self.connect_page_messages();
  self.connect_navigation_policy();
  self.connect_close();
  if (self.options.automation) {
    self.connect_automation();
  }
}

WebKitWebViewHost::~WebKitWebViewHost() = default;

GtkWidget* WebKitWebViewHost::widget() const { return GTK_WIDGET(impl_->view.get()); }

void WebKitWebViewHost::load(const std::string& uri) {
  webkit_web_view_load_uri(impl_->view.get(), uri.c_str());
}

void WebKitWebViewHost::evaluate(const std::string& script, Evaluated evaluated) {
  webkit_web_view_evaluate_javascript(
      impl_->view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
      nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Evaluated> evaluated(static_cast<Evaluated*>(data));
        UniqueError error;
        auto value = Ref<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, out(error)));
        if (error) {
          g_debug("script in the page failed: %s", error->message);
        }
        if (*evaluated) {
          guarded(*evaluated);
        }
      },
      std::make_unique<Evaluated>(std::move(evaluated)).release());
}

void WebKitWebViewHost::on_message(MessageHandler handler) {
  impl_->message_handler = std::move(handler);
}

void WebKitWebViewHost::on_file_drag(FileDragHandler handler) {
  if (impl_->options.drag_drop) {
    impl_->file_drop = std::make_unique<GtkFileDropTarget>(widget(), std::move(handler));
  }
}

}  // namespace shell
