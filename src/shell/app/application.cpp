#include "shell/app/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/command_line.h"
#include "shell/bridge/dispatcher.h"
#include "shell/bridge/permissions.h"
#include "shell/core/worker_pool.h"
#include "shell/dragdrop/drag_event.h"
#include "shell/events/exit_handover.h"
#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"
#include "shell/scheme/embedded_assets.h"
#include "shell/webview/webkit_web_view.h"
#include "shell/window/focus_event.h"
#include "shell/window/gtk_window.h"

namespace shell {
namespace {

// How long the way out waits for the page to hand over what it has not written yet.
constexpr std::chrono::milliseconds kPageHandoverLimit{500};

}  // namespace

struct Application::Impl {
  explicit Impl(ApplicationDefinition def)
      : definition(std::move(def)),
        permissions(definition.permissions),
        assets(definition.content.resource_prefix, definition.content.index_document),
        events(definition.content.page_events_receiver,
               [this](const std::string& script, EventHub::Delivered delivered) {
                 if (window) {
                   window->web_view().evaluate(script, std::move(delivered));
                 } else {
                   delivered();
                 }
               }),
        dispatcher(commands, permissions, workers),
        exit_handover(events, kPageHandoverLimit) {}

  ApplicationDefinition definition;
  CommandTable commands;
  PermissionSet permissions;
  WorkerPool workers;
  EmbeddedAssets assets;
  EventHub events;
  Dispatcher dispatcher;
  ExitHandover exit_handover;
  Ref<GtkApplication> gtk;
  std::unique_ptr<GtkWindowHost> window;
  Setup setup;
  Reopen reopen;
  Open open;
  BeforeQuit before_quit;
  bool quitting = false;
  std::vector<guint> signal_sources;
  bool automation = false;
  int exit_status = 0;

  [[nodiscard]] std::string start_uri() const {
    const ContentDefinition& content = definition.content;
    if (!content.dev_server_url.empty()) {
      return content.dev_server_url;
    }
    return content.scheme + "://" + content.host + "/" + content.index_document;
  }

  [[nodiscard]] std::string origin() const {
    const ContentDefinition& content = definition.content;
    return content.dev_server_url.empty() ? content.scheme + "://" + content.host + "/"
                                          : content.dev_server_url;
  }

  void create_window(Application& owner);
  void watch_termination_signals(Application& owner);
  void stop_watching_signals();
  void start(Application& owner);
  void activate(Application& owner);
  void opened(Application& owner, std::vector<std::string> urls);
};

void Application::Impl::create_window(Application& owner) {
  WebViewOptions options;
  options.start_uri = start_uri();
  if (definition.content.dev_server_url.empty()) {
    options.embedded =
        EmbeddedScheme{.name = definition.content.scheme,
                       .assets = &assets,
                       .content_security_policy = definition.content.content_security_policy};
  }
  options.allowed_origins = {origin()};
  options.user_scripts = definition.user_scripts;
  options.background = definition.window.background;
  options.automation = automation;
  options.developer_extras = !definition.content.dev_server_url.empty();
  options.drag_drop = definition.window.drag_drop;
  options.application_name = definition.product_name;
  options.on_close = [&owner] { owner.quit(); };

  auto view = std::make_unique<WebKitWebViewHost>(options);
  view->on_message([this](std::string_view message, WebView::Reply reply) {
    dispatcher.dispatch(message, std::move(reply));
  });
  window = std::make_unique<GtkWindowHost>(gtk.get(), definition.window, std::move(view));
  // The window manager's close (a close button, Alt+F4) is a way out like the others.
  window->on_close_request([&owner] { owner.quit(); });
  window->on_focus_change([this](bool focused) {
    events.emit(kWindowFocusEvent.name, Json{{"focused", focused}});
  });
  window->web_view().on_file_drag(
      [this](const FileDrag& drag) { events.emit(kDragDropEvent.name, drag_event_payload(drag)); });
  window->web_view().load(options.start_uri);
}

void Application::Impl::activate(Application& owner) {
  if (!window) {
    start(owner);
  } else if (reopen) {
    reopen(owner);
  }
}

void Application::Impl::opened(Application& owner, std::vector<std::string> urls) {
  if (!window) {
    start(owner);
  }
  if (open && !quitting) {
    open(owner, std::move(urls));
  }
}

void Application::Impl::start(Application& owner) {
  create_window(owner);
  if (setup) {
    Status status = setup(owner);
    if (!status) {
      std::fprintf(stderr, "Failed to setup app: %s\n", status.error().c_str());
      exit_status = 101;
      owner.quit();
    }
  }
}

Application::Application(ApplicationDefinition definition)
    : impl_(std::make_unique<Impl>(std::move(definition))) {}

Application::~Application() = default;

void Application::on_setup(Setup setup) { impl_->setup = std::move(setup); }

void Application::on_reopen(Reopen reopen) { impl_->reopen = std::move(reopen); }

void Application::on_open(Open open) { impl_->open = std::move(open); }

void Application::on_before_quit(BeforeQuit before_quit) {
  impl_->before_quit = std::move(before_quit);
}

void Application::Impl::watch_termination_signals(Application& owner) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources.push_back(g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          auto* owner = static_cast<Application*>(data);
          // With its sources gone, GLib gives each signal back its default action: a second
          // one ends the program at once, however long the way out takes.
          owner->impl_->stop_watching_signals();
          guarded([owner] { owner->quit(); });
          return G_SOURCE_REMOVE;
        },
        &owner));
  }
}

