#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/core/result.h"

namespace shell {

using Json = nlohmann::json;

// A call's successful answer: a JSON value, or the JSON text of a value the host already holds,
// which goes to the page as it is. A stored thread runs to hundreds of kilobytes, and writing
// it out again would be most of the cost of reading it.
class AnswerValue {
 public:
  AnswerValue(Json value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // `text` must be JSON text.
  static AnswerValue json_text(std::shared_ptr<const std::string> text);

  // What the page receives.
  [[nodiscard]] std::string text() const;
  // The value itself, parsed from the text when the answer is text.
  [[nodiscard]] Json value() const;

 private:
  Json value_;
  std::shared_ptr<const std::string> text_;
};

using Answer = Result<AnswerValue>;

}  // namespace shell
