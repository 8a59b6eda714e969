#include "platform/portable/windows_paths.h"

#include <algorithm>
#include <vector>

#include "util/text.h"

namespace bookcull {
namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool is_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string with_slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// `path` with '\' separators and no run of two or more.
std::string merged_backslashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const bool separator = c == '/' || c == '\\';
    if (separator && !out.empty() && out.back() == '\\') continue;
    out += separator ? '\\' : c;
  }
  return out;
}

// `prefix` followed by `path` with merged '\' separators.
std::string prefixed(std::string_view prefix, std::string_view path) {
  std::string out(prefix);
  out += merged_backslashes(path);
  return out;
}

// Splits an absolute path in the program's form into its root ("C:",
// "//server/share") and the rest. False when `path` is not absolute.
bool split_root(std::string_view path, std::string& root, std::string_view& rest) {
  if (is_drive(path) && path.size() >= 3 && path[2] == '/') {
    root.assign(path.substr(0, 2));
    rest = path.substr(2);
    return true;
  }
  if (path.size() >= 3 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
    // Server and share, each up to the next separator.
    std::size_t end = path.find('/', 2);
    if (end != std::string_view::npos) {
      std::size_t share = end;
      while (share < path.size() && path[share] == '/') ++share;
      end = share < path.size() ? path.find('/', share) : std::string_view::npos;
    }
    if (end == std::string_view::npos) end = path.size();
    root = "//";
    root += path.substr(2, end - 2);
    rest = path.substr(end);
    return true;
  }
  return false;
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = decode_utf8(text, i).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A "//?/" or "//./" path that names no drive and no share: separators
// merged and trailing ones dropped, nothing else. Its volume ("Volume{...}",
// or "GLOBALROOT/Device/name") alone keeps one, as a drive root does.
std::string device_path(std::string_view path) {
  std::string out(path.substr(0, 4));
  std::vector<std::string_view> parts;
  std::size_t start = 4;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  const std::size_t volume_parts = !parts.empty() && equal_ignoring_case(parts.front(), "GLOBALROOT") ? 3 : 1;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (parts.size() <= volume_parts) out += '/';
  return out;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_code_point(out, unit);
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto [code, length] = decode_utf8(text, i);
    if (length == 0) {
      code = 0xFFFD;
      length = 1;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

std::string tidy_windows_answer(std::string_view answer, std::string_view cwd, const drive_folder_lookup& drive_folder,
                                const code_page_decoder& decode) {
  // Decoded before anything else: in a code page such as GBK the second
  // byte of a character may be the code of '\\' or '"'.
  std::string text = decode && !is_utf8(answer) ? decode(answer) : std::string(answer);
  // The line break of a file written on Windows.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return tidy_windows_argument(text, cwd, drive_folder);
}

std::string tidy_windows_argument(std::string_view argument, std::string_view cwd,
                                  const drive_folder_lookup& drive_folder) {
  std::string text(argument);
  // The blank cmd keeps before a '|' ("echo D:\\Books | bookcull.exe"), which
  // Windows drops too; but a "\\?\" path is taken as it is written, a
  // name that ends in a blank included.
  if (!text.starts_with("\\\\?\\")) {
    while (!text.empty() && is_blank(text.back())) text.pop_back();
  }
  std::string path = with_slashes(text);
  // "Copy as path" puts quotes around the path; no name can hold them.
  // A lone closing one is what the C runtime leaves of the argument
  // "D:\My Books\", where '\' before the last quote makes it part of the name.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  } else if (!path.empty() && path.back() == '"') {
    path.pop_back();
  }
  if (path.empty()) return {};
  if (path.starts_with("//?/UNC/") || path.starts_with("//./UNC/")) {
    path = "//" + path.substr(8);
  } else if (path.starts_with("//?/") || path.starts_with("//./")) {
    if (!is_drive(std::string_view(path).substr(4))) return device_path(path);
    path = path.substr(4);
  }

  std::string base;  // what a path that is not absolute is taken relative to
  if (is_drive(path) && (path.size() == 2 || path[2] != '/')) {
    std::string folder = drive_folder ? with_slashes(drive_folder(path[0])) : std::string();
    std::string root;
    std::string_view ignored;
    if (!split_root(folder, root, ignored)) folder = path.substr(0, 2) + "/";
    base = folder;
    path = path.substr(2);
  } else if (is_drive(path) || path.starts_with("//")) {
    // Absolute already.
  } else if (path.front() == '/') {
    std::string root;
    std::string_view ignored;
    base = split_root(with_slashes(cwd), root, ignored) ? root : std::string();
  } else {
    base = with_slashes(cwd);
  }
  if (!base.empty()) path = base + "/" + path;

  std::string root;
  std::string_view rest;
  if (!split_root(path, root, rest)) return path;  // nothing to anchor it to
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string tidy = root;
  for (const std::string_view part : parts) {
    tidy += '/';
    tidy += part;
  }
  if (parts.empty() && is_drive(root)) tidy += '/';
  return tidy;
}

std::string windows_long_path(std::string_view path) {
  const std::string slashed = with_slashes(path);
  if (slashed.starts_with("//?/") || slashed.starts_with("//./")) return prefixed("\\", slashed);
  if (is_drive(slashed) && slashed.size() >= 3 && slashed[2] == '/') {
    return prefixed("\\\\?\\", slashed);
  }
  if (slashed.size() >= 3 && slashed.starts_with("//") && slashed[2] != '/') {
    return prefixed("\\\\?\\UNC\\", std::string_view(slashed).substr(2));
  }
  return merged_backslashes(slashed);
}

std::string windows_without_trailing_separator(std::string_view path) {
  if (!path.ends_with('/') || path.starts_with("//?/") || path.starts_with("//./")) return std::string(path);
  const std::string_view inner = path.substr(0, path.size() - 1);
  const bool drive_root = is_drive(path) && path.size() == 3;
  const bool share_root = path.starts_with("//") && std::count(inner.begin() + 2, inner.end(), '/') <= 1;
  if (drive_root || share_root || inner.empty()) return std::string(path);
  return std::string(inner);
}

std::string windows_plain_root(std::string_view root) {
  constexpr std::string_view literal = "\\\\?\\", unc = "\\\\?\\UNC\\";
  if (root.starts_with(unc)) return "\\\\" + std::string(root.substr(unc.size()));
  const std::string_view rest = root.substr(std::min(root.size(), literal.size()));
  return std::string(root.starts_with(literal) && is_drive(rest) ? rest : root);
}

std::string windows_shell_path(std::string_view path) {
  const std::string slashed = with_slashes(path);
  if (slashed.starts_with("//")) return prefixed("\\", slashed);
  return merged_backslashes(slashed);
}

}  // namespace bookcull
