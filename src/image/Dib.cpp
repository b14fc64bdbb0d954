// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/Dib.h"

#include "platform/resources.h"

#include "platform/app.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr WORD kBmpType = 0x4D42;  // "BM"
constexpr std::size_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr std::size_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
// More entries than any palette holds is a corrupt count, not a picture.
constexpr DWORD kMaxColorEntries = 256;

// A mapped header sits 14 bytes into its file, off the natural alignment of
// its fields, so headers are read by copy.
BITMAPINFOHEADER LoadHeader(const void* p) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    return h;
}

BITMAPFILEHEADER LoadFileHeader(const void* p) {
    BITMAPFILEHEADER h;
    std::memcpy(&h, p, sizeof h);
    return h;
}

// Row size x height of uncompressed rows, or false when it does not fit the
// 32 bits that sizes are kept in.
bool RowsSize(const BITMAPINFOHEADER& h, DWORD* size) {
    if (h.biWidth < 0 || h.biHeight < 0) return false;
    const std::uint64_t bitsPerRow = std::uint64_t(std::uint32_t(h.biWidth)) * h.biBitCount;
    const std::uint64_t rowBytes = (bitsPerRow / 32 + (bitsPerRow % 32 ? 1 : 0)) * 4;
    const std::uint64_t height = std::uint32_t(h.biHeight);
    if (height && rowBytes > std::numeric_limits<DWORD>::max() / height) return false;
    *size = static_cast<DWORD>(rowBytes * height);
    return true;
}

bool KnownBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The header rules every picture must meet before anything is laid out on
// it; the size of its pixel data when it does. The size limit is the
// drawing layer's: a picture it would not draw is not made either. It is
// left out where a file is first checked for holding what it declares.
enum class SizeLimit { Apply, Skip };
bool CheckHeader(const BITMAPINFOHEADER& h, DWORD* imageSize, SizeLimit limit = SizeLimit::Apply) {
    if (h.biSize != kInfoHeaderSize) return false;
    if (!KnownBitCount(h.biBitCount)) return false;
    switch (h.biCompression) {
    case BI_RGB: break;
    case BI_RLE8:
        if (h.biBitCount != 8) return false;
        break;
    case BI_RLE4:
        if (h.biBitCount != 4) return false;
        break;
    default: return false;  // bit fields and embedded formats
    }
    if (h.biClrUsed > kMaxColorEntries) return false;
    // Empty pictures are harmless; a negative height fails the row rule.
    if (limit == SizeLimit::Apply && h.biWidth > 0 && h.biHeight > 0 &&
        !IsDibSizeSupported(h.biWidth, h.biHeight))
        return false;
    DWORD rows = 0;
    if (!RowsSize(h, &rows)) return false;
    if (h.biCompression == BI_RGB) {
        // A stored size is kept, but it must hold the rows that are drawn.
        if (h.biSizeImage != 0 && h.biSizeImage < rows) return false;
    } else if (h.biSizeImage == 0) {
        return false;  // coded rows without their length
    }
    *imageSize = h.biSizeImage != 0 ? h.biSizeImage : rows;
    return true;
}

// The colour-count rule; `current` when the bit count is none of the known.
int ColorEntriesFor(const BITMAPINFOHEADER* h, int bitCount, int current) {
    if (h && h->biClrUsed != 0) return static_cast<int>(h->biClrUsed);
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16:
    case 24:
    case 32: return 0;
    default: return current;
    }
}

// The header and colours as the drawing layer takes them: in place when
// aligned, else (a mapped file's header, 14 bytes into the file) copied.
class PlatformInfo {
public:
    PlatformInfo(const BITMAPINFOHEADER* header, int colors) {
        if (reinterpret_cast<std::uintptr_t>(header) % alignof(BITMAPINFOHEADER) == 0) {
            m_pInfo = reinterpret_cast<const BITMAPINFO*>(header);
        } else {
            std::memcpy(m_copy, header, kInfoHeaderSize + 4 * std::size_t(colors));
            m_pInfo = reinterpret_cast<const BITMAPINFO*>(m_copy);
        }
    }
    const BITMAPINFO* Info() const { return m_pInfo; }
    const BITMAPINFOHEADER* Header() const { return &m_pInfo->bmiHeader; }

private:
    alignas(BITMAPINFOHEADER) BYTE m_copy[kInfoHeaderSize + 4 * kMaxColorEntries];
    const BITMAPINFO* m_pInfo;
};

