/*
 * Gives a test a temporary directory that lives as long as its TempDir object, and helpers that
 * read and write whole files as raw bytes.
 */
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/glib/holders.h"

namespace host_test {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    const shell::UniqueChars made(g_dir_make_tmp("kestul-host-test-XXXXXX", nullptr));
    path_ = made.get();
  }
  // Two owners of one path would let the first destructor delete files the other still uses.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // Without the error code a failed removal would throw from a destructor and end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace host_test
