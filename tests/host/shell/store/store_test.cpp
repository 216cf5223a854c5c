/*
 * Checks a store that keeps one JSON object per file: the file format, the order of saves, loading
 * on a worker, the refusal of bad files and names, and what a killed writer leaves behind. Loads
 * and saves answer through callbacks, so the tests start one and turn the main loop with run_until
 * until the callback has left its mark. Setting, removing and reading a member answer directly,
 * and work on a file that was not loaded before. Expected contents are compared with the bytes on
 * disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "helpers/store_burst_state.h"
#include "shell/store/key_value_store.h"
#include "support/main_loop.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using host_test::read_bytes;
using host_test::run_until;
using host_test::write_bytes;
using Json = nlohmann::json;

// The value under a key, read back from the JSON text the store answers.
std::optional<Json> value_at(KeyValueStore& store, const std::string& name,
                             const std::string& key) {
  // Three outcomes meet here: a failed read is recorded by the EXPECT, a null pointer in a good
  // result means that the key is absent, and both end as nullopt. A member holding JSON null is
  // neither, and comes back as a Json value.
  Result<std::shared_ptr<const std::string>> text = store.get_json(name, key);
  EXPECT_TRUE(text.ok()) << text.error();
  if (!text || !*text) {
    return std::nullopt;
  }
  return Json::parse(**text);
}

// Turns the callback into a return value by running the main loop until it has fired. If run_until
// gives up, the substitute failure is returned, so the empty optional is never read.
Status save(KeyValueStore& store, const std::string& name) {
  std::optional<Status> saved;
  store.save(name, [&](Status status) { saved = std::move(status); });
  EXPECT_TRUE(run_until([&] { return saved.has_value(); }));
  return saved.value_or(Status::failure("save never finished"));
}

// The same wait for a load: `start` receives the callback and has to hand it to the operation it
// begins.
Status finished(const std::function<void(KeyValueStore::Loaded)>& start) {
  std::optional<Status> outcome;
  start([&](Status status) { outcome = std::move(status); });
  EXPECT_TRUE(run_until([&] { return outcome.has_value(); }));
  return outcome.value_or(Status::failure("never finished"));
}

Status load(KeyValueStore& store, const std::string& name) {
  return finished([&](KeyValueStore::Loaded loaded) { store.load(name, std::move(loaded)); });
}

// The order of the members matters: the path is built from the temporary directory and the store
// from the path, and the store is destroyed before the directory. `dir_` is not created here, so
// tests that plant a file first create it themselves.
class StoreTest : public testing::Test {
 protected:
  host_test::TempDir root_;
  std::filesystem::path dir_ = root_.path() / "data" / "dev.kestul.Kestul";
  KeyValueStore store_{dir_};
};

TEST_F(StoreTest, SavesOneObjectIndentedByTwoSpacesInInsertionOrderAndReadsItBack) {
  ASSERT_TRUE(load(store_, "settings.json").ok());
  // The keys go in as zeta, alpha, mid, which is not alphabetical, so a store that sorted them
  // would fail the comparison below.
  ASSERT_TRUE(store_.set("settings.json", "zeta", Json{{"list", {1, 2}}, {"on", true}}).ok());
  ASSERT_TRUE(store_.set("settings.json", "alpha", "text — ✓").ok());
  // Null is a value like others: the member stays and is written as `null`.
  ASSERT_TRUE(store_.set("settings.json", "mid", nullptr).ok());
  ASSERT_TRUE(save(store_, "settings.json").ok());

  EXPECT_EQ(read_bytes(dir_ / "settings.json"),
            "{\n"
            "  \"zeta\": {\n"
            "    \"list\": [\n"
            "      1,\n"
            "      2\n"
            "    ],\n"
            "    \"on\": true\n"
            "  },\n"
            "  \"alpha\": \"text — ✓\",\n"
            "  \"mid\": null\n"
            "}");
  struct stat info {};
  ASSERT_EQ(::stat(dir_.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner alone may enter the
  // directory, and the file below is readable and writable by its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  // A second store on the same directory holds nothing in memory, so its answers must come from
  // the file.
  KeyValueStore reopened(dir_);
  EXPECT_EQ(value_at(reopened, "settings.json", "zeta"), (Json{{"list", {1, 2}}, {"on", true}}));
  EXPECT_EQ(value_at(reopened, "settings.json", "alpha"), "text — ✓");
  // Read back in their order, which a value replaced in place keeps.
  ASSERT_TRUE(reopened.set("settings.json", "zeta", 1).ok());
  ASSERT_TRUE(save(reopened, "settings.json").ok());
  // Parsed as ordered_json because the plain json type sorts its keys and would hide the order in
  // the file.
  const auto saved = nlohmann::ordered_json::parse(read_bytes(dir_ / "settings.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

// Reads answer the text each member has in the file, written out by a worker after the load;
// a member changed before or after that answers its new value, never the text of its old one.
TEST_F(StoreTest, ReadsAnswerTheMembersTextAndNeverAStaleOne) {
  std::filesystem::create_directories(dir_);
  write_bytes(dir_ / "t.json", R"({"a": {"list": [1, "two"]}, "b": 1, "c": "old", "d": [true]})");
  ASSERT_TRUE(load(store_, "t.json").ok());
  ASSERT_TRUE(store_.set("t.json", "b", 2).ok());  // while the worker writes out the loaded ones
  Result<std::shared_ptr<const std::string>> a_text = store_.get_json("t.json", "a");
  ASSERT_TRUE(a_text.ok() && *a_text);
  // The text is the member as it stands inside the saved file, one level deep, so its closing
  // brace keeps two spaces that a dump of the value alone would not have.
  EXPECT_EQ(**a_text, "{\n    \"list\": [\n      1,\n      \"two\"\n    ]\n  }");
  // Ample time for the worker to finish and hand its texts back.
  const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  // The condition is about time alone; run_until serves to keep the main loop turning, which a
  // plain sleep would not do, so that the worker's texts can arrive.
  ASSERT_TRUE(run_until([&] { return std::chrono::steady_clock::now() >= later; }));
  // Changed after the texts arrived, whereas `b` was changed before: the stale text must lose in
  // both orders.
  ASSERT_TRUE(store_.set("t.json", "c", "new").ok());
  EXPECT_EQ(value_at(store_, "t.json", "a"), (Json{{"list", {1, "two"}}}));
  EXPECT_EQ(value_at(store_, "t.json", "b"), 2);
  EXPECT_EQ(value_at(store_, "t.json", "c"), "new");
  EXPECT_EQ(*store_.get_json("t.json", "d").value(), "[\n    true\n  ]");
  EXPECT_EQ(value_at(store_, "t.json", "missing"), std::nullopt);
  ASSERT_TRUE(save(store_, "t.json").ok());
  EXPECT_EQ(read_bytes(dir_ / "t.json"),
            "{\n  \"a\": {\n    \"list\": [\n      1,\n      \"two\"\n    ]\n  },\n"
            "  \"b\": 2,\n  \"c\": \"new\",\n  \"d\": [\n    true\n  ]\n}");
}

TEST_F(StoreTest, OperationsSeeTheCurrentContents) {
  ASSERT_TRUE(load(store_, "s.json").ok());
  EXPECT_EQ(value_at(store_, "s.json", "missing"), std::nullopt);
  ASSERT_TRUE(store_.set("s.json", "b", 1).ok());
  ASSERT_TRUE(store_.set("s.json", "a", 2).ok());
  ASSERT_TRUE(store_.set("s.json", "b", 3).ok());  // replaces in place
  EXPECT_EQ(value_at(store_, "s.json", "b"), 3);
  // The value inside the result tells whether the key was there, so the second removal succeeds
  // with false.
  EXPECT_TRUE(*store_.remove("s.json", "b"));
  EXPECT_FALSE(*store_.remove("s.json", "b"));
  EXPECT_EQ(value_at(store_, "s.json", "b"), std::nullopt);
  EXPECT_EQ(value_at(store_, "s.json", "a"), 2);
  // Nothing reached the disk without a save.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "s.json"));
}

TEST_F(StoreTest, SavesOfOneFileReachTheDiskInCallOrder) {
  std::vector<int> finished;
  for (int n = 0; n < 20; ++n) {
    ASSERT_TRUE(store_.set("order.json", "n", n).ok());
    // The sizes cycle through 100000, 200000 and 300000 characters. Save 2 writes the largest and
    // save 3 the smallest, so without a queue per file the later one could finish first.
    ASSERT_TRUE(
        store_.set("order.json", "filler", std::string(std::size_t{100000} * (n % 3 + 1), 'f'))
            .ok());
    store_.save("order.json", [&finished, n](const Status& saved) {
      EXPECT_TRUE(saved.ok());
      finished.push_back(n);
    });
  }
  ASSERT_TRUE(run_until([&] { return finished.size() == 20; }));
  std::vector<int> in_order(20);
  std::iota(in_order.begin(), in_order.end(), 0);
  EXPECT_EQ(finished, in_order);
  EXPECT_EQ(Json::parse(read_bytes(dir_ / "order.json"))["n"], 19);
}

// Saves reuse the text of members unchanged since the previous save; every change in
// between must still reach the file, which must read exactly as the whole object indented
// by two spaces.
TEST_F(StoreTest, EachSaveWritesTheCurrentContentsWhateverChangedSinceTheLastOne) {
  using Ordered = nlohmann::ordered_json;
  // A step makes the same change to the store and to an ordered_json model, whose dump is the text
  // the file must have.
  struct Step {
    const char* what;
    std::function<void(KeyValueStore&, Ordered&)> change;
  };
  // Builds a step that sets one member. The returned lambda copies the value, since it runs long
  // after this call; assigning to the model replaces a member in place or appends a new one, which
  // is what the store must do too.
  auto set = [](const char* key, const Json& value) {
    return [key, value](KeyValueStore& store, Ordered& expected) {
      ASSERT_TRUE(store.set("m.json", key, value).ok());
      expected[key] = Ordered(value);
    };
  };
  const std::vector<Step> steps = {
      {"first members", set("thread", Json{{"messages", {{{"text", "a\nb \"q\""}}}}})},
      {"nested empties", set("empty", Json{{"list", Json::array()}, {"map", Json::object()}})},
      {"a key needing escapes", set("k\"ey\t✓", 1.5)},
      {"one member replaced in place", set("thread", Json{{"messages", Json::array()}})},
      {"a member removed",
       [](KeyValueStore& store, Ordered& expected) {
         ASSERT_TRUE(*store.remove("m.json", "empty"));
         // Erasing keeps the order of the others, and setting the key again later puts it last.
         expected.erase("empty");
       }},
      {"nothing changed", [](KeyValueStore& /*store*/, Ordered& /*expected*/) {}},
      {"the removed one back, now last", set("empty", "again")},
      {"every member removed",
       [](KeyValueStore& store, Ordered& expected) {
         for (const char* key : {"thread", "k\"ey\t✓", "empty"}) {
           ASSERT_TRUE(*store.remove("m.json", key)) << key;
         }
         expected = Ordered::object();
       }},
      {"one after the others went", set("after", nullptr)},
  };
  Ordered expected = Ordered::object();
  for (const Step& step : steps) {
    step.change(store_, expected);
    ASSERT_TRUE(save(store_, "m.json").ok()) << step.what;
    // Compared after each step and not just at the end, so the message names the change whose text
    // was reused wrongly.
    EXPECT_EQ(read_bytes(dir_ / "m.json"), expected.dump(2)) << step.what;
  }
}

