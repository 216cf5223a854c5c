#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/command_table.h"
#include "shell/core/result.h"
#include "shell/events/event_hub.h"
#include "shell/window/window.h"
#include "shell/window/window_types.h"

namespace shell {

// Where the page comes from.
struct ContentDefinition {
  std::string scheme;                   // custom scheme serving the embedded files, e.g. "app"
  std::string host;                     // e.g. "localhost"
  std::string resource_prefix;          // GResource path of the embedded files
  std::string index_document;           // e.g. "index.html"
  std::string dev_server_url;           // when set, the page is loaded from here instead
  std::string page_events_receiver;     // the page's global object that takes host events
  std::string content_security_policy;  // sent with the embedded files
};

// Everything fixed about an application when it is built.
struct ApplicationDefinition {
  std::string id;  // reverse-domain identifier, also the session-bus name
  std::string product_name;
  std::string version;
  ContentDefinition content;
  WindowDefinition window;
  std::set<std::string, std::less<>> permissions;
  std::vector<std::string> user_scripts;
  // Lower-case schemes of the URLs the program may be opened with; the command line takes
  // nothing else.
  std::vector<std::string> url_schemes;
};

// A single-instance desktop application with one window showing the page. Launching the
// program again while it runs reopens the running instance, or with URLs opens them there; the
// second process exits at once.
class Application {
 public:
  using Setup = std::function<Status(Application&)>;
  using Reopen = std::function<void(Application&)>;
  using Open = std::function<void(Application&, std::vector<std::string> urls)>;
  // Work that must finish before the program ends; calls `finished` when it has.
  using BeforeQuit = std::function<void(std::function<void()> finished)>;

  explicit Application(ApplicationDefinition definition);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Runs once, after the window exists and before the first user event; a failure stops the
  // start with "Failed to setup app: " and the error.
  void on_setup(Setup setup);
  void on_reopen(Reopen reopen);
  // Runs when the program is opened with URLs: after the setup step when they started it, or
  // in the running instance when it is launched again with them (which is not a reopen).
  void on_open(Open open);
  // Runs once on every way out: quit(), the window closing (asked by the page or by the window
  // manager), or SIGTERM, SIGINT or SIGHUP (what a desktop session sends as it ends), after
  // the page has handed over what it has not written yet (see ExitHandover), or 500 ms. The
  // program ends when the work has finished; a second signal meanwhile ends it at once.
  void on_before_quit(BeforeQuit before_quit);

  // Runs the event loop; returns the process's exit status. An argument other than
  // "--automation" or a URL of the definition's schemes ends the program at once, with status 2
  // and a line on standard error saying so.
  int run(int argc, char** argv);
  // Hides the window, has the page hand over what it holds, finishes the before-quit work, then
  // ends the event loop.
  void quit();

  [[nodiscard]] Window* window(std::string_view label);
  CommandTable& commands();
  EventHub& events();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
