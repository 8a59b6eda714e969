// The Windows platform's Recycle Bin: a file moved there through the shell,
// with a progress sink that lets the shell recycle only the file that was
// checked, and never delete it for good.
#include "platform/windows/windows_platform.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <memory>
#include <string>

#include "messages.h"
#include "platform/portable/windows_paths.h"
#include "platform/portable/windows_rules.h"
#include "platform/windows/windows_internal.h"

namespace bookcull {
namespace {

// Whether the file the shell item names is the file `id`, looked at by its
// literal path, the entry itself.
bool item_is_file(IShellItem* item, const file_id& id) {
  PWSTR name = nullptr;
  if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) return false;
  const std::wstring path = wide(windows_long_path(narrow(name)));
  CoTaskMemFree(name);
  const handle_owner file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  const auto now = id_of(file.get());
  return now && *now == id;
}

// The progress sink of one move to the Recycle Bin. The shell offers each
// item to PreDeleteItem with TSF_DELETE_RECYCLE_IF_POSSIBLE only when it will
// recycle it; without that flag (a volume without a Recycle Bin, a network
// share, a file larger than the bin takes) it is about to delete the item
// for good, and FOF_NOCONFIRMATION would answer its own question. The sink
// refuses such an item before anything happens to it, and one that is no
// longer the file that was checked. It lives on the caller's stack, so
// counting references frees nothing.
class recycle_only_sink final : public IFileOperationProgressSink {
 public:
  explicit recycle_only_sink(const file_id& file) : file_(file) {}
  bool recycled = false;  // the item went into the Recycle Bin
  bool for_good = false;  // refused: the shell was about to delete it for good

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem* item) override {
    for_good = (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) == 0;
    return !for_good && item_is_file(item, file_) ? S_OK : E_ABORT;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT deleted, IShellItem* in_bin) override {
    recycled = SUCCEEDED(deleted) && in_bin != nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  file_id file_;
};

template <typename Interface>
struct com_releaser {
  void operator()(Interface* object) const { object->Release(); }
};

template <typename Interface>
using com_owner = std::unique_ptr<Interface, com_releaser<Interface>>;

}  // namespace

bool windows_platform::has_recycle_bin(const std::wstring& path, std::uint64_t volume) {
  if (const auto known = recycle_bins_.find(volume); known != recycle_bins_.end()) return known->second;
  std::wstring root(path.size() + 1, L'\0');
  bool usable = false;
  if (GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    root.resize(std::wcslen(root.c_str()));
    const std::wstring plain = wide(windows_plain_root(narrow(root)));
    SHQUERYRBINFO bin{};
    bin.cbSize = sizeof bin;
    const auto drive_type = static_cast<std::uint32_t>(GetDriveTypeW(plain.c_str()));
    const HRESULT bin_answer = drive_type == DRIVE_FIXED ? SHQueryRecycleBinW(plain.c_str(), &bin) : E_FAIL;
    usable = recycle_bin_usable(drive_type, bin_answer);
  }
  recycle_bins_.emplace(volume, usable);
  return usable;
}

result<void> windows_platform::move_to_trash(folder_handle folder, const std::string& name, const std::string&) {
  // Every failure below says why, as the line of the file that stays does.
  if (!com_ready_) return failure{failure_kind::unsupported, messages::kNoShellTrash};
  // The entry itself, a link's own, never a folder; the file looked at.
  NTSTATUS status = 0;
  const handle_owner file = open_in(as_handle(folder), name, FILE_READ_ATTRIBUTES,
                                    FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &status);
  if (!file) return failure_of_status(status);
  if (!is_checked_file(folder, name, file.get())) return failure_in_words(messages::kTrashFileChanged);
  const auto id = id_of(file.get());
  // The shell takes a path: the one the system gives for this open file, in
  // its literal form, so that no name is trimmed into another one's.
  const std::wstring path = id ? final_path(file.get()) : std::wstring();
  if (path.empty()) return failure_of_error(GetLastError());
  // Where the shell would delete for good instead, the file stays.
  if (!has_recycle_bin(path, id->device)) return failure_in_words(messages::kNoRecycleBin);

  IFileOperation* operation = nullptr;
  if (const HRESULT created = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                               reinterpret_cast<void**>(&operation));
      FAILED(created)) {
    return failure_of_error(static_cast<DWORD>(created));
  }
  const com_owner<IFileOperation> operation_owner(operation);
  // No window, no question, no error box; read-only files go too.
  if (const HRESULT set = operation->SetOperationFlags(FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOCONFIRMATION |
                                                       FOF_SILENT | FOF_NOERRORUI | FOFX_EARLYFAILURE);
      FAILED(set)) {
    return failure_of_error(static_cast<DWORD>(set));
  }
  IShellItem* item = nullptr;
  if (const HRESULT parsed =
          SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item));
      FAILED(parsed)) {
    return failure_of_error(static_cast<DWORD>(parsed));
  }
  const com_owner<IShellItem> item_owner(item);
  // What the shell made of the path is still the file that was checked;
  // the sink looks once more as the shell is about to move it.
  if (!item_is_file(item, *id)) return failure_in_words(messages::kTrashFileChanged);
  recycle_only_sink sink(*id);
  DWORD cookie = 0;
  if (const HRESULT advised = operation->Advise(&sink, &cookie); FAILED(advised)) {
    return failure_of_error(static_cast<DWORD>(advised));
  }
  HRESULT done = operation->DeleteItem(item, nullptr);
  if (SUCCEEDED(done)) done = operation->PerformOperations();
  BOOL aborted = FALSE;
  if (SUCCEEDED(done)) operation->GetAnyOperationsAborted(&aborted);
  operation->Unadvise(cookie);
  if (SUCCEEDED(done) && !aborted && sink.recycled) return {};
  if (sink.for_good) return failure_in_words(messages::kNoRecycleBin);
  if (FAILED(done) && done != HRESULT_FROM_WIN32(ERROR_CANCELLED) && done != E_ABORT) {
    return failure_of_error(static_cast<DWORD>(done));
  }
  if (aborted || done == E_ABORT || done == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    return failure_in_words(messages::kTrashFileChanged);  // the sink found another file at the path
  }
  return failure_in_words(messages::kTrashNotTaken);
}

}  // namespace bookcull