TEST_F(StoreTest, AChangeWhileASaveIsBeingWrittenReachesTheNextSave) {
  // 4 << 20 is 4194304 characters, which makes the first save a long one.
  ASSERT_TRUE(store_.set("w.json", "big", std::string(std::size_t{4} << 20, 'x')).ok());
  ASSERT_TRUE(store_.set("w.json", "n", 1).ok());
  std::vector<Status> finished;
  Json first_written;
  store_.save("w.json", [&](Status saved) {
    finished.push_back(std::move(saved));
    // Read inside the callback, because the second save will replace the file soon after.
    first_written = Json::parse(read_bytes(dir_ / "w.json"));
  });
  ASSERT_TRUE(store_.set("w.json", "n", 2).ok());  // before the first save is written
  store_.save("w.json", [&](Status saved) { finished.push_back(std::move(saved)); });
  ASSERT_TRUE(run_until([&] { return finished.size() == 2; }));
  EXPECT_EQ(first_written["n"], 1);  // each save writes the state of its call
  ASSERT_TRUE(store_.set("w.json", "big", "small").ok());
  ASSERT_TRUE(save(store_, "w.json").ok());
  // `n` was not touched since the second save, yet the third must still write its latest value, 2.
  EXPECT_EQ(read_bytes(dir_ / "w.json"), "{\n  \"big\": \"small\",\n  \"n\": 2\n}");
}

