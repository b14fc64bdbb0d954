// SPDX-License-Identifier: GPL-3.0-or-later
// Files, archives, file mappings and global memory blocks for the picture
// class, on POSIX descriptors. Paths are used exactly as given. Failures
// raise CFileException / CMemoryException, which the caller catches.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CException {
public:
    virtual ~CException() = default;
    void Delete() {}
};

class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        accessDenied = 5,
        sharingViolation = 11,
        endOfFile = 14,
        diskFull = 13,
        hardIO = 8
    };
    explicit CFileException(int cause = generic, int osError = 0) : m_cause(cause), m_lOsError(osError) {}
    int m_cause;
    int m_lOsError;  // errno
};

class CMemoryException : public CException {};

// Share modes lock the file (advisory, between openers that lock): readers
// take a shared lock, writers an exclusive one, unless shareDenyNone.
class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoTruncate = 0x0100,
        modeCreate = 0x1000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const char* path, UINT flags);  // throws CFileException
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    BOOL Open(const char* path, UINT flags, CFileException* pError = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Returns the bytes read: fewer at the end of the file, without raising.
    // A device error raises.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);  // throws on a short write
    std::uint64_t Seek(std::int64_t offset, UINT from);
    std::uint64_t SeekToBegin() { return Seek(0, begin); }
    std::uint64_t SeekToEnd() { return Seek(0, end); }
    std::uint64_t GetPosition() const;
    std::uint64_t GetLength() const;
    void SetLength(std::uint64_t length);
    void Flush();
    // Bytes left between the position and the end of a regular file, or
    // UINT64_MAX when the file is not a regular file.
    std::uint64_t GetRemaining() const;
    int Handle() const { return m_fd; }
    const std::string& GetFilePath() const { return m_strPath; }

private:
    int m_fd = -1;
    std::string m_strPath;
};

// A buffered stream over a file. Flush writes what is buffered (storing)
// or moves the file back to the stream's logical position (loading), so
// that the file can be used directly from there.
class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };
    CArchive(CFile* file, UINT mode, std::size_t bufferSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive();  // flushes a storing archive; errors are dropped

    BOOL IsStoring() const { return m_nMode == store; }
    BOOL IsLoading() const { return m_nMode == load; }
    CFile* GetFile() const { return m_pFile; }
    void Flush();
    void Close();

    void Write(const void* buffer, UINT count);  // throws CFileException
    // Returns the bytes read, fewer at the end of the file.
    UINT Read(void* buffer, UINT count);

    CArchive& operator<<(DWORD v) {
        Write(&v, sizeof v);
        return *this;
    }
    CArchive& operator<<(WORD v) {
        Write(&v, sizeof v);
        return *this;
    }
    CArchive& operator<<(BYTE v) {
        Write(&v, sizeof v);
        return *this;
    }
    // Loading past the end raises CFileException (endOfFile).
    CArchive& operator>>(DWORD& v) {
        ReadExact(&v, sizeof v);
        return *this;
    }
    CArchive& operator>>(WORD& v) {
        ReadExact(&v, sizeof v);
        return *this;
    }
    CArchive& operator>>(BYTE& v) {
        ReadExact(&v, sizeof v);
        return *this;
    }

private:
    void ReadExact(void* buffer, UINT count);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;
    std::size_t m_nPos = 0;  // next byte in the buffer
    std::size_t m_nFill = 0;  // valid bytes in the buffer (loading)
    bool m_bClosed = false;
};

// File handles and mappings.
struct FileMappingObject;
using HFILEMAP = FileMappingObject*;
using HFILE_ = int;  // file descriptor, -1 for none
inline constexpr HFILE_ INVALID_FILE = -1;

// Opens an existing file for reading and writing. share TRUE: others may
// still open it for reading; FALSE: no locking opener may open it. -1 on
// failure.
HFILE_ OpenFileReadWrite(const char* path, BOOL share);
// A new file for reading and writing, not shared, replacing any existing
// one when it is committed: the file is made beside the path and takes the
// path's place at CommitCreatedFile, so that a mapping of the file it
// replaces stays valid. -1 on failure.
HFILE_ CreateFileReadWrite(const char* path);
// Gives the created file its path. FALSE (the file is removed) on failure.
BOOL CommitCreatedFile(HFILE_ fd);
// Closes a file; a created file that was never committed is removed.
void CloseFileHandle(HFILE_ fd);
std::uint64_t GetFileSize(HFILE_ fd);

// A read-write mapping of size bytes (0: the whole file; fails for an empty
// file). Grows the file to size when it is shorter, its blocks reserved on
// the disk first. Null on failure, a disk too full included (the file then
// keeps its length).
HFILEMAP CreateFileMapping(HFILE_ fd, std::uint64_t size);
// A writeable view of the whole mapping, shared with the file; null on
// failure. Should another program shorten the file, the view reads as
// zeros from the first page touched past its new end (writes there reach
// no file) instead of the program ending with SIGBUS.
void* MapViewOfFile(HFILEMAP map);
std::uint64_t MappingSize(HFILEMAP map);
// FALSE once part of the view had to be replaced by zeros: what was written
// there is in no file.
BOOL IsViewWhole(HFILEMAP map);
BOOL UnmapViewOfFile(HFILEMAP map, void* view);
void CloseFileMapping(HFILEMAP map);

// Movable global memory blocks.
using HGLOBAL = void*;
HGLOBAL GlobalAlloc(std::size_t size);  // zero-filled; null on failure
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
HGLOBAL GlobalFree(HGLOBAL h);  // null on success
std::size_t GlobalSize(HGLOBAL h);
