// Files over POSIX descriptors, with the system's error codes, its read-only files and its
// sharing rules among the handles of this process.
#include "internal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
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
    std::string name; // as opened, for where the system cannot tell the descriptor's path
};

std::vector<std::unique_ptr<File>> files;

// A FindFirstFileA search: the matching names, read at its start, and the next to hand out.
struct Search {
    std::vector<WIN32_FIND_DATAA> found;
    std::size_t next = 0;
};

std::vector<std::unique_ptr<Search>> searches;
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
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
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

// A name's attributes as the system gives them; a link is a reparse point, as on NTFS.
DWORD Attributes(const struct stat& info)
{
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISLNK(info.st_mode))
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (!S_ISLNK(info.st_mode) && ReadOnly(info))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// 100-nanosecond steps since 1601.
FILETIME FileTime(const timespec& time)
{
    constexpr std::uint64_t secondsFrom1601To1970 = 11644473600;
    const std::uint64_t steps = (static_cast<std::uint64_t>(time.tv_sec) + secondsFrom1601To1970) * 10000000 +
                                static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

// Where an open file lies now, links followed: as its descriptor knows it, or, where /proc
// cannot be read, as the name it was opened by resolves while that is still the same file.
std::string FinalPath(const File& file)
{
    const std::string link = "/proc/self/fd/" + std::to_string(file.descriptor);
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length > 0 && static_cast<std::size_t>(length) < target.size())
        return std::string(target.data(), static_cast<std::size_t>(length));
    struct stat info {};
    if (!realpath(file.name.c_str(), target.data()) || stat(target.data(), &info) != 0 || info.st_dev != file.device ||
        info.st_ino != file.inode)
        return {};
    return target.data();
}

