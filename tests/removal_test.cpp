#include "removal.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace bookcull {
namespace {

constexpr const char* kFallback = "删除不了,将调用cmd命令删除！";

struct RemovalTest : ::testing::Test {
  fake_platform os;
  std::vector<file_entry> entries;

  void remove(const std::vector<std::string>& paths, const std::vector<std::string>& keepers = {}) {
    entries.clear();
    for (const auto& path : keepers) entries.push_back({path, "x", "epub"});
    for (const auto& path : paths) entries.push_back({path, "x", "pdf"});
    std::vector<file_entry*> kept;
    dup_group group;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      (i < keepers.size() ? kept : group).push_back(&entries[i]);
    }
    const std::vector<std::uint32_t> no_fingerprints(entries.size(), 0);
    remove_group(os, group, guard_survivors(os, kept, {group}, entries, no_fingerprints));
  }
};

TEST_F(RemovalTest, DeletesInGroupOrderWithOneLineEach) {
  os.add_file("/lib/b/x.pdf");
  os.add_file("/lib/a/x.txt");
  remove({"/lib/b/x.pdf", "/lib/a/x.txt"});
  EXPECT_EQ(os.printed, (std::vector<std::string>{"删除:/lib/b/x.pdf", "删除:/lib/a/x.txt"}));
  EXPECT_EQ(os.removed, (std::vector<std::string>{"/lib/b/x.pdf", "/lib/a/x.txt"}));
  EXPECT_TRUE(os.forced.empty());
}

TEST_F(RemovalTest, AFailedRemovalPrintsTheFallbackLineAndForcesThatOneFile) {
  os.add_file("/lib/read only & 100%/x.pdf");
  os.add_file("/lib/read only & 100%/sub/x.pdf");
  os.add_file("/lib/c/x.txt");
  os.undeletable.insert("/lib/read only & 100%/x.pdf");
  remove({"/lib/read only & 100%/x.pdf", "/lib/gone/x.doc", "/lib/c/x.txt"});
  EXPECT_EQ(os.printed, (std::vector<std::string>{std::string(kFallback) + "/lib/read only & 100%/x.pdf",
                                                  std::string(kFallback) + "/lib/gone/x.doc",
                                                  "删除:/lib/c/x.txt"}));
  // The path goes to the forced removal exactly as scanned.
  EXPECT_EQ(os.forced, (std::vector<std::string>{"/lib/read only & 100%/x.pdf", "/lib/gone/x.doc"}));
  EXPECT_FALSE(os.exists("/lib/read only & 100%/x.pdf"));
  EXPECT_TRUE(os.exists("/lib/read only & 100%/sub/x.pdf"));
}

TEST_F(RemovalTest, AFailedForcedRemovalAddsNoLine) {
  os.add_file("/lib/x.pdf");
  os.undeletable.insert("/lib/x.pdf");
  os.force_undeletable.insert("/lib/x.pdf");
  remove({"/lib/x.pdf"});
  EXPECT_EQ(os.printed, (std::vector<std::string>{std::string(kFallback) + "/lib/x.pdf"}));
  EXPECT_TRUE(os.exists("/lib/x.pdf"));
}

TEST_F(RemovalTest, PathsArePrintedOnOneLine) {
  const std::string path = "/lib/a\nb\x1b[2J/x.pdf";
  os.add_file(path);
  remove({path});
  EXPECT_EQ(os.printed, (std::vector<std::string>{"删除:/lib/a\\x0ab\\x1b[2J/x.pdf"}));
  EXPECT_EQ(os.removed, (std::vector<std::string>{path}));
}

TEST_F(RemovalTest, TheFileOfAnyKeeperIsNeverDeleted) {
  os.add_file("/lib/a/x.epub");
  os.add_link("/lib/b/x.epub", "/lib/a/x.epub");      // a link to the keeper
  os.add_hard_link("/lib/c/x.pdf", "/lib/a/x.epub");  // the keeper's file again
  os.add_file("/lib/other/y.epub");
  os.add_hard_link("/lib/d/x.txt", "/lib/other/y.epub");  // another group's keeper
  os.add_file("/lib/e/x.txt");
  remove({"/lib/b/x.epub", "/lib/c/x.pdf", "/lib/d/x.txt", "/lib/e/x.txt"}, {"/lib/a/x.epub", "/lib/other/y.epub"});
  EXPECT_EQ(os.printed, (std::vector<std::string>{"删除:/lib/e/x.txt"}));
  for (const char* left : {"/lib/a/x.epub", "/lib/b/x.epub", "/lib/c/x.pdf", "/lib/d/x.txt"}) {
    EXPECT_TRUE(os.exists(left)) << left;
  }
}

TEST_F(RemovalTest, ALinkKeeperProtectsItsTarget) {
  os.add_file("/lib/b/x.epub");
  os.add_link("/lib/a/x.epub", "/lib/b/x.epub");
  remove({"/lib/b/x.epub"}, {"/lib/a/x.epub"});
  EXPECT_TRUE(os.printed.empty());
  EXPECT_TRUE(os.exists("/lib/b/x.epub"));
}

}  // namespace
}  // namespace bookcull