void Message(const char* text) { AfxMessageBox(CString(text), MB_OK); }

BYTE* NewBlock(std::size_t size) {
    BYTE* p = new (std::nothrow) BYTE[size ? size : 1];
    if (!p) throw CMemoryException();
    return p;
}

// The file header's rule, for Read and MapFromFile alike: the rows start
// at bfOffBits, which leaves room for the header and its colours.
bool RowsOffsetFits(std::uint64_t bfOffBits, int colorEntries) {
    return bfOffBits >= kFileHeaderSize + kInfoHeaderSize + 4 * std::uint64_t(colorEntries);
}

// Reads exactly count bytes, or raises: the platform's read returns fewer
// at the end of the file without complaint.
void ReadExact(CFile* pFile, void* buffer, DWORD count) {
    if (pFile->Read(buffer, count) != count) throw CFileException(CFileException::endOfFile);
}

// Refuses before allocating what the file cannot hold.
void RequireRemaining(CFile* pFile, std::uint64_t count) {
    if (pFile->GetRemaining() < count) throw CFileException(CFileException::endOfFile);
}

}  // namespace

CDib::CDib()
    : m_pColorTable(nullptr),
      m_hSection(nullptr),
      m_pBits(nullptr),
      m_pInfoHeader(nullptr),
      m_hGlobalMem(nullptr),
      m_nHeaderAlloc(ALLOC_NONE),
      m_nBitsAlloc(ALLOC_NONE),
      m_dwImageSize(0),
      m_nColorTableEntries(0),
      m_hFile(INVALID_FILE),
      m_hFileMapping(nullptr),
      m_pFileView(nullptr),
      m_hPalette(nullptr) {
    Clear();
}

CDib::CDib(CSize size, int nBitCount) : CDib() {
    try {
        CountColorEntries(nBitCount);
        const std::size_t block = kInfoHeaderSize + 4 * std::size_t(m_nColorTableEntries);
        BYTE* p = NewBlock(block);
        std::memset(p, 0, block);
        m_pInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(p);
        m_nHeaderAlloc = ALLOC_NEW;
        BITMAPINFOHEADER& h = *m_pInfoHeader;
        h.biSize = kInfoHeaderSize;
        h.biWidth = size.cx;
        h.biHeight = size.cy;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(nBitCount);
        h.biCompression = BI_RGB;
        h.biClrUsed = h.biClrImportant = static_cast<DWORD>(m_nColorTableEntries);
        ComputeLayout();
    } catch (CException&) {
        Clear();  // a size or bit count no picture can have: an empty image
    }
}

CDib::~CDib() { Clear(); }

// ------------------------------------------------------------ internals

void CDib::ComputeLayout() {
    if (!m_pInfoHeader) throw CException();
    DWORD size = 0;
    if (!CheckHeader(LoadHeader(m_pInfoHeader), &size)) throw CException();
    m_dwImageSize = size;
    m_pColorTable = reinterpret_cast<BYTE*>(m_pInfoHeader) + kInfoHeaderSize;
}

void CDib::CountColorEntries(int nBitCount) {
    if (m_pInfoHeader) {
        const BITMAPINFOHEADER h = LoadHeader(m_pInfoHeader);
        if (h.biClrUsed > kMaxColorEntries) throw CException();
        m_nColorTableEntries = ColorEntriesFor(&h, nBitCount, m_nColorTableEntries);
    } else {
        m_nColorTableEntries = ColorEntriesFor(nullptr, nBitCount, m_nColorTableEntries);
    }
}

void CDib::ReleaseMapping() {
    if (m_hFile == INVALID_FILE) return;
    UnmapViewOfFile(m_hFileMapping, m_pFileView);
    CloseFileMapping(m_hFileMapping);
    CloseFileHandle(m_hFile);
    m_hFile = INVALID_FILE;
    m_hFileMapping = nullptr;
    m_pFileView = nullptr;
}

