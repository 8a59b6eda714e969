// A helper for the Wine tests, built with the Windows builds: it reads what
// Windows itself shows of a file, through the system's own calls, and writes
// it to standard output in UTF-8, one "name=value" line each.
//   windows_inspect version FILE    the version resource, as Explorer's
//                                   properties show it: the fixed version
//                                   numbers, then each text of its first
//                                   translation
//   windows_inspect shortcut FILE   a shortcut (.lnk): what it starts, with
//                                   which arguments, in which folder
// The status is 1 when the file has no such thing, 2 on a usage error.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

void say(const std::string& name, const std::string& value) {
  const std::string line = name + "=" + value + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int show_version(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return 1;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(file, 0, size, block.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    return 1;
  }
  const auto numbers = [](DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) + "." +
           std::to_string(LOWORD(low));
  };
  say("FixedFileVersion", numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
  say("FixedProductVersion", numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  struct translation {
    WORD language;
    WORD code_page;
  }* translations = nullptr;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof *translations) {
    return 1;
  }
  wchar_t language[16];
  wsprintfW(language, L"%04x%04x", translations->language, translations->code_page);
  say("Translation", utf8(language));
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"CompanyName",
                              L"LegalCopyright", L"OriginalFilename"}) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + name;
    wchar_t* value = nullptr;
    if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) && value) {
      say(utf8(name), utf8(value));
    }
  }
  return 0;
}

int show_shortcut(const wchar_t* file) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* stored = nullptr;
  int status = 1;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&stored))) &&
      SUCCEEDED(stored->Load(file, STGM_READ))) {
    wchar_t text[4096];
    if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) say("Target", utf8(text));
    if (SUCCEEDED(link->GetArguments(text, 4096))) say("Arguments", utf8(text));
    if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) say("WorkingDirectory", utf8(text));
    int icon = 0;
    if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &icon))) say("Icon", utf8(text));
    status = 0;
  }
  if (stored) stored->Release();
  if (link) link->Release();
  CoUninitialize();
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring what = argv[1];
  if (what == L"version") return show_version(argv[2]);
  if (what == L"shortcut") return show_shortcut(argv[2]);
  return 2;
}
