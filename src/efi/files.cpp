// Files for reading, named as at the shell prompt: "fs0:\82559-64.eep", or a
// path relative to the shell's current directory. Started without the shell,
// a path is taken from the root of the file system this image came from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "efi/firmware.h"
#include "efi/streams.h"

namespace {

constexpr int kFirstFd = 3;
constexpr int kFiles = 4;
constexpr size_t kPathCap = 512;

// Either a shell handle or a file protocol of the image's own volume.
struct OpenFile {
    bool used;
    SHELL_FILE_HANDLE shell_file;
    EFI_FILE_PROTOCOL *file;
};
OpenFile open_files[kFiles];

OpenFile *entry(int fd)
{
    const int i = fd - kFirstFd;
    return i >= 0 && i < kFiles && open_files[i].used ? &open_files[i] : nullptr;
}

// The image's own volume, for a run without the shell.
EFI_FILE_PROTOCOL *own_volume()
{
    EFI_GUID loaded_guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
    EFI_GUID fs_guid = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
    void *found = nullptr;
    if (efi::boot()->HandleProtocol(efi::image_handle, &loaded_guid, &found) != EFI_SUCCESS) return nullptr;
    EFI_HANDLE device = static_cast<EFI_LOADED_IMAGE *>(found)->DeviceHandle;
    if (efi::boot()->HandleProtocol(device, &fs_guid, &found) != EFI_SUCCESS) return nullptr;
    EFI_FILE_PROTOCOL *root = nullptr;
    auto *fs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(found);
    if (fs->OpenVolume(fs, &root) != EFI_SUCCESS) return nullptr;
    return root;
}

int error_of(EFI_STATUS status)
{
    switch (status) {
    case EFI_NOT_FOUND: return ENOENT;
    case EFI_ACCESS_DENIED:
    case EFI_WRITE_PROTECTED: return EACCES;
    case EFI_OUT_OF_RESOURCES: return ENOMEM;
    case EFI_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

// The information block of an open file; freed by the caller.
EFI_FILE_INFO *info_of(const OpenFile &f)
{
    if (f.shell_file != nullptr) return efi::shell->GetFileInfo(f.shell_file);
    EFI_GUID info_guid = EFI_FILE_INFO_ID;
    UINTN size = 0;
    EFI_FILE_INFO *info = nullptr;
    if (f.file->GetInfo(f.file, &info_guid, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return nullptr;
    if (efi::boot()->AllocatePool(EfiLoaderData, size, reinterpret_cast<void **>(&info)) != EFI_SUCCESS) return nullptr;
    if (f.file->GetInfo(f.file, &info_guid, &size, info) != EFI_SUCCESS) {
        efi::boot()->FreePool(info);
        return nullptr;
    }
    return info;
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    CHAR16 wide[kPathCap];
    const size_t len = std::strlen(path);
    if (len == 0 || len >= kPathCap) {
        errno = len == 0 ? ENOENT : ENAMETOOLONG;
        return -1;
    }
    for (size_t i = 0; i <= len; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        wide[i] = c == '/' ? u'\\' : c;
    }
    int slot = -1;
    for (int i = 0; i < kFiles && slot < 0; ++i)
        if (!open_files[i].used) slot = i;
    if (slot < 0) {
        errno = EMFILE;
        return -1;
    }
    OpenFile f = {true, nullptr, nullptr};
    EFI_STATUS status = EFI_NOT_FOUND;
    if (efi::shell != nullptr) {
        status = efi::shell->OpenFileByName(wide, &f.shell_file, EFI_FILE_MODE_READ);
    } else if (EFI_FILE_PROTOCOL *root = own_volume()) {
        status = root->Open(root, &f.file, wide[0] == u'\\' ? wide + 1 : wide, EFI_FILE_MODE_READ, 0);
        root->Close(root);
    }
    if (status != EFI_SUCCESS) {
        errno = error_of(status);
        return -1;
    }
    open_files[slot] = f;
    return kFirstFd + slot;
}

int close(int fd)
{
    OpenFile *f = entry(fd);
    if (f == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (f->shell_file != nullptr)
        efi::shell->CloseFile(f->shell_file);
    else
        f->file->Close(f->file);
    *f = {};
    return 0;
}

int fstat(int fd, struct stat *st)
{
    OpenFile *f = entry(fd);
    if (f == nullptr) {
        errno = EBADF;
        return -1;
    }
    EFI_FILE_INFO *info = info_of(*f);
    if (info == nullptr) {
        errno = EIO;
        return -1;
    }
    std::memset(st, 0, sizeof *st);
    st->st_mode = (info->Attribute & EFI_FILE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
    st->st_size = static_cast<off_t>(info->FileSize);
    efi::boot()->FreePool(info);
    return 0;
}

}  // extern "C"

namespace efi {

long read_file(int fd, void *buffer, size_t len)
{
    OpenFile *f = entry(fd);
    if (f == nullptr) return -1;
    UINTN size = len;
    const EFI_STATUS status = f->shell_file != nullptr ? shell->ReadFile(f->shell_file, &size, buffer)
                                                       : f->file->Read(f->file, &size, buffer);
    return status == EFI_SUCCESS ? static_cast<long>(size) : -1;
}

}  // namespace efi
