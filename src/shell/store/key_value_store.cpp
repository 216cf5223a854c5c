/*
 * Keeps JSON objects in memory, one per file, and writes them back whole. A file enters memory by
 * a blocking open() or by load(), which reads on a worker; changes touch only memory and mark the
 * name as changed until save() takes a snapshot. Each member carries its value and a cached text,
 * so a save serialises only what changed since. Parsing for load(), writing texts ahead and saving
 * run on workers with shared immutable data, while the maps and caches are updated back on the
 * main loop. Saves of one name are queued and written one after another.
 */
#include "shell/store/key_value_store.h"

#include <algorithm>
#include <utility>

#include "shell/json/parse_json.h"
#include "shell/store/store_file.h"

namespace shell {
namespace {

// A plain file name: nothing that leaves the store's directory or names the directory itself.
Status check_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return Status::failure("invalid store name `" + name + "`: expected a plain file name");
  }
  return success();
}

// A member's value as the file shows it: indented by two spaces, one level deep. Strings never
// hold a raw line break, so every line break starts an indented line.
std::string member_text(const nlohmann::ordered_json& value) {
  // The array [1,2] is dumped as "[", "  1,", "  2" and "]" on four lines; all but the first gain
  // two spaces, since the first follows the key on its line.
  const std::string alone = value.dump(2);
  std::string text;
  text.reserve(alone.size() + alone.size() / 8);
  std::size_t start = 0;
  for (std::size_t end = alone.find('\n'); end != std::string::npos;
       start = end + 1, end = alone.find('\n', start)) {
    text.append(alone, start, end + 1 - start);
    text += "  ";
  }
  text.append(alone, start);
  return text;
}

// The whole file from its members' texts: one JSON object indented by two spaces, the way
// nlohmann's dump(2) writes it.
template <typename Members>
std::string file_text(const Members& members) {
  if (members.empty()) {
    return "{}";
  }
  // Eight covers a member's indent, the key's quotes, ": " and ",\n", two each. For one member "a"
  // with the text "1" this gives 2 + 1 + 1 + 8 = 12, the exact length; only escaped keys need
  // more.
  std::size_t size = 2;
  for (const auto& member : members) {
    size += member.key.size() + member.text->size() + 8;
  }
  std::string text;
  text.reserve(size);
  text += "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += "  ";
    // dump() adds the quotes and escapes the key.
    text += nlohmann::ordered_json(members[i].key).dump();
    text += ": ";
    text += *members[i].text;
    text += i + 1 < members.size() ? ",\n" : "\n";
  }
  text += '}';
  return text;
}

template <typename Members>
auto find_member(Members& members, const std::string& key) {
  // A linear search, as the members are kept in the order of the file.
  return std::ranges::find_if(members, [&key](const auto& member) { return member.key == key; });
}

}  // namespace

KeyValueStore::KeyValueStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

KeyValueStore::~KeyValueStore() = default;

Result<KeyValueStore::Members> KeyValueStore::read(const std::filesystem::path& path) {
  auto refused = [&](const std::string& reason) {
    return Result<Members>::failure("cannot load store " + path.string() + ": " + reason +
                                    "; the file is left as it is");
  };
  Result<std::optional<std::string>> contents = read_file(path);
  if (!contents) {
    return refused(contents.error());
  }
  // No file yet means an empty store, not an error.
  if (!contents->has_value()) {
    return Members();
  }
  try {
    auto document = parse_json<Document>(**contents);
    if (!document.is_object()) {
      return refused(std::string("it holds a JSON ") + document.type_name() +
                     ", not a JSON object");
    }
    Members members;
    members.reserve(document.size());
    for (auto member = document.begin(); member != document.end(); ++member) {
      // The value is moved out of the parsed document, which is discarded afterwards, so large
      // values are not copied.
      members.push_back({member.key(), std::make_shared<const Document>(std::move(*member))});
    }
    return members;
  } catch (const nlohmann::json::parse_error& error) {
    return refused("it is not valid JSON: " + parse_problem(error));
  }
}

Result<KeyValueStore::Members*> KeyValueStore::open(const std::string& name) {
  if (Status named = check_name(name); !named) {
    return Result<Members*>::failure(named.error());
  }
  // A file is read once; from then on the members in memory are what counts.
  if (auto found = files_.find(name); found != files_.end()) {
    return &found->second;
  }
  if (Status made = make_private_directory(directory_); !made) {
    return Result<Members*>::failure(made.error());
  }
  Result<Members> members = read(directory_ / name);
  if (!members) {
    return Result<Members*>::failure(members.error());
  }
  Members& opened = files_.emplace(name, std::move(*members)).first->second;
  // Prepares the texts in the background, so that later reads and the first save find them ready.
  write_texts_of(opened);
  return &opened;
}

