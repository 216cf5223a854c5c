#include "shell/bridge/answer.h"

#include <utility>

#include "shell/json/parse_json.h"

namespace shell {

AnswerValue AnswerValue::json_text(std::shared_ptr<const std::string> text) {
  AnswerValue answer(nullptr);
  answer.text_ = std::move(text);
  return answer;
}

std::string AnswerValue::text() const {
  if (text_) {
    return *text_;
  }
  // Invalid UTF-8 in a text from elsewhere (a process, a file name) must not fail the answer.
  return value_.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json AnswerValue::value() const { return text_ ? parse_json<Json>(*text_) : value_; }

}  // namespace shell
