/*
 * Checks file digests against known SHA-256 values and checks that unreadable paths give none.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;
using test_support::write_file;

TEST(Sha256File, KnownDigestsAcrossReadBoundaries) {
  ScratchDir dir;
  const struct {
    std::string content;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Far more than one read: the pieces must be hashed in order and none twice.
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Each row overwrites the same file, so the digest must follow the content and not the path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    write_file(dir / "file", c.content);
    EXPECT_EQ(sha256_file(dir / "file"), c.digest);
  }
}

TEST(Sha256File, NoneForWhatCannotBeRead) {
  ScratchDir dir;
  EXPECT_EQ(sha256_file(dir / "missing"), std::nullopt);
  // A directory can be opened for reading but not read; that must not pass for an empty file,
  // which has a digest.
  EXPECT_EQ(sha256_file(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace sorvik