template <typename T, typename Use>
Result<T> KeyValueStore::with_members(const std::string& name, Use use) {
  Result<Members*> members = open(name);
  if (!members) {
    return Result<T>::failure(members.error());
  }
  return use(**members);
}

void KeyValueStore::load(const std::string& name, Loaded loaded) {
  if (Status named = check_name(name); !named) {
    loaded(named);
    return;
  }
  // Tested before `files_`: open() may have brought the file in while a worker still reads it, and
  // callers are then answered together when that read ends.
  if (auto reading = reading_.find(name); reading != reading_.end()) {
    reading->second.push_back(std::move(loaded));
    return;
  }
  if (files_.contains(name)) {
    loaded(success());
    return;
  }
  // The entry marks the read as under way, so further calls for the name join it instead of
  // starting another.
  reading_[name].push_back(std::move(loaded));
  read_on_worker(name);
}

bool KeyValueStore::held(const std::string& name) const {
  return files_.contains(name) && !reading_.contains(name);
}

// Reads and parses off the main loop: a file of all the user's threads runs to tens of
// megabytes, and parsing it would stall the window for a good part of a second.
void KeyValueStore::read_on_worker(const std::string& name) {
  std::function<Result<Members>()> work = [path = directory_ / name] { return read(path); };
  // This failure is passed through the worker as if the read had failed, so the waiting callers
  // hear of it in the same way.
  if (Status made = make_private_directory(directory_); !made) {
    work = [failed = Result<Members>::failure(made.error())] { return failed; };
  }
  workers_.run<Result<Members>>(std::move(work), [this, name](Result<Members> read_members) {
    Status outcome = success();
    if (!read_members) {
      // If open() read the file meanwhile, the worker's copy is dropped: the members in memory may
      // already hold changes.
      outcome = Status::failure(read_members.error());
    } else if (!files_.contains(name)) {
      Members& held = files_.insert_or_assign(name, std::move(*read_members)).first->second;
      changed_.erase(name);
      write_texts_of(held);
    }
    // Taken out before the callbacks run, so one that calls load() again does not alter the list
    // being walked.
    std::vector<Loaded> waiting = std::move(reading_[name]);
    reading_.erase(name);
    for (Loaded& loaded : waiting) {
      loaded(outcome);
    }
  });
}

Result<std::shared_ptr<const std::string>> KeyValueStore::get_json(const std::string& name,
                                                                   const std::string& key) {
  using Text = std::shared_ptr<const std::string>;
  return with_members<Text>(name, [&](Members& members) -> Text {
    auto found = find_member(members, key);
    if (found == members.end()) {
      // A null pointer tells a missing key from a stored JSON null, whose text is "null".
      return nullptr;
    }
    Text& text = found->text->text;
    // The first read writes the text unless a worker already has; later reads and saves share it.
    if (!text) {
      text = std::make_shared<const std::string>(member_text(*found->value));
    }
    return text;
  });
}

Status KeyValueStore::set(const std::string& name, const std::string& key, const Value& value) {
  return with_members<Done>(name, [&](Members& members) {
    auto stored = std::make_shared<const Document>(value);
    // An existing member is replaced as a whole, which keeps its place in the file. Snapshots
    // taken earlier still hold the old value and the old text object.
    if (auto found = find_member(members, key); found != members.end()) {
      *found = Member{key, std::move(stored)};
    } else {
      members.push_back({key, std::move(stored)});
    }
    // Memory only: the file changes with the next save.
    changed_.insert(name);
    return Done{};
  });
}

Result<bool> KeyValueStore::remove(const std::string& name, const std::string& key) {
  return with_members<bool>(name, [&](Members& members) {
    auto found = find_member(members, key);
    if (found == members.end()) {
      // Nothing was changed, so the name is not marked for saving.
      return false;
    }
    members.erase(found);
    changed_.insert(name);
    return true;
  });
}

void KeyValueStore::save(const std::string& name, Saved saved) {
  Result<Members*> members = open(name);
  if (!members) {
    saved(Status::failure(members.error()));
    return;
  }
  // The members as they are now, so the disk gets the state of this call even if changes
  // follow at once.
  PendingSave pending{snapshot_of(**members), std::move(saved)};
  // The snapshot covers all changes so far; a failed write puts the name back.
  changed_.erase(name);
  SaveQueue& queue = saves_[name];
  queue.waiting.push_back(std::move(pending));
  // One write at a time for each name: two at once could finish in the wrong order and leave the
  // older state on disk.
  if (!queue.writing) {
    write_next(name);
  }
}

