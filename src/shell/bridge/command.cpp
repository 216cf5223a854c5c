/*
 * Matches keys against a command's declared arguments and turns what a handler throws into a
 * failed answer.
 */
#include "shell/bridge/command.h"

#include <algorithm>
#include <exception>
#include <string>

namespace shell {

// Unused slots of the fixed-size array are empty and yield an empty key, so an empty key has to be
// ruled out first.
bool CommandDeclaration::declares(std::string_view key) const {
  return !key.empty() && std::ranges::find(arguments, key, argument_key) != arguments.end();
}

Answer answer_guarded(const std::function<Answer()>& body) {
  try {
    return body();
  } catch (const ArgumentError& error) {
    return Answer::failure(error.text);
  } catch (const std::exception& error) {
    return Answer::failure(std::string("internal error: ") + error.what());
  }
}

}  // namespace shell
