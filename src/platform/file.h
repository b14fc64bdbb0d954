// Files, archives and file mappings for the picture class. Failures raise
// CFileException / CMemoryException, which the caller catches.
#pragma once

#include "platform/wintypes.h"

#include <cstdio>
#include <string>

class CException {
public:
    virtual ~CException() = default;
    void Delete() {}
};

class CFileException : public CException {
public:
    explicit CFileException(int cause = 0) : m_cause(cause) {}
    int m_cause;
};

class CMemoryException : public CException {};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const char* path, UINT flags);  // throws CFileException
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    BOOL Open(const char* path, UINT flags);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Returns the bytes read: fewer at the end of the file, without raising.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);  // throws on a short write
    std::uint64_t Seek(std::int64_t offset, UINT from);
    std::uint64_t GetPosition() const;
    std::uint64_t GetLength() const;
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    CArchive(CFile* file, UINT mode) : m_pFile(file), m_nMode(mode) {}
    BOOL IsStoring() const { return m_nMode == store; }
    BOOL IsLoading() const { return m_nMode == load; }
    CFile* GetFile() const { return m_pFile; }
    void Flush() {}

private:
    CFile* m_pFile;
    UINT m_nMode;
};

// A read-write mapping of a whole file.
struct FileMappingObject;
using HFILEMAP = FileMappingObject*;
using HFILE_ = int;  // file descriptor, -1 for none

// Opens an existing file for reading and writing (share: others may read).
// -1 on failure.
HFILE_ OpenFileReadWrite(const char* path, BOOL share);
// Creates or truncates a file for reading and writing, not shared. -1 on failure.
HFILE_ CreateFileReadWrite(const char* path);
void CloseFileHandle(HFILE_ fd);
// A mapping of size bytes (0: the whole file; fails for an empty file).
// Grows the file to size when it is shorter.
HFILEMAP CreateFileMapping(HFILE_ fd, std::uint64_t size);
void* MapViewOfFile(HFILEMAP map);
std::uint64_t MappingSize(HFILEMAP map);
BOOL UnmapViewOfFile(HFILEMAP map, void* view);
void CloseFileMapping(HFILEMAP map);