// The first load reads and parses on a worker: the main loop goes on meanwhile, later loads
// wait for the same read, and a file opened on the main thread meanwhile is not replaced.
TEST_F(StoreTest, LoadsOffTheMainLoopAndKeepsWhatWasOpenedMeanwhile) {
  std::filesystem::create_directories(dir_);
  write_bytes(dir_ / "l.json", R"({"a": 1})");
  write_bytes(dir_ / "m.json", R"({"on disk": true})");
  std::vector<std::string> order;
  store_.load("l.json",
              [&](const Status& loaded) { order.emplace_back(loaded ? "first" : "failed"); });
  // The load has merely begun: the file does not count as held until the main loop has taken in
  // the worker's result.
  EXPECT_FALSE(store_.held("l.json"));
  store_.load("l.json",
              [&](const Status& loaded) { order.emplace_back(loaded ? "second" : "failed"); });
  EXPECT_TRUE(order.empty()) << "answered before the read";
  ASSERT_TRUE(run_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(store_.held("l.json"));
  EXPECT_EQ(value_at(store_, "l.json", "a"), 1);

  std::optional<Status> loaded;
  store_.load("m.json", [&](Status status) { loaded = std::move(status); });
  ASSERT_TRUE(store_.set("m.json", "set meanwhile", 2).ok());  // opens it on this thread
  ASSERT_TRUE(run_until([&] { return loaded.has_value(); }));
  EXPECT_TRUE(loaded->ok());
  // Setting a member had to read the file first, so its old member is there beside the new one.
  // Had the late load replaced the contents, `set meanwhile` would be gone.
  EXPECT_EQ(value_at(store_, "m.json", "on disk"), true);
  EXPECT_EQ(value_at(store_, "m.json", "set meanwhile"), 2);
}

// On the way out, every file changed since its last save is saved, and saves under way are
// waited for; files unchanged since their last save are not written again.
TEST_F(StoreTest, SaveChangedWritesEveryChangedFileAndWaitsForSavesUnderWay) {
  ASSERT_TRUE(store_.set("saved.json", "k", 1).ok());
  ASSERT_TRUE(save(store_, "saved.json").ok());
  // Written behind the store's back, and not even JSON, so that a needless rewrite would show.
  write_bytes(dir_ / "saved.json", "left alone");  // unchanged since its save: not rewritten
  // 8 << 20 is 8388608 characters, so that the save below is still running when save_changed is
  // called.
  ASSERT_TRUE(store_.set("a.json", "big", std::string(std::size_t{8} << 20, 'a')).ok());
  store_.save("a.json", [](const Status&) {});  // under way when the exit starts
  // The save above took the state of its call, without this member, so the file counts as changed
  // again and needs a second save.
  ASSERT_TRUE(store_.set("a.json", "n", 2).ok());
  ASSERT_TRUE(store_.set("b.json", "k", "only in memory").ok());
  ASSERT_TRUE(store_.set("c.json", "k", 1).ok());
  // The object is empty again, but the file was never saved, so it must still be written, as `{}`.
  ASSERT_TRUE(*store_.remove("c.json", "k"));

  bool done = false;
  store_.save_changed([&] { done = true; });
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_EQ(Json::parse(read_bytes(dir_ / "a.json"))["n"], 2);
  EXPECT_EQ(Json::parse(read_bytes(dir_ / "b.json")), (Json{{"k", "only in memory"}}));
  EXPECT_EQ(Json::parse(read_bytes(dir_ / "c.json")), Json::object());
  EXPECT_EQ(read_bytes(dir_ / "saved.json"), "left alone");

  bool again = false;  // nothing changed since: answered at once
  store_.save_changed([&] { again = true; });
  // Checked without turning the main loop: with nothing to save, the callback runs inside the
  // call.
  EXPECT_TRUE(again);
}

// `reason` is a part of the error text, which must also contain the path of the file.
struct CorruptCase {
  const char* name;
  std::string contents;
  const char* reason;
};

// StoreTest is a plain fixture, so the parameter comes in through a second base class.
class CorruptStoreTest : public StoreTest, public testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptStoreTest, FailsTheLoadNamingFileAndProblemAndNeverWritesOverIt) {
  std::filesystem::create_directories(dir_);
  const std::filesystem::path file = dir_ / "conversations.json";
  write_bytes(file, GetParam().contents);