// Values and texts are shared, not copied: a change replaces them.
KeyValueStore::Snapshot KeyValueStore::snapshot_of(const Members& members) {
  Snapshot snapshot{std::make_shared<SavedMembers>(), {}};
  snapshot.members->reserve(members.size());
  snapshot.texts.reserve(members.size());
  for (const Member& member : members) {
    const std::shared_ptr<const std::string>& text = member.text->text;
    // Either the text or the value is handed over: the worker needs the value only to write a
    // missing text.
    snapshot.members->push_back({member.key, text, text ? nullptr : member.value});
    // These are the live members' own text objects, through which keep_texts() passes the results
    // back.
    snapshot.texts.push_back(member.text);
  }
  return snapshot;
}

namespace {

// On a worker: the texts the members do not have yet.
void write_missing_texts(auto& members) {
  for (auto& member : members) {
    if (!member.text) {
      member.text = std::make_shared<const std::string>(member_text(*member.value));
      // The value has served its purpose, and letting go of it may free its memory early.
      member.value.reset();
    }
  }
}

// Back on the main loop: kept for reads and the next save. A member changed meanwhile has a
// text object of its own, so what is kept here is never stale.
void keep_texts(const auto& snapshot) {
  for (std::size_t i = 0; i < snapshot.texts.size(); ++i) {
    // A text that get_json() wrote in the meantime stays, as callers may share it.
    if (!snapshot.texts[i]->text) {
      snapshot.texts[i]->text = (*snapshot.members)[i].text;
    }
  }
}

}  // namespace

void KeyValueStore::write_texts_of(const Members& members) {
  if (members.empty()) {
    return;
  }
  Snapshot snapshot = snapshot_of(members);
  // The worker touches only this list, never the members' text objects, which belong to the main
  // loop; the snapshot waits in the second closure until the worker is done.
  std::shared_ptr<SavedMembers> texts = snapshot.members;
  workers_.run<Status>(
      [texts = std::move(texts)] {
        write_missing_texts(*texts);
        return success();
      },
      [snapshot = std::move(snapshot)](const Status& /*written*/) { keep_texts(snapshot); });
}

void KeyValueStore::write_next(const std::string& name) {
  SaveQueue& queue = saves_[name];
  // The end of a name's queue, and so a moment when everything may be saved.
  if (queue.waiting.empty()) {
    notify_if_idle();
    return;
  }
  queue.writing = true;
  PendingSave next = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  // Shared with `next`: the worker fills in the texts, and the completion below reads them
  // afterwards.
  std::shared_ptr<SavedMembers> members = next.snapshot.members;
  workers_.run<Status>(
      [path = directory_ / name, members = std::move(members)] {
        write_missing_texts(*members);
        return replace_file_durably(path, file_text(*members));
      },
      [this, name, next = std::move(next)](Status written) mutable {
        // The texts are right even when the write failed, so they are kept in either case.
        keep_texts(next.snapshot);
        if (!written) {
          changed_.insert(name);  // not on disk: still to be saved at exit
        }
        // Called while `writing` is still set: a save() made from within the callback only joins
        // the queue, and write_next() below picks it up.
        next.saved(std::move(written));
        saves_[name].writing = false;
        write_next(name);
      });
}

void KeyValueStore::save_changed(std::function<void()> done) {
  waiting_for_saves_.push_back(std::move(done));
  // A copy, because save() removes each name from `changed_` during the loop.
  const std::set<std::string, std::less<>> changed = changed_;
  for (const std::string& name : changed) {
    save(name, [](const Status& /*saved*/) {});
  }
  // With nothing to save and no write under way, `done` runs at once; otherwise the last write to
  // finish triggers it.
  notify_if_idle();
}

void KeyValueStore::notify_if_idle() {
  // Looks at the queues of all names. A failed write counts as finished, so waiting callers are
  // released even though its name is marked as changed again.
  const bool idle = std::ranges::all_of(saves_, [](const auto& named) {
    return !named.second.writing && named.second.waiting.empty();
  });
  if (!idle) {
    return;
  }
  // Moved out first, so a callback may ask for another save without disturbing this loop.
  std::vector<std::function<void()>> waiting = std::move(waiting_for_saves_);
  waiting_for_saves_.clear();
  for (auto& done : waiting) {
    done();
  }
}

}  // namespace shell
