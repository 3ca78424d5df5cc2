// The fixed PowerShell scripts that answer the system's facts, byte for byte what the runner
// sends.
#pragma once

#include <string_view>

namespace cindral::platform::scripts {

// The local fixed disks (DriveType 3) with five properties, as compact JSON.
inline constexpr std::string_view kDrives = R"ps(
        Get-CimInstance -ClassName Win32_LogicalDisk |
        Where-Object { $_.DriveType -eq 3 } |
        Select-Object DeviceID, VolumeName, Size, FreeSpace, FileSystem |
        ConvertTo-Json -Compress
    )ps";

// The number of items in the recycle bin and the digits of their shown sizes, summed.
inline constexpr std::string_view kRecycleBinSize = R"ps(
        $shell = New-Object -ComObject Shell.Application
        $bin = $shell.NameSpace(0xA)
        $items = $bin.Items()
        $totalSize = 0
        $count = $items.Count
        foreach ($item in $items) {
            $totalSize += $bin.GetDetailsOf($item, 2) -replace '[^\d]', ''
        }
        @{ Count = $count; Size = $totalSize } | ConvertTo-Json
    )ps";

// Each item of the recycle bins of all drives: where it lies in the bin (its $R file), the name
// it had and the folder it came from, as compact JSON (nothing at all for an empty bin).
inline constexpr std::string_view kRecycleBinItems = R"ps(
        $shell = New-Object -ComObject Shell.Application
        $bin = $shell.NameSpace(0xA)
        @(foreach ($item in $bin.Items()) {
            [pscustomobject]@{ Path = $item.Path; Name = $item.Name; Folder = $bin.GetDetailsOf($item, 1) }
        }) | ConvertTo-Json -Compress
    )ps";

// The uninstall entries of the machine and the user that declare a name and a size, largest first.
inline constexpr std::string_view kInstalledApps = R"ps(
        Get-ItemProperty HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*,
                         HKLM:\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\*,
                         HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\* -ErrorAction SilentlyContinue |
        Where-Object { $_.DisplayName -and $_.EstimatedSize -and -not $_.SystemComponent -and -not $_.ParentKeyName } |
        Select-Object DisplayName, EstimatedSize, InstallDate, Publisher, InstallLocation, UninstallString, QuietUninstallString |
        Sort-Object EstimatedSize -Descending |
        ConvertTo-Json -Compress
    )ps";

} // namespace cindral::platform::scripts