void CDib::FreeBits() {
    if (m_nBitsAlloc == ALLOC_NEW) delete[] m_pBits;
    m_pBits = nullptr;
    m_nBitsAlloc = ALLOC_NONE;
}

CDib::Check CDib::Inspect(const void* block, std::size_t size, std::size_t rowsAt) {
    if (!block) return Check::BadHeader;
    if (size < sizeof(DWORD)) return Check::Truncated;
    DWORD biSize;
    std::memcpy(&biSize, block, sizeof biSize);
    if (biSize != kInfoHeaderSize) return Check::BadHeader;
    if (size < kInfoHeaderSize) return Check::Truncated;
    const BITMAPINFOHEADER h = LoadHeader(block);
    DWORD imageSize = 0;
    // A file too short for what it declares is told apart from a header
    // beyond the size limit.
    if (!CheckHeader(h, &imageSize, SizeLimit::Skip)) return Check::BadHeader;
    const int entries = ColorEntriesFor(&h, h.biBitCount, 0);
    const std::uint64_t colors = 4 * std::uint64_t(entries);
    if (kInfoHeaderSize + colors > size) return Check::Truncated;
    if (rowsAt == 0) rowsAt = kInfoHeaderSize + colors;
    if (!RowsOffsetFits(kFileHeaderSize + std::uint64_t(rowsAt), entries)) return Check::BadRowsOffset;
    if (rowsAt > size || imageSize > size - rowsAt) return Check::Truncated;
    if (!CheckHeader(h, &imageSize)) return Check::BadHeader;
    return Check::Ok;
}

// -------------------------------------------------------------- attach

BOOL CDib::AttachMemory(void* lpvMem, BOOL bMustDelete, void* hGlobal) {
    return AttachImpl(lpvMem, bMustDelete, hGlobal, nullptr);
}

BOOL CDib::AttachMemory(void* lpvMem, BOOL bMustDelete, void* hGlobal, std::size_t nBlockSize) {
    return AttachImpl(lpvMem, bMustDelete, hGlobal, &nBlockSize);
}

BOOL CDib::AttachImpl(void* lpvMem, BOOL bMustDelete, void* hGlobal, const std::size_t* pBlockSize) {
    Clear();
    m_hGlobalMem = hGlobal;
    m_nHeaderAlloc = !bMustDelete ? ALLOC_NONE : hGlobal ? ALLOC_GLOBAL : ALLOC_NEW;
    m_pInfoHeader = static_cast<BITMAPINFOHEADER*>(lpvMem);
    try {
        if (!lpvMem) throw CException();
        if (pBlockSize && Inspect(lpvMem, *pBlockSize) != Check::Ok) {
            // A block too small for a header leaves nothing to keep.
            if (*pBlockSize < kInfoHeaderSize) Clear();
            throw CException();
        }
        ComputeLayout();
        const BITMAPINFOHEADER h = LoadHeader(m_pInfoHeader);
        CountColorEntries(h.biBitCount);
        m_pBits = static_cast<BYTE*>(m_pColorTable) + 4 * m_nColorTableEntries;
        MakePalette();
        return TRUE;
    } catch (CException&) {
    } catch (std::bad_alloc&) {}
    Message("AttachMemory error");
    return FALSE;
}

// ------------------------------------------------------ drawing, palettes

BOOL CDib::Draw(CDC* pDC, CPoint origin, CSize size) {
    if (!m_pInfoHeader) return FALSE;
    return Draw(pDC, origin, size, CRect(CPoint(0, 0), GetPixelSize()));
}

BOOL CDib::Draw(CDC* pDC, CPoint origin, CSize size, const CRect& source) {
    if (!m_pInfoHeader || !pDC) return FALSE;
    if (m_hPalette) SelectPalette(pDC, m_hPalette, TRUE);
    pDC->SetStretchBltMode(COLORONCOLOR);
    if (m_pBits) {
        const PlatformInfo info(m_pInfoHeader, m_nColorTableEntries);
        // Rows are stored bottom first: the source's y counts from the bottom.
        StretchDIBits(pDC, origin.x, origin.y, size.cx, size.cy, source.left,
                      info.Header()->biHeight - source.bottom, source.Width(), source.Height(), m_pBits,
                      info.Info(), DIB_RGB_COLORS, SRCCOPY);
    }
    return TRUE;
}

