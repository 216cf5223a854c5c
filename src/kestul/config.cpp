#include "kestul/config.h"

#include "kestul/build_settings.h"
#include "shell/webview/external_links.h"

namespace kestul {

Configuration make_configuration() {
  Configuration config;
  shell::ApplicationDefinition& app = config.application;
  app.id = "dev.kestul.Kestul";
  app.product_name = "kestul";
  app.version = build::kVersion;
  app.content = {
      .scheme = "app",
      .host = "localhost",
      .resource_prefix = "/dev/kestul/interface",
      .index_document = "index.html",
      .dev_server_url = build::kDevServerUrl,
      .page_events_receiver = "__kestulHost",
      // The page runs nothing but its own files: no inline script, no eval, and no connection
      // but to the product service; its one worker (the Markdown renderer) is one of its files.
      // Pictures in answers may come from anywhere on the web; the style sheet carries its
      // smallest face file as a data URL.
      .content_security_policy =
          std::string("default-src 'self'; script-src 'self'; worker-src 'self'; ") +
          "style-src 'self'; " +
          "font-src 'self' data:; img-src 'self' data: https: http:; connect-src 'self' " +
          build::kServiceBaseUrl + "; object-src 'none'; base-uri 'none'; form-action 'none'",
  };
  app.window = {
      .label = "main",
      .title = "kestul",
      .width = 680,
      .height = 72,
      .resizable = false,
      .decorations = false,
      .always_on_top = true,
      .skip_taskbar = true,
      .visible = true,
      .focused = true,
      .drag_drop = true,
      .background = "#F5F5F5",
  };
  // What the page calls, and nothing more (the build writes the page's command client from
  // the commands these grant); everything else is refused before it reaches a handler.
  // Windows: only hiding; processes: only the programs below.
  app.permissions = {
      "spotlight:default",    "tray:default", "secrets:default", "local-llm:default",
      "event:default",        "window:hide",  "path:default",    "process:spawn",
      "process:write",        "process:kill", "shell:open",      "store:default",
      "notification:default",
  };
  app.user_scripts = {shell::kExternalLinksScript};
  // The desktop entry hands the program "kestul:" URLs; it does nothing with them but announce
  // them to the page.
  app.url_schemes = {"kestul"};
  config.service_base_url = build::kServiceBaseUrl;
  // The script runtime runs the sidecar and nothing else: no other script, no options, and no
  // variables beyond the one that names the agent's program.
  config.spawnable_programs = {{
      .program = build::kSidecarRuntime,
      .arguments = {build::kSidecarScript},
      .environment = {{"KESTUL_CLAUDE_CLI_PATH", build::kAgentProgram}},
  }};
  config.updater = {
      .endpoint = config.service_base_url +
                  "/api/releases/latest?target={{target}}&arch={{arch}}"
                  "&current_version={{current_version}}",
      .current_version = app.version,
      .public_key = build::kUpdatePublicKey,
      .install_dir = {},
      .install_marker = build::kInstallMarker,
      .package_marker = build::kPackageMarker,
      .release_name = "kestul",
  };
  return config;
}

}  // namespace kestul
