#pragma once

#include <functional>
#include <string>

#include "shell/bridge/answer.h"
#include "shell/dragdrop/file_drag.h"

namespace shell {

// The page side of a window: loads the interface, carries bridge messages from the page and
// runs scripts in it. Main thread only.
class WebView {
 public:
  using Reply = std::function<void(Answer)>;
  using MessageHandler = std::function<void(std::string_view message, Reply reply)>;
  // Called once the page has run an evaluated script, or could not run it.
  using Evaluated = std::function<void()>;

  virtual ~WebView() = default;
  virtual void load(const std::string& uri) = 0;
  virtual void evaluate(const std::string& script, Evaluated evaluated) = 0;
  virtual void on_message(MessageHandler handler) = 0;
  // Called at each step of another program dragging files over the view, when the view takes
  // drops at all; the page sees none of these drags.
  virtual void on_file_drag(FileDragHandler handler) = 0;
};

}  // namespace shell