BOOL CDib::MakePalette() {
    if (m_nColorTableEntries == 0 || !m_pColorTable) return FALSE;
    if (m_hPalette) {
        DeleteObject(m_hPalette);
        m_hPalette = nullptr;
    }
    const std::size_t n = static_cast<std::size_t>(m_nColorTableEntries);
    const std::size_t bytes = sizeof(LOGPALETTE) + (n ? n - 1 : 0) * sizeof(PALETTEENTRY);
    BYTE* block = NewBlock(bytes);
    std::memset(block, 0, bytes);
    auto* pLogPal = reinterpret_cast<LOGPALETTE*>(block);
    pLogPal->palVersion = 0x300;
    pLogPal->palNumEntries = static_cast<WORD>(n);
    PALETTEENTRY* entries = pLogPal->palPalEntry;
    const auto* colors = static_cast<const BYTE*>(m_pColorTable);
    for (std::size_t i = 0; i < n; ++i) {
        RGBQUAD q;
        std::memcpy(&q, colors + 4 * i, sizeof q);
        entries[i].peRed = q.rgbRed;
        entries[i].peGreen = q.rgbGreen;
        entries[i].peBlue = q.rgbBlue;
        entries[i].peFlags = 0;
    }
    m_hPalette = CreatePalette(pLogPal);
    delete[] block;
    return TRUE;
}

void CDib::Clear() {
    ReleaseMapping();
    if (m_nHeaderAlloc == ALLOC_NEW) {
        delete[] reinterpret_cast<BYTE*>(m_pInfoHeader);
    } else if (m_nHeaderAlloc == ALLOC_GLOBAL && m_hGlobalMem) {
        GlobalUnlock(m_hGlobalMem);
        GlobalFree(m_hGlobalMem);
    }
    if (m_nBitsAlloc == ALLOC_NEW) delete[] m_pBits;
    if (m_hPalette) DeleteObject(m_hPalette);
    if (m_hSection) DeleteObject(m_hSection);
    m_pColorTable = nullptr;
    m_hSection = nullptr;
    m_pBits = nullptr;
    m_pInfoHeader = nullptr;
    m_hGlobalMem = nullptr;
    m_nHeaderAlloc = ALLOC_NONE;
    m_nBitsAlloc = ALLOC_NONE;
    m_dwImageSize = 0;
    m_nColorTableEntries = 0;
    m_hFile = INVALID_FILE;
    m_hFileMapping = nullptr;
    m_pFileView = nullptr;
    m_hPalette = nullptr;
}

CSize CDib::GetPixelSize() const {
    if (!m_pInfoHeader) return CSize(0, 0);
    const BITMAPINFOHEADER h = LoadHeader(m_pInfoHeader);
    return CSize(h.biWidth, h.biHeight);
}

