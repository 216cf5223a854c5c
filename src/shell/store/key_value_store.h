#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/result.h"
#include "shell/core/worker_pool.h"

namespace shell {

// Named JSON files in one directory. Each file is one JSON object of keys and values, held in
// memory once opened and written to disk only on save. Main thread only.
class KeyValueStore {
 public:
  using Value = nlohmann::json;
  using Saved = std::function<void(Status)>;
  using Loaded = std::function<void(Status)>;

  // The directory is created, readable by the user only, when the first file is opened.
  explicit KeyValueStore(std::filesystem::path directory);
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;
  ~KeyValueStore();

  // Opens a file by its plain name, empty when it does not exist yet, reading and parsing it on
  // a worker; `loaded` runs on the main loop once it is held, at once when it already is. Loads
  // of a file being read wait for that read. A file that is not a JSON object fails with the
  // reason and stays untouched: no save ever writes over it. A worker then writes out the text
  // of each member as loaded, for reads and for the first save.
  void load(const std::string& name, Loaded loaded);
  // Whether the file is held and not being read. Operations on a file not held read it
  // on the calling thread, so callers that must not block load it first.
  [[nodiscard]] bool held(const std::string& name) const;
  // A value's JSON text as the file shows it (indented to its place in the file); a null
  // pointer when the key is missing.
  Result<std::shared_ptr<const std::string>> get_json(const std::string& name,
                                                      const std::string& key);
  // Values read are copies: changing one changes nothing stored.
  Status set(const std::string& name, const std::string& key, const Value& value);
  // Whether the key was there.
  Result<bool> remove(const std::string& name, const std::string& key);
  // Writes the file, indented by two spaces, atomically and durably. The main thread only takes
  // the members as they are now; serialising and writing happen on a worker, which serialises
  // only the members changed since the last save and reuses the text of the others. Saves of
  // one file reach the disk in call order; `saved` runs on the main loop once the data is
  // durable.
  void save(const std::string& name, Saved saved);
  // Saves every file changed since its last save, then waits for every save under way;
  // `done` runs on the main loop once all of them reached the disk or failed.
  void save_changed(std::function<void()> done);

 private:
  using Document = nlohmann::ordered_json;
  // A member's text in the file, filled in by the first save or read after the member changed,
  // or by the worker that writes out the members of a file just loaded.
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
  // The members of a file as they are now, with where each one's text is kept.
  struct Snapshot {
    std::shared_ptr<SavedMembers> members;
    std::vector<std::shared_ptr<MemberText>> texts;
  };
  struct PendingSave {
    Snapshot snapshot;  // as it was when save was called
    Saved saved;
  };
  struct SaveQueue {
    std::deque<PendingSave> waiting;
    bool writing = false;
  };

  Result<Members*> open(const std::string& name);
  void read_on_worker(const std::string& name);
  void notify_if_idle();
  void write_texts_of(const Members& members);
  template <typename T, typename Use>
  Result<T> with_members(const std::string& name, Use use);
  static Result<Members> read(const std::filesystem::path& path);
  static Snapshot snapshot_of(const Members& members);
  void write_next(const std::string& name);

  std::filesystem::path directory_;
  std::map<std::string, Members, std::less<>> files_;
  std::map<std::string, SaveQueue, std::less<>> saves_;
  // Files being read on a worker, with the calls waiting for them in call order.
  std::map<std::string, std::vector<Loaded>, std::less<>> reading_;
  std::set<std::string, std::less<>> changed_;  // since their last save
  std::vector<std::function<void()>> waiting_for_saves_;
  // Last, so that it goes first: work under way finishes, and its outcome finds the store gone.
  WorkerPool workers_;
};

}  // namespace shell
