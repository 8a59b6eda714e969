// The Windows platform's text work, which needs no Windows to test.
#include <iconv.h>

#include <gtest/gtest.h>

#include "platform/portable/windows_paths.h"

namespace bookcull {
namespace {

TEST(WindowsNames, EveryUtf16NameRoundTrips) {
  const std::u16string names[] = {
      u"",
      u"plain.epub",
      u"红楼梦 (脂评本).epub",
      u"\U0001F4D6 book.pdf",                   // a pair
      std::u16string(u"lone high \xD83D.txt"),  // unpaired surrogates
      std::u16string(u"lone low \xDCD6.txt"),
      std::u16string(u"\xDCD6\xD83D reversed"),
      std::u16string(u"\xD83D"),
      std::u16string(u"end\xD800"),
      std::u16string(u"nul \0 inside", 12),
  };
  for (const std::u16string& name : names) {
    const std::string utf8 = utf8_from_utf16(name);
    EXPECT_EQ(utf16_from_utf8(utf8), name) << utf8;
  }
}

TEST(WindowsNames, ProperTextIsStandardUtf8AndUnpairedSurrogatesTakeThreeBytes) {
  EXPECT_EQ(utf8_from_utf16(u"红楼梦"), "红楼梦");
  EXPECT_EQ(utf8_from_utf16(u"\U0001F4D6"), "\xF0\x9F\x93\x96");
  EXPECT_EQ(utf8_from_utf16(std::u16string(u"a\xD83D"
                                           u"b")),
            "a\xED\xA0\xBD"
            "b");
  EXPECT_EQ(utf8_from_utf16(std::u16string(u"\xDCD6")), "\xED\xB3\x96");
  EXPECT_EQ(utf16_from_utf8("\xF0\x9F\x93\x96"), u"\U0001F4D6");
}

TEST(WindowsNames, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong '/'
      {"\xE7\xBA", u"\uFFFD\uFFFD"},                      // cut short
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\x80x", u"\uFFFDx"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_from_utf8(c.bytes), c.units) << c.bytes;
}

TEST(WindowsAnswer, LooksLikeTheDialogsAnswer) {
  const drive_folder_lookup drive_folder = [](char drive) {
    return drive == 'D' ? std::string("D:\\work\\书") : std::string();
  };
  const struct {
    const char* answer;
    const char* tidy;
  } cases[] = {
      {"", ""},
      {"\"\"", ""},
      {"C:\\books", "C:/books"},
      {"C:\\books\\", "C:/books"},
      {"C:/books//shelf\\\\x/", "C:/books/shelf/x"},
      {"C:\\", "C:/"},
      {"C:/", "C:/"},
      {"C://", "C:/"},
      {"C:/..", "C:/"},
      {"\"C:\\my books\\电子书\"", "C:/my books/电子书"},
      // What the C runtime makes of the argument "D:\My Books\": the '\'
      // before the closing quote turns it into a quote of the name.
      {"D:\\My Books\"", "D:/My Books"},
      {"books\"", "C:/Users/me/books"},
      {"Z:/tmp/./a/../b", "Z:/tmp/b"},
      {"books", "C:/Users/me/books"},
      {".\\books\\", "C:/Users/me/books"},
      {"..", "C:/Users"},
      {"\\books", "C:/books"},
      {"D:", "D:/work/书"},
      {"D:shelf", "D:/work/书/shelf"},
      {"E:shelf", "E:/shelf"},
      {"\\\\server\\share\\books\\", "//server/share/books"},
      {"\\\\server\\share", "//server/share"},
      {"//server/share/..", "//server/share"},
      {"\\\\?\\C:\\long\\path", "C:/long/path"},
      {"\\\\?\\UNC\\server\\share\\x", "//server/share/x"},
      {"trailing dot.", "C:/Users/me/trailing dot."},
      // As people and shells hand them over: a line break from a file
      // written on Windows, the blank that cmd keeps before a '|', quotes.
      {"C:\\books\r", "C:/books"},
      {"C:\\books \r", "C:/books"},
      {"C:\\books \t ", "C:/books"},
      {"books ", "C:/Users/me/books"},
      {"\"C:\\my books\" ", "C:/my books"},
      {"\"C:\\my books\" \r", "C:/my books"},
      {"\"C:\\trailing blank \"", "C:/trailing blank "},  // quoted, a blank is kept
      {"\"\" ", ""},
      {" \r", ""},
      // Volume and object-namespace paths name no folder below this one.
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\Books",
       "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/Books"},
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\Books\\\\shelf\\",
       "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/Books/shelf"},
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\", "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/"},
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}", "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/"},
      {"\\\\.\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\Books",
       "//./Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/Books"},
      {"\"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\My Books\"",
       "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/My Books"},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\Books\\",
       "//?/GLOBALROOT/Device/HarddiskVolumeShadowCopy1/Books"},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\", "//?/GLOBALROOT/Device/HarddiskVolumeShadowCopy1/"},
      {"\\\\?\\globalroot\\Device\\HarddiskVolume2", "//?/globalroot/Device/HarddiskVolume2/"},
      // The system takes these literally: nothing to tidy by the text.
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\a\\..\\b",
       "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/a/../b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tidy_windows_answer(c.answer, "C:\\Users\\me", drive_folder), c.tidy) << c.answer;
  EXPECT_EQ(tidy_windows_answer("x", "//server/share/dir", drive_folder), "//server/share/dir/x");
  EXPECT_EQ(tidy_windows_answer("/x", "//server/share/dir", drive_folder), "//server/share/x");
}

