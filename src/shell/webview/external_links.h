#pragma once

namespace shell {

// Links meant for another window (target "_blank") to web, mail or phone addresses are not
// followed inside the view: the page asks the host to open them with the desktop's handler,
// which checks them against its pattern first.
inline constexpr const char* kExternalLinksScript = R"JS(
document.addEventListener("click", function (event) {
  var link = event.target && event.target.closest ? event.target.closest("a[href]") : null;
  if (!link || link.target !== "_blank") return;
  var url = link.href;
  if (!/^(https?:\/\/|mailto:|tel:)/.test(url)) return;
  event.preventDefault();
  window.webkit.messageHandlers.bridge
    .postMessage(JSON.stringify({ cmd: "shell|open", args: { url: url } }))
    .catch(function () {});
}, true);
)JS";

}  // namespace shell
