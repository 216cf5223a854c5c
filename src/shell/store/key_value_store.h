#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/glib/result.h"

namespace shell {

// Named JSON files in one directory. Each file is one JSON object of keys and values, held in
// memory once opened and written to disk only on save. Main thread only.
class KeyValueStore {
 public:
  using Value = nlohmann::json;
  using Saved = std::function<void(Status)>;

  // The directory is created, readable by the user only, when the first file is opened.
  explicit KeyValueStore(std::filesystem::path directory);
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;
  ~KeyValueStore();

  // Opens a file by its plain name, empty when it does not exist yet. A file that is not a JSON
  // object fails with the reason and stays untouched: no save ever writes over it. Every other
  // operation opens its file the same way first.
  Status load(const std::string& name);
  // Values read are copies: changing one changes nothing stored.
  Result<std::optional<Value>> get(const std::string& name, const std::string& key);
  Status set(const std::string& name, const std::string& key, const Value& value);
  Result<bool> has(const std::string& name, const std::string& key);
  // Whether the key was there.
  Result<bool> remove(const std::string& name, const std::string& key);
  Status clear(const std::string& name);
  Result<std::vector<std::string>> keys(const std::string& name);
  Result<std::vector<Value>> values(const std::string& name);
  Result<std::vector<std::pair<std::string, Value>>> entries(const std::string& name);
  Result<std::size_t> length(const std::string& name);
  // Writes the file, indented by two spaces, atomically and durably. The main thread only takes
  // the members as they are now; serialising and writing happen on a worker, which serialises
  // only the members changed since the last save and reuses the text of the others. Saves of
  // one file reach the disk in call order; `saved` runs on the main loop once the data is
  // durable.
  void save(const std::string& name, Saved saved);
  // Replaces what is held with what the file holds now (a save still being written is not
  // waited for). If the file is no longer a JSON object it is forgotten, so that no save
  // writes over it.
  Status reload(const std::string& name);

 private:
  using Document = nlohmann::ordered_json;
  // A member's text in the file, filled in by the first save after the member changed.
  struct MemberText {
    std::shared_ptr<const std::string> text;
  };
  // Values are never changed in place: a change replaces the value and its text, so a save
  // shares them instead of copying, and never writes a stale text.
  struct Member {
    std::string key;
    std::shared_ptr<const Document> value;
    std::shared_ptr<MemberText> text = std::make_shared<MemberText>();
  };
  using Members = std::vector<Member>;  // in insertion order
  // One member as a save found it: its text, or its value for the worker to serialise.
  struct SavedMember {
    std::string key;
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const Document> value;
  };
  using SavedMembers = std::vector<SavedMember>;
  struct PendingSave {
    std::shared_ptr<SavedMembers> members;           // as they were when save was called
    std::vector<std::shared_ptr<MemberText>> texts;  // where each member's text is kept
    Saved saved;
  };
  struct SaveQueue {
    std::deque<PendingSave> waiting;
    bool writing = false;
  };

  Result<Members*> open(const std::string& name);
  template <typename T, typename Use>
  Result<T> with_members(const std::string& name, Use use);
  [[nodiscard]] Result<Members> read(const std::string& name) const;
  void write_next(const std::string& name);

  std::filesystem::path directory_;
  std::map<std::string, Members, std::less<>> files_;
  std::map<std::string, SaveQueue, std::less<>> saves_;
  // Expires with the store; writes finishing later find it gone and leave it alone.
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

}  // namespace shell
