#include "shell/store/key_value_store.h"

#include <utility>

#include "shell/glib/worker_task.h"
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

// nlohmann's parse errors start with an "[json.exception...]" tag; the rest is the reason.
std::string parse_problem(const nlohmann::json::parse_error& error) {
  std::string_view text = error.what();
  if (auto tag_end = text.find("] "); text.starts_with('[') && tag_end != std::string::npos) {
    text.remove_prefix(tag_end + 2);
  }
  return std::string(text);
}

// A member's value as the file shows it: indented by two spaces, one level deep. Strings never
// hold a raw line break, so every line break starts an indented line.
std::string member_text(const nlohmann::ordered_json& value) {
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
  std::size_t size = 2;
  for (const auto& member : members) {
    size += member.key.size() + member.text->size() + 8;
  }
  std::string text;
  text.reserve(size);
  text += "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += "  ";
    text += nlohmann::ordered_json(members[i].key).dump();
    text += ": ";
    text += *members[i].text;
    text += i + 1 < members.size() ? ",\n" : "\n";
  }
  text += '}';
  return text;
}

}  // namespace

KeyValueStore::KeyValueStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

KeyValueStore::~KeyValueStore() = default;

Result<KeyValueStore::Document> KeyValueStore::read(const std::string& name) const {
  const std::filesystem::path path = directory_ / name;
  auto refused = [&](const std::string& reason) {
    return Result<Document>::failure("cannot load store " + path.string() + ": " + reason +
                                     "; the file is left as it is");
  };
  Result<std::optional<std::string>> contents = read_file(path);
  if (!contents) {
    return refused(contents.error());
  }
  if (!contents->has_value()) {
    return Document::object();
  }
  try {
    Document document = Document::parse(**contents);
    if (!document.is_object()) {
      return refused(std::string("it holds a JSON ") + document.type_name() +
                     ", not a JSON object");
    }
    return document;
  } catch (const nlohmann::json::parse_error& error) {
    return refused("it is not valid JSON: " + parse_problem(error));
  }
}

Result<KeyValueStore::OpenFile*> KeyValueStore::open(const std::string& name) {
  if (Status named = check_name(name); !named) {
    return Result<OpenFile*>::failure(named.error());
  }
  if (auto found = files_.find(name); found != files_.end()) {
    return &found->second;
  }
  if (Status made = make_private_directory(directory_); !made) {
    return Result<OpenFile*>::failure(made.error());
  }
  Result<Document> document = read(name);
  if (!document) {
    return Result<OpenFile*>::failure(document.error());
  }
  return &files_.emplace(name, OpenFile{std::move(*document), {}}).first->second;
}

template <typename T, typename Use>
Result<T> KeyValueStore::with_document(const std::string& name, Use use) {
  Result<OpenFile*> file = open(name);
  if (!file) {
    return Result<T>::failure(file.error());
  }
  return use((*file)->document);
}

void KeyValueStore::forget_text(const std::string& name, const std::string& key) {
  if (auto found = files_.find(name); found != files_.end()) {
    found->second.texts.erase(key);
  }
}

Status KeyValueStore::load(const std::string& name) {
  return with_document<Done>(name, [](Document& /*document*/) { return Done{}; });
}

Result<std::optional<KeyValueStore::Value>> KeyValueStore::get(const std::string& name,
                                                               const std::string& key) {
  return with_document<std::optional<Value>>(name, [&](Document& document) -> std::optional<Value> {
    auto found = document.find(key);
    if (found == document.end()) {
      return std::nullopt;
    }
    return Value(*found);
  });
}

Status KeyValueStore::set(const std::string& name, const std::string& key, const Value& value) {
  forget_text(name, key);
  return with_document<Done>(name, [&](Document& document) {
    document[key] = Document(value);
    return Done{};
  });
}

Result<bool> KeyValueStore::has(const std::string& name, const std::string& key) {
  return with_document<bool>(name, [&](Document& document) { return document.contains(key); });
}

Result<bool> KeyValueStore::remove(const std::string& name, const std::string& key) {
  forget_text(name, key);
  return with_document<bool>(name, [&](Document& document) { return document.erase(key) > 0; });
}

