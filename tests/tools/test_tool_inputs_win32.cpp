// What the tool cases ask of Windows.
#include "tests/tools/tool_inputs.h"

#include <windows.h>

#include "core/win32_path.h"

namespace tool_inputs {

// A writer's first temporary name beside its target.
std::string temporary_look_alike(const std::string &target) { return target + ".tmp"; }

// The file's index on its volume, its size and its change time.
std::string file_signature(const std::string &path) {
    std::wstring wide;
    if (!win32_wide(path, wide)) return "";
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool known = GetFileInformationByHandle(h, &info) &&
                       GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(h);
    if (!known) return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow) + "," +
           std::to_string((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow) + "," +
           std::to_string(basic.ChangeTime.QuadPart);
}

}  // namespace tool_inputs
