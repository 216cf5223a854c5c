// Saves one store file over and over, as fast as the disk allows, until it is killed. Each
// state is self-consistent, so a reader can tell a complete file from a torn one; each state
// continues from the one on disk, and "saved N" is printed once state N is durable.

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/store/key_value_store.h"
#include "store_burst_state.h"

namespace {

void save_next(shell::KeyValueStore& store, long counter) {
  const nlohmann::json state = host_test::burst_state(counter);
  for (const auto& [key, value] : state.items()) {
    (void)store.set(host_test::kBurstFile, key, value);
  }
  store.save(host_test::kBurstFile, [&store, counter](const shell::Status& saved) {
    if (!saved) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
      std::exit(1);
    }
    std::printf("saved %ld\n", counter);
    std::fflush(stdout);
    save_next(store, counter + 1);
  });
}

}  // namespace

// A failing helper may just end on an exception.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s STORE-DIRECTORY\n", argv[0]);
    return 2;
  }
  shell::KeyValueStore store(argv[1]);
  auto counter = store.get_json(host_test::kBurstFile, "counter");
  if (!counter) {
    std::fprintf(stderr, "load failed: %s\n", counter.error().c_str());
    return 1;
  }
  save_next(store, *counter ? nlohmann::json::parse(**counter).get<long>() + 1 : 0);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