Status KeyValueStore::clear(const std::string& name) {
  Result<OpenFile*> file = open(name);
  if (!file) {
    return Status::failure(file.error());
  }
  **file = OpenFile{Document::object(), {}};
  return success();
}

Result<std::vector<std::string>> KeyValueStore::keys(const std::string& name) {
  return with_document<std::vector<std::string>>(name, [](Document& document) {
    std::vector<std::string> out;
    out.reserve(document.size());
    for (const auto& item : document.items()) {
      out.push_back(item.key());
    }
    return out;
  });
}

Result<std::vector<KeyValueStore::Value>> KeyValueStore::values(const std::string& name) {
  return with_document<std::vector<Value>>(name, [](Document& document) {
    std::vector<Value> out;
    out.reserve(document.size());
    for (const auto& item : document.items()) {
      out.emplace_back(item.value());
    }
    return out;
  });
}

Result<std::vector<std::pair<std::string, KeyValueStore::Value>>> KeyValueStore::entries(
    const std::string& name) {
  using Entries = std::vector<std::pair<std::string, Value>>;
  return with_document<Entries>(name, [](Document& document) {
    Entries out;
    out.reserve(document.size());
    for (const auto& item : document.items()) {
      out.emplace_back(item.key(), Value(item.value()));
    }
    return out;
  });
}

Result<std::size_t> KeyValueStore::length(const std::string& name) {
  return with_document<std::size_t>(name, [](Document& document) { return document.size(); });
}

void KeyValueStore::save(const std::string& name, Saved saved) {
  Result<OpenFile*> file = open(name);
  if (!file) {
    saved(Status::failure(file.error()));
    return;
  }
  // The members as they are now, so the disk gets the state of this call even if changes
  // follow at once. Only members changed since the last save are copied; the copy costs a
  // fraction of serialising them, which the worker does.
  PendingSave pending{std::make_shared<SavedMembers>(), {}, std::move(saved)};
  pending.members->reserve((*file)->document.size());
  pending.texts.reserve((*file)->document.size());
  for (const auto& [key, value] : (*file)->document.items()) {
    std::shared_ptr<MemberText>& kept = (*file)->texts[key];
    if (!kept) {
      kept = std::make_shared<MemberText>();
    }
    pending.members->push_back(
        {key, kept->text, kept->text ? nullptr : std::make_shared<const Document>(value)});
    pending.texts.push_back(kept);
  }
  SaveQueue& queue = saves_[name];
  queue.waiting.push_back(std::move(pending));
  if (!queue.writing) {
    write_next(name);
  }
}

void KeyValueStore::write_next(const std::string& name) {
  SaveQueue& queue = saves_[name];
  if (queue.waiting.empty()) {
    return;
  }
  queue.writing = true;
  PendingSave next = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  std::shared_ptr<SavedMembers> members = next.members;
  run_on_worker(
      [path = directory_ / name, members = std::move(members)] {
        for (SavedMember& member : *members) {
          if (!member.text) {
            member.text = std::make_shared<const std::string>(member_text(*member.value));
            member.value.reset();
          }
        }
        return replace_file_durably(path, file_text(*members));
      },
      [this, name, lifetime = std::weak_ptr<char>(lifetime_),
       next = std::move(next)](Status written) mutable {
        if (lifetime.expired()) {
          return;
        }
        // Kept for the next save; a member changed meanwhile has dropped its entry already.
        for (std::size_t i = 0; i < next.texts.size(); ++i) {
          next.texts[i]->text = (*next.members)[i].text;
        }
        next.saved(std::move(written));
        saves_[name].writing = false;
        write_next(name);
      });
}

Status KeyValueStore::reload(const std::string& name) {
  if (Status named = check_name(name); !named) {
    return named;
  }
  Result<Document> document = read(name);
  if (!document) {
    files_.erase(name);
    return Status::failure(document.error());
  }
  files_.insert_or_assign(name, OpenFile{std::move(*document), {}});
  return success();
}

}  // namespace shell