  Status loaded = load(store_, "conversations.json");
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find(file.string()), std::string::npos) << loaded.error();
  EXPECT_NE(loaded.error().find(GetParam().reason), std::string::npos) << loaded.error();

  // Were a change accepted after the failed load, the next save would replace the user's file with
  // an object holding just that change.
  EXPECT_FALSE(store_.set("conversations.json", "index", Json::array()).ok());
  EXPECT_FALSE(store_.get_json("conversations.json", "index").ok());
  EXPECT_FALSE(save(store_, "conversations.json").ok());
  EXPECT_EQ(read_bytes(file), GetParam().contents);
}

// Positions count from 1: in `{"index": [1, 2)` the wrong parenthesis is the 16th character. The
// last two cases are valid JSON and fail because their top level is not an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptStoreTest,
    testing::Values(CorruptCase{"cut_short", R"({"index": [1, 2)", "at line 1, column 16"},
                    CorruptCase{"empty_file", "", "not valid JSON"},
                    CorruptCase{"garbage_after_object", "{}\n}", "at line 2, column 1"},
                    CorruptCase{"invalid_utf8", "{\"a\": \"\xFF\"}", "not valid JSON"},
                    CorruptCase{"array", "[1, 2]", "holds a JSON array, not a JSON object"},
                    CorruptCase{"null", "null", "holds a JSON null, not a JSON object"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, RefusesNamesThatAreNotPlainFileNames) {
  using namespace std::string_literals;
  // The `s` suffix keeps the name with the NUL whole; as a C string it would end as the
  // harmless-looking `nul`.
  for (const std::string& name : {""s, "."s, ".."s, "../escape.json"s, "sub/dir.json"s,
                                  "/tmp/absolute.json"s, "nul\0.json"s}) {
    Status loaded = load(store_, name);
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_NE(loaded.error().find("invalid store name"), std::string::npos) << loaded.error();
    EXPECT_FALSE(store_.set(name, "k", 1).ok()) << name;
    EXPECT_FALSE(save(store_, name).ok()) << name;
  }
  // This is where `../escape.json` would have landed, one level above the store's directory.
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "escape.json"));
}

