// Files over POSIX descriptors, with the system's error codes, its read-only files and its
// sharing rules among the handles of this process.
#include "internal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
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

constexpr DWORD dataAccess = GENERIC_READ | GENERIC_WRITE;

// Another handle of ours on the same file that the new one would violate, or that would
// violate the new one. A handle without data access takes part in no sharing.
bool SharingConflict(const struct stat& info, DWORD access, DWORD shareMode)
{
    if (!(access & dataAccess))
        return false;
    for (const auto& file : files) {
        if (file->device != info.st_dev || file->inode != info.st_ino || !(file->access & dataAccess))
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

// A handle of ours on the file: none of them lets the file be deleted or renamed over.
bool HeldOpen(const struct stat& info)
{
    return std::any_of(files.begin(), files.end(), [&info](const auto& file) {
        return file->device == info.st_dev && file->inode == info.st_ino;
    });
}

// No write bit at all is the system's read-only attribute, which stops every user, root too.
bool ReadOnly(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// A file that this user may not replace: read-only, or not writable for this user. Renaming
// over a file asks nothing of the file itself, so the system's rule is applied here.
bool Unreplaceable(const char* path, const struct stat& info)
{
    return S_ISDIR(info.st_mode) ||
           (S_ISREG(info.st_mode) && (ReadOnly(info) || faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0));
}

// Makes a rename durable: it is recorded in the directory that holds the name.
void SyncDirectoryOf(const char* path)
{
    std::string directory;
    DirectoryOf(path, directory);
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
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
    // Sharing and the read-only attribute are decided before anything is created or truncated.
    struct stat existing {};
    const bool exists = stat(fileName, &existing) == 0;
    if (exists && SharingConflict(existing, access, shareMode)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    const bool changes = (access & GENERIC_WRITE) || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (exists && S_ISREG(existing.st_mode) && changes && ReadOnly(existing)) {
        SetLastError(ERROR_ACCESS_DENIED);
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
    // A disposition that may create tells whether the file was there already.
    const bool mayCreate = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(exists && mayCreate ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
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
    if (!file || !(file->access & GENERIC_WRITE)) {
        SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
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
    if (!fileName || Failing("DeleteFileA"))
        return Fail(ERROR_ACCESS_DENIED);
    struct stat info {};
    if (lstat(fileName, &info) == 0) {
        if (S_ISREG(info.st_mode) && ReadOnly(info))
            return Fail(ERROR_ACCESS_DENIED);
        if (HeldOpen(info))
            return Fail(ERROR_SHARING_VIOLATION);
    }
    if (unlink(fileName) != 0)
        return Fail(ErrorFromErrno(errno, fileName));
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags)
{
    if (!existingName || !newName || Failing("MoveFileExA"))
        return Fail(ERROR_ACCESS_DENIED);
    struct stat source {};
    if (lstat(existingName, &source) != 0)
        return Fail(ErrorFromErrno(errno, existingName));
    if (HeldOpen(source))
        return Fail(ERROR_SHARING_VIOLATION);
    // A name that is taken, a dangling link included, is replaced only when asked to be.
    struct stat target {};
    if (lstat(newName, &target) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return Fail(ERROR_ALREADY_EXISTS);
        if (Unreplaceable(newName, target) || HeldOpen(target))
            return Fail(ERROR_ACCESS_DENIED);
    }
    if (rename(existingName, newName) != 0)
        return Fail(ErrorFromErrno(errno, existingName));
    if (flags & MOVEFILE_WRITE_THROUGH)
        SyncDirectoryOf(newName);
    return TRUE;
}

BOOL ReplaceFileA(LPCSTR replacedName, LPCSTR replacementName, LPCSTR backupName, DWORD, LPVOID, LPVOID)
{
    if (!replacedName || !replacementName || Failing("ReplaceFileA"))
        return Fail(ERROR_ACCESS_DENIED);
    struct stat replaced {};
    struct stat replacement {};
    if (lstat(replacedName, &replaced) != 0)
        return Fail(ErrorFromErrno(errno, replacedName));
    if (lstat(replacementName, &replacement) != 0)
        return Fail(ErrorFromErrno(errno, replacementName));
    if (Unreplaceable(replacedName, replaced))
        return Fail(ERROR_ACCESS_DENIED);
    if (HeldOpen(replaced) || HeldOpen(replacement))
        return Fail(ERROR_SHARING_VIOLATION);
    struct stat backup {};
    if (backupName && lstat(backupName, &backup) == 0 && (Unreplaceable(backupName, backup) || HeldOpen(backup)))
        return Fail(ERROR_ACCESS_DENIED);
    // The replacement takes on the replaced file's permissions, and its owner and group where
    // this user may give them (root may); otherwise it stays this user's, as a file made anew.
    if (chmod(replacementName, replaced.st_mode & 07777) != 0)
        return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
    const bool otherOwner = replaced.st_uid != replacement.st_uid || replaced.st_gid != replacement.st_gid;
    if (otherOwner && chown(replacementName, replaced.st_uid, replaced.st_gid) != 0 && errno != EPERM)
        return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
    if (backupName && rename(replacedName, backupName) != 0)
        return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
    if (rename(replacementName, replacedName) != 0) {
        // Both keep their names, as they were.
        if (backupName)
            rename(backupName, replacedName);
        return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    }
    SyncDirectoryOf(replacedName);
    return TRUE;
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName)
{
    if (!pathName || !tempFileName || Failing("GetTempFileNameA"))
        return Fail(ERROR_ACCESS_DENIED);
    if (std::strlen(pathName) > MAX_PATH - 14)
        return Fail(ERROR_BUFFER_OVERFLOW);
    std::string stem = pathName;
    if (stem.empty() || stem.back() != '/')
        stem += '/';
    if (prefix)
        stem.append(prefix, std::min<std::size_t>(std::strlen(prefix), 3));
    const auto name = [&stem](UINT number) {
        std::array<char, 16> digits{};
        std::snprintf(digits.data(), digits.size(), "%X", number);
        return stem + digits.data() + ".tmp";
    };
    // A number of its own names the file without making it.
    if (unique != 0) {
        unique &= 0xFFFF;
        std::strcpy(tempFileName, name(unique).c_str());
        return unique;
    }
    // Otherwise the numbers from the clock on, until one names no file yet; that one is made.
    UINT number = backend::NowMs() & 0xFFFF;
    for (UINT tried = 0; tried < 0xFFFF; ++tried) {
        number = number == 0 ? 1 : number;
        const std::string candidate = name(number);
        const int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            std::strcpy(tempFileName, candidate.c_str());
            return number;
        }
        if (errno != EEXIST)
            return Fail(ErrorFromErrno(errno, candidate.c_str()));
        number = (number + 1) & 0xFFFF;
    }
    return Fail(ERROR_FILE_EXISTS);
}

DWORD GetFinalPathNameByHandleA(HANDLE handle, LPSTR path, DWORD pathSize, DWORD flags)
{
    File* file = FindFile(handle);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    // Only the plain form: the normalized name as the system itself spells it.
    if (flags != 0 || !path)
        return Fail(ERROR_INVALID_PARAMETER);
    if (Failing("GetFinalPathNameByHandleA"))
        return Fail(ERROR_GEN_FAILURE);
    // The descriptor knows where its file lies now, wherever links led.
    const std::string link = "/proc/self/fd/" + std::to_string(file->descriptor);
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size())
        return Fail(ERROR_GEN_FAILURE);
    const auto needed = static_cast<DWORD>(length);
    if (pathSize <= needed)
        return needed + 1;
    std::memcpy(path, target.data(), needed);
    path[needed] = '\0';
    return needed;
}
