/*
 * Tests the progress line, which writes only through the function it is given and reads the time
 * only from the clock it is given. It stays silent until kFirstAfterMs has passed since the first
 * show, and after that it writes at most once per kEveryMs. Each line it writes starts with a
 * carriage return and ends with an erase-to-end-of-line escape. A full run on the fake platform
 * then records every report it makes.
 */
#include "platform/portable/progress.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run_flow.h"

namespace bookcull {
namespace {

struct ProgressLine : ::testing::Test {
  std::uint64_t now = 1000;
  std::string written;
  // The clock returns `now`, so each test moves time forward by hand; the first show, at 1000,
  // starts the wait.
  progress_line line{[this](std::string_view text) { written += text; }, [this] { return now; }};
};

TEST_F(ProgressLine, WaitsForALongRunAndRefreshesAFewTimesASecond) {
  const progress_report report{.folders = 3, .files = 40};
  line.show(report);
  now += progress_line::kFirstAfterMs - 1;
  line.show(report);
  EXPECT_EQ(written, "") << "a short run shows nothing";
  now += 1;
  line.show(report);
  EXPECT_EQ(written, "\r已扫描 3 个目录、40 个文件\x1b[K");
  written.clear();
  now += progress_line::kEveryMs - 1;
  line.show(report);
  EXPECT_EQ(written, "");
  now += 1;
  line.show({.removing = true, .done = 5, .total = 9});
  EXPECT_EQ(written, "\r正在删除 5/9 个重复文件\x1b[K");
  written.clear();
  now += progress_line::kEveryMs;
  line.show({.comparing = true, .bytes_done = 1'500'000, .bytes_total = 2'000'000'000});
  // 1,500,000 bytes is written as 2 and 2,000,000,000 as 2000, in units of a million bytes.
  EXPECT_EQ(written, "\r正在比较内容 2/2000 MB\x1b[K");
  written.clear();
  now += progress_line::kEveryMs;
  line.show({.done = 12, .total = 20000, .reading_books = true});
  EXPECT_EQ(written, "\r正在读取书内信息 12/20000 本书\x1b[K");
}

TEST_F(ProgressLine, IsClearedOnlyWhenShown) {
  line.clear();
  EXPECT_EQ(written, "");
  now += progress_line::kFirstAfterMs;
  line.show({});
  written.clear();
  line.clear();
  EXPECT_EQ(written, "\r\x1b[K");
  // The line is no longer shown, so this second clear writes nothing more.
  line.clear();
  EXPECT_EQ(written, "\r\x1b[K");
}

// The run reports every folder it lists and every file it deals with, and
// takes the line away before its lines and at the end.
TEST(Progress, TheRunReportsTheScanThenTheRemoval) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/a/x.pdf");
  os.add_file("/lib/b/x.txt");
  os.add_file("/lib/b/y.txt");
  EXPECT_EQ(run(os, epub_first_formats), 0);
  ASSERT_FALSE(os.progress.empty());
  std::size_t scans = 0;
  for (const progress_report& report : os.progress) scans += !report.removing;
  // The listed folders are /lib, /lib/a and /lib/b; the first report after them is the first
  // removal report.
  EXPECT_EQ(scans, 3u) << "one for each folder listed";
  EXPECT_EQ(os.progress[scans].total, 2u);
  EXPECT_EQ(os.progress.back().done, 1u);
  EXPECT_EQ(os.progress.back().total, 2u);
  EXPECT_EQ(os.events.end()[-2], "window /lib/");
  EXPECT_EQ(os.events.end()[-3], "error 已删除 2 个文件，共 0 B") << "the summary, after the line is taken away";
  EXPECT_EQ(os.events.end()[-4], "end progress");
}

}  // namespace
}  // namespace bookcull
