/*
 * Reads, writes and deletes text secrets through libsecret's synchronous calls, which block the
 * calling thread until they are done. Each operation builds a fresh entry from the service name
 * and the key, passes it on with the store's one cancellable, and turns a reported GError into a
 * failure result. Absence of a secret is a normal result, not a failure.
 */
#include <libsecret/secret.h>

#include <utility>

#include "shell/glib/holders.h"
#include "shell/glib/utf8.h"
#include "shell/secrets/secret_store.h"

namespace shell {
namespace {

using UniqueAttributes = Unique<GHashTable, g_hash_table_unref>;
using UniqueSecretValue = Unique<SecretValue, secret_value_unref>;

// The identity of one item: the application's service name and the key. Items are matched by
// these attributes alone, not by the schema name, so an item that other tools (secret-tool)
// made with the same service and account is the same secret. Borrows the strings.
struct Entry {
  SecretSchema schema;
  UniqueAttributes attributes;
};

Entry entry(const std::string& service, const std::string& key) {
  // The table is created without destroy functions, so it frees neither keys nor values. `service`
  // and `key` must outlive the entry, hence no temporaries may be passed.
  Entry item{.schema = {},
             .attributes = UniqueAttributes(g_hash_table_new(g_str_hash, g_str_equal))};
  item.schema.name = service.c_str();
  item.schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  item.schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  item.schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  g_hash_table_insert(item.attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  g_hash_table_insert(item.attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(key.c_str()));
  return item;
}

}  // namespace

SecretStore::SecretStore(std::string service, std::string product)
    : service_(std::move(service)),
      product_(std::move(product)),
      cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())) {}

// Cancels whichever operations are running, as they share this cancellable. It stays cancelled, so
// operations started later are handed a cancelled one too.
void SecretStore::cancel_pending() const { g_cancellable_cancel(cancellable_.get()); }

Result<std::optional<std::string>> SecretStore::get(const std::string& key) const {
  using Found = Result<std::optional<std::string>>;
  UniqueError error;
  const Entry item = entry(service_, key);
  const UniqueSecretValue value(secret_password_lookupv_binary_sync(
      &item.schema, item.attributes.get(), cancellable_.get(), out(error)));
  // A null value can mean either a failure or no such item, so the error has to be checked first;
  // null without an error yields an empty optional.
  if (error) {
    return Found::failure(error->message);
  }
  if (!value) {
    return std::optional<std::string>();
  }
  gsize length = 0;
  const char* data = secret_value_get(value.get(), &length);
  // The bytes may come from another tool, so they are checked before they are passed on as text.
  // The explicit length keeps any zero bytes inside the secret.
  if (!is_utf8(std::string_view(data, length))) {
    return Found::failure("the stored secret for `" + key + "` is not UTF-8 text");
  }
  return std::optional<std::string>(std::string(data, length));
}

Status SecretStore::set(const std::string& key, const std::string& value) const {
  const UniqueSecretValue secret(
      secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  // The label is for people browsing the keyring, such as "Editor: token" for product "Editor" and
  // key "token"; it plays no part in finding the item.
  const std::string label = product_ + ": " + key;
  const Entry item = entry(service_, key);
  UniqueError error;
  secret_password_storev_binary_sync(&item.schema, item.attributes.get(), SECRET_COLLECTION_DEFAULT,
                                     label.c_str(), secret.get(), cancellable_.get(), out(error));
  if (error) {
    return Status::failure(error->message);
  }
  return success();
}

Status SecretStore::remove(const std::string& key) const {
  const Entry item = entry(service_, key);
  UniqueError error;
  // The call's boolean result is ignored on purpose of the contract here: it is also false when no
  // item matched, so removing an absent key succeeds and only an error fails.
  secret_password_clearv_sync(&item.schema, item.attributes.get(), cancellable_.get(), out(error));
  if (error) {
    return Status::failure(error->message);
  }
  return success();
}

}  // namespace shell