void Application::Impl::stop_watching_signals() {
  for (const guint source : std::exchange(signal_sources, {})) {
    if (GSource* found = g_main_context_find_source_by_id(nullptr, source)) {
      g_source_destroy(found);
    }
  }
}

int Application::run(int argc, char** argv) {
  const std::span<const char* const> arguments(argv + 1, argc > 0 ? argc - 1 : 0);
  const CommandLine line = read_command_line(arguments, impl_->definition.url_schemes);
  for (const std::string& argument : line.refused) {
    std::fprintf(stderr, "%s\n", refusal(argument, impl_->definition.url_schemes).c_str());
  }
  if (!line.refused.empty()) {
    return 2;
  }
  // A WebDriver session starts the program with this flag; only then may it be automated.
  impl_->automation = line.automation;
  // Placement, keep-above and focus tracking work only on X11, so a Wayland session runs the
  // window through Xwayland. Unlike setting GDK_BACKEND, this stays out of the environment
  // that programs started from here inherit. A GDK_BACKEND the user set still wins.
  if (g_getenv("GDK_BACKEND") == nullptr) {
    gdk_set_allowed_backends("x11");
  }
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fprintf(stderr, "error while building application: cannot open the display\n");
    return 101;
  }
  impl_->gtk = Ref<GtkApplication>::adopt(
      gtk_application_new(impl_->definition.id.c_str(), G_APPLICATION_HANDLES_OPEN));
  SignalConnection activation = SignalConnection::connect(
      impl_->gtk.get(), "activate", G_CALLBACK((+[](GApplication*, gpointer data) {
        auto* self = static_cast<Application*>(data);
        guarded([self] { self->impl_->activate(*self); });
      })),
      this);
  SignalConnection opening = SignalConnection::connect(
      impl_->gtk.get(), "open",
      G_CALLBACK((+[](GApplication*, GFile** files, gint count, gchar*, gpointer data) {
        auto* self = static_cast<Application*>(data);
        guarded([self, files, count] {
          std::vector<std::string> urls;
          for (GFile* file : std::span(files, static_cast<std::size_t>(count))) {
            urls.emplace_back(UniqueChars(g_file_get_uri(file)).get());
          }
          self->impl_->opened(*self, std::move(urls));
        });
      })),
      this);
  impl_->watch_termination_signals(*this);
  // GApplication hands the URLs to the running instance, or to this one's "open" when it is
  // the first; with none it activates.
  std::vector<char*> args{argv[0]};
  for (const std::string& url : line.urls) {
    args.push_back(const_cast<char*>(url.c_str()));
  }
  args.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(impl_->gtk.get()), static_cast<int>(args.size() - 1),
                                 args.data());
  impl_->stop_watching_signals();
  impl_->window.reset();
  // The commands still running use facilities that their owner ends once this returns.
  impl_->workers.wait_idle();
  return impl_->exit_status != 0 ? impl_->exit_status : status;
}

void Application::quit() {
  if (!impl_->gtk || std::exchange(impl_->quitting, true)) {
    return;
  }
  auto end_loop = [gtk = impl_->gtk] { g_application_quit(G_APPLICATION(gtk.get())); };
  if (!impl_->before_quit) {
    end_loop();
    return;
  }
  if (impl_->window) {
    impl_->window->hide();  // gone at once for the user, however long saving takes
  }
  // What the page still holds is handed over first, so that the work saves it too. It is asked
  // once the output that children wrote before now has been read and sent on to it: a signal
  // can be dispatched before the read of a pipe that was already full.
  post(
      [this, end_loop = std::move(end_loop)]() mutable {
        impl_->exit_handover.request(
            [this, end_loop = std::move(end_loop)] { impl_->before_quit(end_loop); });
      },
      G_PRIORITY_DEFAULT + 1);
}

Window* Application::window(std::string_view label) {
  Window* window = impl_->window.get();
  return window != nullptr && window->label() == label ? window : nullptr;
}

CommandTable& Application::commands() { return impl_->commands; }

EventHub& Application::events() { return impl_->events; }

}  // namespace shell
