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

Result<KeyValueStore::Document*> KeyValueStore::open(const std::string& name) {
  if (Status named = check_name(name); !named) {
    return Result<Document*>::failure(named.error());
  }
  if (auto found = documents_.find(name); found != documents_.end()) {
    return &found->second;
  }
  if (Status made = make_private_directory(directory_); !made) {
    return Result<Document*>::failure(made.error());
  }
  Result<Document> document = read(name);
  if (!document) {
    return Result<Document*>::failure(document.error());
  }
  return &documents_.emplace(name, std::move(*document)).first->second;
}

template <typename T, typename Use>
Result<T> KeyValueStore::with_document(const std::string& name, Use use) {
  Result<Document*> document = open(name);
  if (!document) {
    return Result<T>::failure(document.error());
  }
  return use(**document);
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
  return with_document<Done>(name, [&](Document& document) {
    document[key] = Document(value);
    return Done{};
  });
}

Result<bool> KeyValueStore::has(const std::string& name, const std::string& key) {
  return with_document<bool>(name, [&](Document& document) { return document.contains(key); });
}

Result<bool> KeyValueStore::remove(const std::string& name, const std::string& key) {
  return with_document<bool>(name, [&](Document& document) { return document.erase(key) > 0; });
}

Status KeyValueStore::clear(const std::string& name) {
  return with_document<Done>(name, [](Document& document) {
    document = Document::object();
    return Done{};
  });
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
  // A copy now, so the disk gets the state of this call even if changes follow at once; the copy
  // costs a fraction of serialising, which the worker does.
  Result<std::shared_ptr<const Document>> contents = with_document<std::shared_ptr<const Document>>(
      name, [](Document& document) { return std::make_shared<const Document>(document); });
  if (!contents) {
    saved(Status::failure(contents.error()));
    return;
  }
  SaveQueue& queue = saves_[name];
  queue.waiting.push_back({std::move(*contents), std::move(saved)});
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
  run_on_worker(
      [path = directory_ / name, contents = std::move(next.contents)] {
        return replace_file_durably(path, contents->dump(2));
      },
      [this, name, lifetime = std::weak_ptr<char>(lifetime_),
       saved = std::move(next.saved)](Status written) {
        if (lifetime.expired()) {
          return;
        }
        saved(std::move(written));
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
    documents_.erase(name);
    return Status::failure(document.error());
  }
  documents_.insert_or_assign(name, std::move(*document));
  return success();
}

}  // namespace shell
