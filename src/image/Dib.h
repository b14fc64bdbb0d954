// SPDX-License-Identifier: GPL-3.0-or-later
// One device-independent bitmap, attached to memory it may or may not own,
// drawn scaled into a rectangle; read from and written to BMP files,
// archives and mapped files, and converted to and from run-length coding.
//
// Layout: a 40-byte BITMAPINFOHEADER, its colour table, then the rows,
// bottom row first, each padded to 4 bytes. Top-down rows (negative
// height), bit-field images and pictures larger than the drawing layer
// draws (IsDibSizeSupported) are refused.
//
// Public operations never throw: failures inside them are raised as
// CException and reported by a message box and a FALSE result.
#pragma once

#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/wintypes.h"

#include <cstddef>

class CDib {
public:
    enum AllocKind : int { ALLOC_NONE = 0, ALLOC_NEW = 1, ALLOC_GLOBAL = 2 };

    CDib();
    // A header-only image of the given size and bit count, without pixel
    // rows until BuildSection; colours all zero.
    CDib(CSize size, int nBitCount);
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Writes the whole BMP at the archive's position, or reads one from there.
    virtual void Serialize(CArchive& ar);

    // A packed DIB (header, colours, rows) used in place. The memory is
    // trusted to hold what its header declares (the program's own
    // resources). With bMustDelete it becomes the image's: freed with
    // GlobalFree when hGlobal is given, else with delete[] (new BYTE[]).
    BOOL AttachMemory(void* lpvMem, BOOL bMustDelete = FALSE, void* hGlobal = nullptr);
    // The same for memory of untrusted content: nothing outside the
    // nBlockSize bytes is read, whatever the header says.
    BOOL AttachMemory(void* lpvMem, BOOL bMustDelete, void* hGlobal, std::size_t nBlockSize);

    BOOL Draw(CDC* pDC, CPoint origin, CSize size);
    // Only the part of the picture under source (from its top-left), as if
    // it were a picture of its own: scaled, it is filtered on its own.
    BOOL Draw(CDC* pDC, CPoint origin, CSize size, const CRect& source);
    BOOL MakePalette();
    void Clear();

    CSize GetPixelSize() const;
    HBITMAP BuildSection(CDC* pDC);
    UINT SelectAndRealize(CDC* pDC, BOOL bBackground);
    BOOL UseHalftonePalette(CDC* pDC);
    // The caller owns the bitmap (DeleteObject).
    HBITMAP MakeDeviceBitmap(CDC* pDC);

    BOOL Read(CFile* pFile);
    BOOL ReadSection(CFile* pFile, CDC* pDC);
    BOOL Write(CFile* pFile);
    BOOL MapFromFile(const char* path, BOOL bShare = FALSE);
    BOOL SaveToMappedFile(const char* path);
    BOOL Compress(CDC* pDC, BOOL bCompress = TRUE);

    // What the image holds.
    const BITMAPINFOHEADER* GetInfoHeader() const { return m_pInfoHeader; }
    const void* GetColorTable() const { return m_pColorTable; }
    BYTE* GetBits() const { return m_pBits; }
    DWORD GetImageSize() const { return m_dwImageSize; }
    int GetColorTableEntries() const { return m_nColorTableEntries; }
    HPALETTE GetPalette() const { return m_hPalette; }
    HBITMAP GetSection() const { return m_hSection; }
    AllocKind GetHeaderAlloc() const { return m_nHeaderAlloc; }
    AllocKind GetBitsAlloc() const { return m_nBitsAlloc; }
    bool IsMapped() const { return m_hFile != INVALID_FILE; }

protected:
    void ComputeLayout();
    void CountColorEntries(int nBitCount);
    void ReleaseMapping();

private:
    enum class Check { Ok, Truncated, BadHeader, BadRowsOffset };
    // rowsAt: where the rows start in the block, 0 for right after the
    // colours.
    static Check Inspect(const void* block, std::size_t size, std::size_t rowsAt = 0);
    BOOL AttachImpl(void* lpvMem, BOOL bMustDelete, void* hGlobal, const std::size_t* pBlockSize);
    void ReadHeaderBlock(CFile* pFile);
    void FreeBits();

    void* m_pColorTable;
    HBITMAP m_hSection;
    BYTE* m_pBits;
    BITMAPINFOHEADER* m_pInfoHeader;
    HGLOBAL m_hGlobalMem;
    AllocKind m_nHeaderAlloc;
    AllocKind m_nBitsAlloc;
    DWORD m_dwImageSize;
    int m_nColorTableEntries;
    HFILE_ m_hFile;
    HFILEMAP m_hFileMapping;
    void* m_pFileView;
    HPALETTE m_hPalette;
};

// Attaches the program's own bitmap resource of that id in place (never
// copied, never freed). A missing resource is handed over as no data, which
// the attach refuses with its message.
BOOL AttachBitmapResource(CDib& dib, int id);
