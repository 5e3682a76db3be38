// What the tool cases ask of Windows.
#include "tests/tools/tool_inputs.h"

#include <windows.h>

#include "core/win32_path.h"

namespace tool_inputs {

// A writer's first temporary name beside its target.
std::string temporary_look_alike(const std::string &target) { return target + ".tmp"; }

// The file's identity, its size and its change time.
std::string file_signature(const std::string &path) {
    std::wstring wide;
    if (!win32_wide(path, wide)) return "";
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    const bool known = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
                       GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard);
    CloseHandle(h);
    if (!known) return "";
    return test_file_identity(path) + "," + std::to_string(standard.EndOfFile.QuadPart) + "," +
           std::to_string(basic.ChangeTime.QuadPart);
}

}  // namespace tool_inputs