WIN32_FIND_DATAA FindData(const std::string& name, const struct stat& info)
{
    WIN32_FIND_DATAA data{};
    data.dwFileAttributes = Attributes(info);
    data.ftCreationTime = data.ftLastWriteTime = FileTime(info.st_mtim);
    data.ftLastAccessTime = FileTime(info.st_atim);
    const auto size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    std::snprintf(data.cFileName, sizeof data.cFileName, "%s", name.c_str());
    return data;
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
    searches.clear();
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
    // Sharing, the read-only attribute and the kind of file are decided before anything is
    // created or truncated. Only a regular file is a file here: a folder, a pipe or a device
    // is refused as the system refuses a name it cannot open as a file.
    struct stat existing {};
    const bool exists = stat(fileName, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && SharingConflict(existing, access, shareMode)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    const bool changes = (access & GENERIC_WRITE) || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (exists && changes && ReadOnly(existing)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The open never blocks: a pipe or a device put in the name's place meanwhile is refused
    // once it is open, before anything is read or written.
    const int descriptor = open(fileName, OpenFlags(access, disposition) | O_NONBLOCK | O_NOCTTY, 0666);
    if (descriptor < 0) {
        SetLastError(ErrorFromErrno(errno, fileName));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    files.push_back(std::make_unique<File>(File{descriptor, access, shareMode, info.st_dev, info.st_ino, fileName}));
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

BOOL SetEndOfFile(HANDLE handle)
{
    File* file = FindFile(handle);
    if (!file || !(file->access & GENERIC_WRITE))
        return Fail(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    if (Failing("SetEndOfFile"))
        return Fail(ERROR_GEN_FAILURE);
    const off_t end = lseek(file->descriptor, 0, SEEK_CUR);
    if (end < 0 || ftruncate(file->descriptor, end) != 0)
        return Fail(ErrorFromErrno(errno, ""));
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information)
{
    File* file = FindFile(handle);
    if (!file || !information)
        return Fail(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    struct stat info {};
    if (Failing("GetFileInformationByHandle") || fstat(file->descriptor, &info) != 0)
        return Fail(ERROR_GEN_FAILURE);
    *information = {};
    information->dwFileAttributes = Attributes(info);
    information->ftCreationTime = information->ftLastWriteTime = FileTime(info.st_mtim);
    information->ftLastAccessTime = FileTime(info.st_atim);
    information->dwVolumeSerialNumber = static_cast<DWORD>(info.st_dev);
    information->nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(info.st_size) >> 32);
    information->nFileSizeLow = static_cast<DWORD>(info.st_size);
    information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(static_cast<std::uint64_t>(info.st_ino) >> 32);
    information->nFileIndexLow = static_cast<DWORD>(info.st_ino);
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == GetCurrentProcess())
        return TRUE;
    File* file = FindFile(handle);
    if (!file) {
        if (CloseMutex(handle))
            return TRUE;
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

namespace platform {
namespace {

// The replacement could not be moved into place. Where a backup took the replaced file, it
// goes back to its name and both keep their names (1176), or, where that fails too, it stays
// under the backup name (1177). Without a backup the replaced file is gone, as Windows
// documents (1176).
DWORD ReplacementUnmoved(const char* replacedName, const char* backupName, bool linked)
{
    if (!backupName) {
        unlink(replacedName);
        return ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    }
    if (Failing("ReplaceFileA puts back the replaced")) {
        if (linked)
            unlink(replacedName);
        return ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
    }
    if (linked ? unlink(backupName) == 0 : rename(backupName, replacedName) == 0)
        return ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    return linked ? ERROR_UNABLE_TO_MOVE_REPLACEMENT : ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

} // namespace
} // namespace platform

// In the order Windows documents: the replacement takes on the replaced file's attributes,
// the replaced file moves aside (under the backup name, if one is given), the replacement
// moves into its place. Each step that fails leaves the files as Windows documents for it.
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
    // Only a file itself is replaced: never a link, whose target is the file meant, nor a
    // folder, a pipe or a device.
    if (!S_ISREG(replaced.st_mode) || !S_ISREG(replacement.st_mode) || Unreplaceable(replacedName, replaced))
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
    // The replaced file moves aside. A backup is made as a second name first where the system
    // allows one, so that the replaced name never stands empty; a taken backup name is moved
    // over. Without a backup the move of the replacement removes the replaced file itself.
    if (Failing("ReplaceFileA moves the replaced"))
        return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
    bool linked = false;
    if (backupName) {
        linked = link(replacedName, backupName) == 0;
        if (!linked && rename(replacedName, backupName) != 0)
            return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
    }
    if (Failing("ReplaceFileA moves the replacement"))
        return Fail(ReplacementUnmoved(replacedName, backupName, linked));
    // One rename: the name holds the one file or the other, whole, at every moment. Refused
    // (a mount on the name, a sticky folder), nothing has moved but the backup.
    if (rename(replacementName, replacedName) != 0) {
        if (!backupName)
            return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return Fail(ReplacementUnmoved(replacedName, backupName, linked));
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
    const std::string final = FinalPath(*file);
    if (final.empty())
        return Fail(ERROR_GEN_FAILURE);
    const auto needed = static_cast<DWORD>(final.size());
    if (pathSize <= needed)
        return needed + 1;
    std::memcpy(path, final.data(), needed + 1);
    return needed;
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    struct stat info {};
    if (!fileName || Failing("GetFileAttributesA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (lstat(fileName, &info) != 0) {
        SetLastError(ErrorFromErrno(errno, fileName));
        return INVALID_FILE_ATTRIBUTES;
    }
    return Attributes(info);
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    if (!fileName || !*fileName || Failing("GetFullPathNameA"))
        return Fail(ERROR_INVALID_PARAMETER);
    std::string full = fileName;
    if (full.front() != '/') {
        std::array<char, PATH_MAX> current{};
        if (!getcwd(current.data(), current.size()))
            return Fail(ErrorFromErrno(errno, ""));
        std::string folder = current.data();
        while (full.rfind("./", 0) == 0)
            full.erase(0, 2);
        full = (folder == "/" ? "" : folder) + "/" + full;
    }
    const auto length = static_cast<DWORD>(full.size());
    if (!buffer || bufferLength <= length)
        return length + 1;
    std::memcpy(buffer, full.c_str(), length + 1);
    if (filePart)
        *filePart = buffer + full.find_last_of('/') + 1;
    return length;
}

// The names of one folder that match the pattern's last part, with * and ? as the system
// reads them and without regard to case; all of them are read at once.
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData)
{
    if (!fileName || !findData || Failing("FindFirstFileA")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string pattern = fileName;
    const auto separator = pattern.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? "." : separator == 0 ? "/" : pattern.substr(0, separator);
    const std::string names = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, folder.c_str()));
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_unique<Search>();
    while (const dirent* entry = readdir(directory)) {
        struct stat info {};
        const std::string path = folder + "/" + entry->d_name;
        if (fnmatch(names.c_str(), entry->d_name, FNM_CASEFOLD) == 0 && lstat(path.c_str(), &info) == 0)
            search->found.push_back(FindData(entry->d_name, info));
    }
    closedir(directory);
    if (search->found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = search->found[search->next++];
    searches.push_back(std::move(search));
    ObjectCreated(ObjectKind::FileSearch);
    return searches.back().get();
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData)
{
    const auto search = std::find_if(searches.begin(), searches.end(),
                                     [findFile](const auto& record) { return record.get() == findFile; });
    if (search == searches.end() || !findData)
        return Fail(ERROR_INVALID_HANDLE);
    Search& record = **search;
    if (record.next == record.found.size())
        return Fail(ERROR_NO_MORE_FILES);
    *findData = record.found[record.next++];
    return TRUE;
}

BOOL FindClose(HANDLE findFile)
{
    const auto erased = std::erase_if(searches, [findFile](const auto& record) { return record.get() == findFile; });
    if (erased == 0)
        return Fail(ERROR_INVALID_HANDLE);
    ObjectDeleted(ObjectKind::FileSearch);
    return TRUE;
}
