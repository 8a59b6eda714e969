// --json from the real program: every line parses, and every name, a line
// break or bytes that are no UTF-8 in it, comes back exactly.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_program.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

using json = nlohmann::json;

// The name an event gives, as bytes.
std::string name_of(const json& object) {
  // Names that are valid UTF-8 come back in "path"; any other name comes as "path_hex", two hex
  // digits per byte, which are decoded back to bytes here.
  if (!object.contains("path_hex")) return object["path"];
  const std::string hex = object["path_hex"];
  std::string bytes;
  // Steps two digits at a time, so "ff" becomes byte 255; a lone trailing digit is skipped.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  return bytes;
}

TEST(JsonLines, EveryLineParsesAndEveryNameComesBack) {
  temp_dir dir;
  const std::string lib = dir / "书库";
  // A line break in a name must be escaped in the output, or its event would split across two
  // lines.
  const std::string odd = "x\nsecond line";
  const std::string bytes = "\xff\xfe latin1 \xe9";
  write_file(lib + "/a/" + odd + ".epub");
  // Contents of 12 and, below, 4 bytes: these are the two copies that go, and the summary adds
  // their sizes to 16.
  write_file(lib + "/b/" + odd + ".pdf", "twelve bytes");
  write_file(lib + "/a/" + bytes + ".epub");
  write_file(lib + "/c/" + bytes + ".txt", "1234");
  // No other file shares this name, so it forms no group and gives no event: the five events are
  // two keeps, two deletions and the summary.
  write_file(lib + "/unique.epub");
  // The preview runs first and must leave every file in place, or the deleting run after it would
  // find nothing to do.
  for (const bool preview : {true, false}) {
    std::vector<std::string> args = {"--json", "--no-open", lib};
    if (preview) args.insert(args.begin(), "-n");
    const auto result = run_program(epub_first_exe, {.args = args});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<json> events;
    std::size_t start = 0;
    for (std::size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
      events.push_back(json::parse(result.out.substr(start, end - start)));
    }
    // Equal only when the output ends in a line break, with no unfinished line after the last
    // event.
    EXPECT_EQ(start, result.out.size()) << "the last line ends too";
    ASSERT_EQ(events.size(), 5u) << result.out;
    const std::string gone = preview ? "would_delete" : "delete";
    // Groups in base-name order: "x\n..." before the one starting with 0xff.
    EXPECT_EQ(events[0]["event"], "keep");
    EXPECT_EQ(name_of(events[0]), lib + "/a/" + odd + ".epub");
    EXPECT_EQ(events[1]["event"], gone);
    EXPECT_EQ(name_of(events[1]), lib + "/b/" + odd + ".pdf");
    EXPECT_EQ(events[1]["bytes"], 12);
    EXPECT_EQ(events[2]["event"], "keep");
    EXPECT_EQ(name_of(events[2]), lib + "/a/" + bytes + ".epub");
    EXPECT_TRUE(events[2].contains("path_hex"));
    EXPECT_EQ(events[3]["event"], gone);
    // The bytes name's group is the second one in output order.
    EXPECT_EQ(events[3]["group"], 2);
    EXPECT_EQ(name_of(events[3]), lib + "/c/" + bytes + ".txt");
    EXPECT_EQ(events[4], (json{{"event", "summary"},
                               {"action", preview ? "preview" : "delete"},
                               {"groups", 2},
                               {"files", 2},
                               {"bytes", 16}}));
    // Only the preview leaves the copy in place; the kept file stays either way.
    EXPECT_EQ(path_exists(lib + "/c/" + bytes + ".txt"), preview);
    EXPECT_TRUE(path_exists(lib + "/a/" + bytes + ".epub"));
  }
}

}  // namespace
}  // namespace bookcull