// A writer process saves growing states as fast as it can and is killed with SIGKILL at a
// random moment, many times over. Every time the file must parse and hold one complete state,
// never older than the last one the writer reported durable.
TEST_F(StoreTest, KillingTheWriterDuringABurstOfSavesLeavesACompleteFile) {
  // The fixed seed repeats the same save counts and delays in each run; where a kill lands still
  // depends on the speed of the machine.
  std::mt19937 random(20240611);
  long last_durable = -1;
  for (int round = 0; round < 40; ++round) {
    // Each writer continues from the counter it finds on disk, so the states go on growing from
    // round to round.
    host_test::Helper writer({STORE_WRITER_HELPER, dir_.string()});
    const int saves = 1 + static_cast<int>(random() % 4);
    for (int seen = 0; seen < saves; ++seen) {
      const std::string line = writer.read_line();
      ASSERT_EQ(line.rfind("saved ", 0), 0U) << "writer said: " << line;
      // `saved ` is six characters long, so the number starts at index 6: `saved 12` gives 12.
      last_durable = std::stol(line.substr(6));
    }
    // Waits less than 30 ms while the writer goes on saving, so the kill can land at any stage of
    // a later save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    writer.kill_and_reap();

    // With false as the last argument the parser returns a discarded value instead of throwing,
    // and the failure can name the round.
    const Json file = Json::parse(read_bytes(dir_ / host_test::kBurstFile), nullptr, false);
    ASSERT_FALSE(file.is_discarded()) << "round " << round << ": the file does not parse";
    ASSERT_TRUE(file.contains("counter")) << "round " << round;
    const long counter = file["counter"].get<long>();
    // The whole state follows from its counter, so rebuilding it reveals a file mixed from two
    // states or cut short.
    EXPECT_EQ(file, host_test::burst_state(counter)) << "round " << round;
    // The counter may be ahead, as the writer can finish saves whose lines were not read before
    // the kill, but never behind a reported one.
    EXPECT_GE(counter, last_durable) << "round " << round << ": a durable save was lost";
  }
}

}  // namespace
}  // namespace shell