// A typed or piped answer loses its line end; a folder on the command line
// never loses a character to it. A "\\?\" path is taken as written: a name
// ending in a blank or a dot is that name, not its neighbour's.
TEST(WindowsArgument, KeepsItsCrAndAVerbatimPathKeepsItsBlanksAndDots) {
  const drive_folder_lookup no_drive_folders;
  const struct {
    const char* given;
    const char* as_answer;
    const char* as_argument;
  } cases[] = {
      {"C:\\books\r", "C:/books", "C:/books\r"},
      {"books\r", "C:/Users/me/books", "C:/Users/me/books\r"},
      {"C:\\books ", "C:/books", "C:/books"},  // not verbatim: Windows drops the blank too
      {"\\\\?\\Z:\\tmp\\lib ", "Z:/tmp/lib ", "Z:/tmp/lib "},
      {"\\\\?\\Z:\\tmp\\lib  \t", "Z:/tmp/lib  \t", "Z:/tmp/lib  \t"},
      {"\\\\?\\Z:\\tmp\\lib \r", "Z:/tmp/lib ", "Z:/tmp/lib \r"},
      {"\\\\?\\Z:\\tmp\\lib.", "Z:/tmp/lib.", "Z:/tmp/lib."},
      {"\\\\?\\Z:\\tmp\\lib. .", "Z:/tmp/lib. .", "Z:/tmp/lib. ."},
      {"\\\\?\\UNC\\server\\share\\lib ", "//server/share/lib ", "//server/share/lib "},
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\lib ",
       "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/lib ",
       "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/lib "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tidy_windows_answer(c.given, "C:\\Users\\me", no_drive_folders), c.as_answer) << c.given;
    EXPECT_EQ(tidy_windows_argument(c.given, "C:\\Users\\me", no_drive_folders), c.as_argument) << c.given;
  }
}

// What the system's conversion from code page 936 (GBK, a Chinese console's)
// gives, through iconv.
std::string from_gbk(std::string_view bytes) {
  const iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no GBK converter";
    return {};
  }
  std::string in(bytes);
  std::string out(bytes.size() * 3 + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const bool converted = iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  EXPECT_TRUE(converted) << bytes;
  out.resize(out.size() - out_left);
  return out;
}

TEST(WindowsAnswer, PipedBytesThatAreNoUtf8AreTakenInTheConsoleCodePage) {
  const drive_folder_lookup no_drive_folders;
  const struct {
    std::string answer;
    std::string tidy;
  } cases[] = {
      {"C:\\\xCA\xE9\xBF\xE2\r", "C:/书库"},        // "echo C:\书库> answer.txt" in cmd
      {"\xCA\xE9\xBF\xE2 \r", "C:/Users/me/书库"},  // "echo 书库 | bookcull.exe"
      {"\"C:\\\xBA\xEC\xC2\xA5\xC3\xCE\" ", "C:/红楼梦"},
      // The second byte of each character is the code of a backslash.
      {"C:\\\xBB\x5C\\\xB6\x5C", "C:/籠/禱"},
      {"C:\\书库\\红楼梦", "C:/书库/红楼梦"},  // UTF-8 already: taken as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tidy_windows_answer(c.answer, "C:\\Users\\me", no_drive_folders, from_gbk), c.tidy) << c.answer;
  }
  // Typed on a console the answer comes as characters, and is never decoded.
  EXPECT_EQ(tidy_windows_answer("C:\\\xCA\xE9", "C:\\Users\\me", no_drive_folders, {}), "C:/\xCA\xE9");
}

