// Files over POSIX descriptors, with the system's error codes and its sharing rules among
// the handles of this process.
#include "internal.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct File {
    int descriptor;
    DWORD access;
    DWORD shareMode;
    dev_t device;
    ino_t inode;
};

std::vector<std::unique_ptr<File>> files;
thread_local DWORD lastError = ERROR_SUCCESS;

File* FindFile(HANDLE handle)
{
    for (const auto& file : files)
        if (file.get() == handle)
            return file.get();
    return nullptr;
}

bool DirectoryOf(const std::string& path, std::string& directory)
{
    const auto slash = path.find_last_of('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

DWORD ErrorFromErrno(int error, const char* path)
{
    switch (error) {
    case ENOENT: {
        std::string directory;
        return DirectoryOf(path, directory) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Another handle of ours on the same file that the new one would violate, or that would
// violate the new one.
bool SharingConflict(const struct stat& info, DWORD access, DWORD shareMode)
{
    for (const auto& file : files) {
        if (file->device != info.st_dev || file->inode != info.st_ino)
            continue;
        const bool wantsRead = access & GENERIC_READ;
        const bool wantsWrite = access & GENERIC_WRITE;
        if ((wantsRead && !(file->shareMode & FILE_SHARE_READ)) ||
            (wantsWrite && !(file->shareMode & FILE_SHARE_WRITE)) ||
            ((file->access & GENERIC_READ) && !(shareMode & FILE_SHARE_READ)) ||
            ((file->access & GENERIC_WRITE) && !(shareMode & FILE_SHARE_WRITE)))
            return true;
    }
    return false;
}

int OpenFlags(DWORD access, DWORD disposition)
{
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OPEN_ALWAYS: return flags | O_CREAT;
    case TRUNCATE_EXISTING: return flags | O_TRUNC;
    default: return flags;
    }
}

} // namespace

void ReleaseFiles()
{
    for (const auto& file : files)
        close(file->descriptor);
    files.clear();
}

} // namespace platform

using namespace platform;

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE)
{
    if (Failing("CreateFileA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!fileName || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Sharing is decided before anything is created or truncated.
    struct stat existing {};
    if (stat(fileName, &existing) == 0 && SharingConflict(existing, access, shareMode)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = open(fileName, OpenFlags(access, disposition), 0666);
    if (descriptor < 0) {
        SetLastError(ErrorFromErrno(errno, fileName));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    fstat(descriptor, &info);
    if (S_ISDIR(info.st_mode)) {
        close(descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    files.push_back(std::make_unique<File>(File{descriptor, access, shareMode, info.st_dev, info.st_ino}));
    ObjectCreated(ObjectKind::File);
    SetLastError(ERROR_SUCCESS);
    return files.back().get();
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED)
{
    File* file = FindFile(handle);
    if (bytesRead)
        *bytesRead = 0;
    if (!file || !(file->access & GENERIC_READ)) {
        SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Failing("ReadFile")) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    DWORD total = 0;
    while (total < bytesToRead) {
        const ssize_t got = read(file->descriptor, static_cast<char*>(buffer) + total, bytesToRead - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetLastError(ErrorFromErrno(errno, ""));
            return FALSE;
        }
        if (got == 0)
            break;
        total += static_cast<DWORD>(got);
    }
    if (bytesRead)
        *bytesRead = total;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED)
{
    File* file = FindFile(handle);
    if (bytesWritten)
        *bytesWritten = 0;
    if (!file || !(file->access & GENERIC_WRITE)) {
        SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Failing("WriteFile")) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    DWORD total = 0;
    while (total < bytesToWrite) {
        const ssize_t put = write(file->descriptor, static_cast<const char*>(buffer) + total, bytesToWrite - total);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            if (bytesWritten)
                *bytesWritten = total;
            SetLastError(ErrorFromErrno(errno, ""));
            return FALSE;
        }
        total += static_cast<DWORD>(put);
    }
    if (bytesWritten)
        *bytesWritten = total;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    File* file = FindFile(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Failing("FlushFileBuffers") || fsync(file->descriptor) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == GetCurrentProcess())
        return TRUE;
    File* file = FindFile(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The descriptor goes whatever close says: the handle is gone either way.
    const bool closed = close(file->descriptor) == 0;
    std::erase_if(files, [file](const auto& record) { return record.get() == file; });
    ObjectDeleted(ObjectKind::File);
    if (!closed) {
        SetLastError(ErrorFromErrno(errno, ""));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName || Failing("DeleteFileA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(fileName) != 0) {
        SetLastError(ErrorFromErrno(errno, fileName));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags)
{
    if (!existingName || !newName || Failing("MoveFileExA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat target {};
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && stat(newName, &target) == 0) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    if (rename(existingName, newName) != 0) {
        SetLastError(ErrorFromErrno(errno, existingName));
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // The rename is durable only once the directory that records it is.
        std::string directory;
        DirectoryOf(newName, directory);
        const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            fsync(descriptor);
            close(descriptor);
        }
    }
    return TRUE;
}
