#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/bridge/answer.h"

namespace shell {

struct CommandDeclaration;

// Typed access to one call's argument object. A missing key or a value of another JSON type
// throws ArgumentError, which the dispatcher turns into the call's rejection text.
class Args {
 public:
  // A handler may read only the keys its declaration names.
  Args(const CommandDeclaration& command, Json object);

  [[nodiscard]] std::string text(const char* key) const;
  [[nodiscard]] double number(const char* key) const;
  [[nodiscard]] std::int64_t integer(const char* key) const;
  [[nodiscard]] bool boolean(const char* key) const;
  [[nodiscard]] std::vector<std::string> texts(const char* key) const;
  [[nodiscard]] std::map<std::string, std::string> text_map(const char* key) const;
  // Any JSON value, present under the key.
  [[nodiscard]] const Json& value(const char* key) const;
  [[nodiscard]] bool has(const char* key) const;

 private:
  void check_declared(const char* key) const;
  [[nodiscard]] const Json& require(const char* key) const;
  // The value under `key` as a T, when `fits` holds for it; else the mismatch names `expected`.
  template <typename T>
  [[nodiscard]] T scalar(const char* key, bool (Json::*fits)() const noexcept,
                         const char* expected) const;
  [[noreturn]] void mismatch(const char* key, const Json& value, const char* expected) const;

  const CommandDeclaration* command_;
  Json object_;
};

struct ArgumentError {
  std::string text;
};

}  // namespace shell