TEST(WindowsPaths, LongFormTakesAnyLengthAndMergesDoubledSeparators) {
  const struct {
    const char* path;
    const char* long_form;
    const char* shell_form;
  } cases[] = {
      {"C:/books/x.epub", "\\\\?\\C:\\books\\x.epub", "C:\\books\\x.epub"},
      {"C://", "\\\\?\\C:\\", "C:\\"},
      {"C://a/b.pdf", "\\\\?\\C:\\a\\b.pdf", "C:\\a\\b.pdf"},
      {"C:/books/", "\\\\?\\C:\\books\\", "C:\\books\\"},
      {"//server/share/x/", "\\\\?\\UNC\\server\\share\\x\\", "\\\\server\\share\\x\\"},
      {"Z:/t/100% & ^!.txt", "\\\\?\\Z:\\t\\100% & ^!.txt", "Z:\\t\\100% & ^!.txt"},
      {"C:/a/trailing dot./x.", "\\\\?\\C:\\a\\trailing dot.\\x.", "C:\\a\\trailing dot.\\x."},
      {"//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}//x.pdf",
       "\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\x.pdf",
       "\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\x.pdf"},
      {"//?/GLOBALROOT/Device/HarddiskVolume2/a/", "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\a\\",
       "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\a\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_long_path(c.path), c.long_form) << c.path;
    EXPECT_EQ(windows_shell_path(c.path), c.shell_form) << c.path;
  }
  const std::string deep = "C:/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
  EXPECT_EQ(windows_long_path(deep),
            "\\\\?\\C:\\" + std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c'));
}

TEST(WindowsPaths, ThePathsTheShellHandsBackAreTakenLiterally) {
  // What an item of the shell names, made literal before it is opened, so
  // that "x.epub " is never trimmed into the keeper "x.epub".
  const struct {
    const char* path;
    const char* literal;
  } cases[] = {
      {"C:\\lib\\x.epub ", "\\\\?\\C:\\lib\\x.epub "},
      {"C:\\lib\\卷一.\\x.", "\\\\?\\C:\\lib\\卷一.\\x."},
      {"\\\\?\\C:\\lib\\x.epub ", "\\\\?\\C:\\lib\\x.epub "},
      {"\\\\server\\share\\x.pdf", "\\\\?\\UNC\\server\\share\\x.pdf"},
      {"\\\\?\\UNC\\server\\share\\x.pdf", "\\\\?\\UNC\\server\\share\\x.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_long_path(c.path), c.literal) << c.path;
}

TEST(WindowsPaths, AFolderIsOpenedWithoutItsTrailingSeparatorButARootKeepsIt) {
  const struct {
    const char* path;
    const char* opened;
  } cases[] = {
      {"C:/books/", "C:/books"},
      {"C:/books/x.epub/", "C:/books/x.epub"},  // a file given as the folder
      {"C:/books", "C:/books"},
      {"C:/", "C:/"},
      {"//server/share/", "//server/share/"},
      {"//server/share/books/", "//server/share/books"},
      {"//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/", "//?/Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}/"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_without_trailing_separator(c.path), c.opened) << c.path;
}

TEST(WindowsPaths, AVolumeRootIsGivenToTheShellInItsPlainForm) {
  const struct {
    const char* root;
    const char* plain;
  } cases[] = {
      {"\\\\?\\C:\\", "C:\\"},
      {"\\\\?\\z:\\", "z:\\"},
      {"\\\\?\\C:\\mnt\\books\\", "C:\\mnt\\books\\"},  // a volume mounted in a folder
      {"\\\\?\\UNC\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\",
       "\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_plain_root(c.root), c.plain) << c.root;
}

}  // namespace
}  // namespace bookcull