HBITMAP CDib::BuildSection(CDC* pDC) {
    if (!m_pColorTable || m_pBits) return nullptr;  // a laid-out header without rows
    void* bits = nullptr;
    const PlatformInfo info(m_pInfoHeader, m_nColorTableEntries);
    m_hSection = CreateDIBSection(pDC, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    m_pBits = m_hSection ? static_cast<BYTE*>(bits) : nullptr;
    return m_hSection;
}

UINT CDib::SelectAndRealize(CDC* pDC, BOOL bBackground) {
    if (!m_hPalette || !pDC) return 0;
    SelectPalette(pDC, m_hPalette, bBackground);
    return RealizePalette(pDC);
}

BOOL CDib::UseHalftonePalette(CDC* pDC) {
    if (m_nColorTableEntries != 0) return FALSE;
    if (m_hPalette) DeleteObject(m_hPalette);
    m_hPalette = CreateHalftonePalette(pDC);
    return TRUE;
}

HBITMAP CDib::MakeDeviceBitmap(CDC* pDC) {
    if (m_dwImageSize == 0 || !m_pBits || !m_pInfoHeader) return nullptr;
    const PlatformInfo info(m_pInfoHeader, m_nColorTableEntries);
    return CreateDIBitmap(pDC, info.Header(), CBM_INIT, m_pBits, info.Info(), DIB_RGB_COLORS);
}

// ------------------------------------------------------------ BMP files

// The file header and the header block up to the rows (header, colours and
// whatever lies between them and bfOffBits), into a block of its own.
void CDib::ReadHeaderBlock(CFile* pFile) {
    BYTE fileHeader[kFileHeaderSize];
    ReadExact(pFile, fileHeader, kFileHeaderSize);
    const BITMAPFILEHEADER bfh = LoadFileHeader(fileHeader);
    if (bfh.bfType != kBmpType) throw CException();
    if (bfh.bfOffBits < kFileHeaderSize + kInfoHeaderSize) throw CException();
    const DWORD n = bfh.bfOffBits - kFileHeaderSize;
    RequireRemaining(pFile, n);
    m_pInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(NewBlock(n));
    m_nHeaderAlloc = ALLOC_NEW;
    ReadExact(pFile, m_pInfoHeader, n);
    // Validated before any colour or row is looked at.
    ComputeLayout();
    CountColorEntries(m_pInfoHeader->biBitCount);
    if (!RowsOffsetFits(bfh.bfOffBits, m_nColorTableEntries)) throw CException();
}

BOOL CDib::Read(CFile* pFile) {
    Clear();
    bool headerValid = false;
    try {
        if (!pFile) throw CException();
        ReadHeaderBlock(pFile);
        headerValid = true;
        m_nBitsAlloc = ALLOC_NEW;
        MakePalette();
        RequireRemaining(pFile, m_dwImageSize);
        m_pBits = NewBlock(m_dwImageSize);
        ReadExact(pFile, m_pBits, m_dwImageSize);
        return TRUE;
    } catch (CException&) {
    } catch (std::bad_alloc&) {}
    // Rows that were not all read are not a picture; neither is a header
    // block that failed its checks.
    FreeBits();
    if (!headerValid) Clear();
    Message("Read error");
    return FALSE;
}

BOOL CDib::ReadSection(CFile* pFile, CDC* pDC) {
    Clear();
    bool headerValid = false;
    try {
        if (!pFile || !pDC) throw CException();
        ReadHeaderBlock(pFile);
        headerValid = true;
        if (m_pInfoHeader->biCompression != BI_RGB) throw CException();
        RequireRemaining(pFile, m_dwImageSize);
        // The section holds exactly the rows; a larger stored size would
        // promise bytes it does not have.
        DWORD rows = 0;
        RowsSize(*m_pInfoHeader, &rows);
        m_pInfoHeader->biSizeImage = rows;
        ComputeLayout();
        MakePalette();
        SelectAndRealize(pDC, FALSE);
        void* bits = nullptr;
        m_hSection = CreateDIBSection(pDC, reinterpret_cast<const BITMAPINFO*>(m_pInfoHeader), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
        if (!m_hSection || (!bits && m_dwImageSize)) throw CException();
        m_pBits = static_cast<BYTE*>(bits);
        ReadExact(pFile, m_pBits, m_dwImageSize);
        return TRUE;
    } catch (CException&) {
    } catch (std::bad_alloc&) {}
    if (m_hSection) {
        DeleteObject(m_hSection);
        m_hSection = nullptr;
    }
    m_pBits = nullptr;
    if (!headerValid) Clear();
    Message("ReadSection error");
    return FALSE;
}

BOOL CDib::Write(CFile* pFile) {
    try {
        // Nothing to write without a laid-out header and its rows.
        if (!pFile || !m_pColorTable || (m_dwImageSize && !m_pBits))
            throw CFileException(CFileException::generic);
        const DWORD colors = 4 * static_cast<DWORD>(m_nColorTableEntries);
        BITMAPFILEHEADER bfh{};
        bfh.bfType = kBmpType;
        bfh.bfSize = 0;
        bfh.bfOffBits = static_cast<DWORD>(kFileHeaderSize + kInfoHeaderSize) + colors;
        pFile->Write(&bfh, kFileHeaderSize);
        pFile->Write(m_pInfoHeader, static_cast<UINT>(kInfoHeaderSize) + colors);
        pFile->Write(m_pBits, m_dwImageSize);
        return TRUE;
    } catch (CException&) {}
    Message("write error");
    return FALSE;
}

void CDib::Serialize(CArchive& ar) {
    const bool storing = ar.IsStoring();
    try {
        ar.Flush();
    } catch (CException&) {
        Message(storing ? "write error" : "Read error");
        return;
    }
    if (storing)
        Write(ar.GetFile());
    else
        Read(ar.GetFile());
}

// --------------------------------------------------------- mapped files

BOOL CDib::MapFromFile(const char* path, BOOL bShare) {
    const HFILE_ file = OpenFileReadWrite(path, bShare);
    const HFILEMAP mapping = file != INVALID_FILE ? CreateFileMapping(file, 0) : nullptr;
    void* view = mapping ? MapViewOfFile(mapping) : nullptr;
    if (!view) {
        Message("Empty bitmap file");
        CloseFileMapping(mapping);
        CloseFileHandle(file);
        return FALSE;
    }
    const std::uint64_t length = MappingSize(mapping);
    const auto* bytes = static_cast<const BYTE*>(view);
    // The rows are where the file header says, as Read takes them.
    const DWORD rowsAt = length < kFileHeaderSize ? 0 : LoadFileHeader(bytes).bfOffBits;
    const Check check =
        length < kFileHeaderSize ? Check::Truncated
        : rowsAt < kFileHeaderSize + kInfoHeaderSize
            ? Check::BadRowsOffset
            : Inspect(bytes + kFileHeaderSize, length - kFileHeaderSize, rowsAt - kFileHeaderSize);
    const bool invalid = check == Check::Truncated || check == Check::BadRowsOffset;
    if (length < 2 || bytes[0] != 'B' || bytes[1] != 'M' || invalid) {
        Message("Invalid bitmap file");
        UnmapViewOfFile(mapping, view);
        CloseFileMapping(mapping);
        CloseFileHandle(file);
        return FALSE;
    }
    // A bad header is refused by the attach, which has already released
    // the picture held before; the file stays mapped until the next Clear.
    const BOOL ok = AttachMemory(static_cast<BYTE*>(view) + kFileHeaderSize, FALSE, nullptr,
                                 static_cast<std::size_t>(length - kFileHeaderSize));
    if (ok) m_pBits = static_cast<BYTE*>(view) + rowsAt;
    m_hFile = file;
    m_hFileMapping = mapping;
    m_pFileView = view;
    return ok;
}

BOOL CDib::SaveToMappedFile(const char* path) {
    if (!m_pColorTable || (m_dwImageSize && !m_pBits)) return FALSE;
    const std::uint64_t colors = 4 * std::uint64_t(m_nColorTableEntries);
    const std::uint64_t total = m_dwImageSize + colors + kFileHeaderSize + kInfoHeaderSize;
    if (total > std::numeric_limits<DWORD>::max()) return FALSE;
    BITMAPFILEHEADER bfh{};
    bfh.bfType = kBmpType;
    bfh.bfSize = static_cast<DWORD>(total);
    bfh.bfOffBits = static_cast<DWORD>(colors + kFileHeaderSize + kInfoHeaderSize);

    const HFILE_ file = CreateFileReadWrite(path);
    const HFILEMAP mapping = file != INVALID_FILE ? CreateFileMapping(file, total) : nullptr;
    void* view = mapping ? MapViewOfFile(mapping) : nullptr;
    if (!view) {
        CloseFileMapping(mapping);
        CloseFileHandle(file);
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(view);
    std::memcpy(out, &bfh, kFileHeaderSize);
    std::memcpy(out + kFileHeaderSize, m_pInfoHeader, kInfoHeaderSize + colors);
    if (m_dwImageSize) std::memcpy(out + kFileHeaderSize + kInfoHeaderSize + colors, m_pBits, m_dwImageSize);
    // The new file takes its name only once it is complete, and the file it
    // replaces (perhaps the one this image maps) stays readable until then.
    // A copy that did not reach the file (its blocks could not be had after
    // all) is not a saved picture, nor is one of a mapped source that
    // another program cut: past the cut it read zeros.
    const bool sourceWhole = m_hFile == INVALID_FILE || IsViewWhole(m_hFileMapping);
    if (!sourceWhole || !IsViewWhole(mapping) || !CommitCreatedFile(file)) {
        UnmapViewOfFile(mapping, view);
        CloseFileMapping(mapping);
        CloseFileHandle(file);
        return FALSE;
    }

    const DWORD imageSize = m_dwImageSize;
    Clear();
    m_dwImageSize = imageSize;
    m_pInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(out + kFileHeaderSize);
    m_pBits = out + kFileHeaderSize + kInfoHeaderSize + colors;
    m_hFile = file;
    m_hFileMapping = mapping;
    m_pFileView = view;
    try {
        CountColorEntries(LoadHeader(m_pInfoHeader).biBitCount);
        ComputeLayout();
        MakePalette();
    } catch (CException&) {
        return FALSE;
    } catch (std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

// -------------------------------------------------- run-length coding

BOOL CDib::Compress(CDC* pDC, BOOL bCompress) {
    if (!m_pInfoHeader || !pDC || m_hSection) return FALSE;
    const BITMAPINFOHEADER h = LoadHeader(m_pInfoHeader);
    if (h.biBitCount != 4 && h.biBitCount != 8) return FALSE;

    const HPALETTE palette = m_hPalette;
    const HPALETTE oldPalette = palette ? SelectPalette(pDC, palette, FALSE) : nullptr;
    auto restorePalette = [&] {
        if (palette) SelectPalette(pDC, oldPalette, FALSE);
    };
    const HBITMAP device = MakeDeviceBitmap(pDC);
    if (!device) {
        restorePalette();
        return FALSE;
    }
    const std::size_t headerBytes = kInfoHeaderSize + 4 * std::size_t(m_nColorTableEntries);
    BYTE* copy = nullptr;
    BYTE* rows = nullptr;
    const char* failure = nullptr;
    try {
        copy = NewBlock(headerBytes);
        std::memcpy(copy, m_pInfoHeader, headerBytes);
        auto* ch = reinterpret_cast<BITMAPINFOHEADER*>(copy);
        auto* ci = reinterpret_cast<BITMAPINFO*>(copy);
        DWORD imageSize = 0;
        if (bCompress) {
            ch->biCompression = h.biBitCount == 4 ? BI_RLE4 : BI_RLE8;
            ch->biSizeImage = 0;
            if (GetDIBits(pDC, device, 0, static_cast<UINT>(h.biHeight), nullptr, ci, DIB_RGB_COLORS) == 0) {
                failure = "Unable to compress this DIB";
                throw CException();
            }
            if (ch->biSizeImage == 0) {
                failure = "Driver can't do compression";
                throw CException();
            }
            imageSize = ch->biSizeImage;
        } else {
            ch->biCompression = BI_RGB;
            ch->biSizeImage = 0;
            if (!RowsSize(*ch, &imageSize)) throw CException();
            ch->biSizeImage = imageSize;
        }
        rows = NewBlock(imageSize);
        if (GetDIBits(pDC, device, 0, static_cast<UINT>(h.biHeight), rows, ci, DIB_RGB_COLORS) == 0)
            throw CException();
        // What the device reports must still be a picture this class holds.
        DWORD checked = 0;
        if (!CheckHeader(*ch, &checked) || checked != imageSize) throw CException();

        DeleteObject(device);
        restorePalette();
        Clear();
        m_nHeaderAlloc = ALLOC_NEW;
        m_nBitsAlloc = ALLOC_NEW;
        m_pInfoHeader = ch;
        m_pBits = rows;
        m_dwImageSize = imageSize;
        ComputeLayout();
        CountColorEntries(ch->biBitCount);
        MakePalette();
        return TRUE;
    } catch (CException&) {
    } catch (std::bad_alloc&) {}
    if (m_pInfoHeader == reinterpret_cast<BITMAPINFOHEADER*>(copy)) {
        // Failed after taking the new blocks: they are the image's now.
        return FALSE;
    }
    delete[] copy;
    delete[] rows;
    DeleteObject(device);
    restorePalette();
    if (failure) Message(failure);
    return FALSE;
}

BOOL AttachBitmapResource(CDib& dib, int id) {
    const ResourceData res = FindBitmapResource(id);
    return dib.AttachMemory(const_cast<unsigned char*>(res.data), FALSE, nullptr);
}
