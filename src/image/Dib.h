// One device-independent bitmap, attached to memory it may or may not own,
// drawn scaled into a rectangle.
#pragma once

#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/wintypes.h"

class CDib {
public:
    enum AllocKind : int { ALLOC_NONE = 0, ALLOC_NEW = 1, ALLOC_GLOBAL = 2 };

    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // A packed DIB (header, colours, rows) used in place.
    BOOL AttachMemory(void* lpvMem, BOOL bMustDelete = FALSE, void* hGlobal = nullptr);
    BOOL Draw(CDC* pDC, CPoint origin, CSize size);
    BOOL MakePalette();
    void Clear();
    CSize GetPixelSize() const;
};
