#include "efi/firmware.h"

namespace efi {

EFI_SYSTEM_TABLE *system_table = nullptr;
EFI_HANDLE image_handle = nullptr;
EFI_SHELL_PROTOCOL *shell = nullptr;
EFI_SHELL_PARAMETERS_PROTOCOL *parameters = nullptr;

void start(EFI_HANDLE image, EFI_SYSTEM_TABLE *table)
{
    system_table = table;
    image_handle = image;
    EFI_GUID shell_guid = EFI_SHELL_PROTOCOL_GUID;
    EFI_GUID parameters_guid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;
    void *found = nullptr;
    if (boot()->LocateProtocol(&shell_guid, nullptr, &found) == EFI_SUCCESS)
        shell = static_cast<EFI_SHELL_PROTOCOL *>(found);
    found = nullptr;
    if (boot()->OpenProtocol(image, &parameters_guid, &found, image, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL) ==
        EFI_SUCCESS)
        parameters = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(found);
}

bool is_console(SHELL_FILE_HANDLE handle)
{
    if (shell == nullptr || handle == nullptr) return true;
    EFI_FILE_INFO *info = shell->GetFileInfo(handle);
    if (info == nullptr) return true;
    boot()->FreePool(info);
    return false;
}

}  // namespace efi
