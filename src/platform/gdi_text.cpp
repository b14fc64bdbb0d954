// SPDX-License-Identifier: GPL-3.0-or-later
// Text output and measurement with the selected font. The opaque background
// covers the text's cells: from the reference point, its advance wide and
// its cell (ascent + descent) high.
#include "platform/gdi_internal.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstring>

namespace {

QString FromText(const char* text, int count) {
    if (!text || count <= 0) return {};
    return QString::fromUtf8(text, count);
}

}  // namespace

void CDC::OutputText(int x, int y, const char* text, int count, const CRect* pClip) {
    CRect bounds = DrawBounds();
    if (pClip) bounds = bounds & *pClip;
    if (bounds.IsRectEmpty() || !m_font) return;
    const GdiFontObject& f = *m_font;
    const QString s = FromText(text, count);
    const int w = f.Width(s);

    if (f.angle == 0) {
        if (m_nBkMode == OPAQUE) {
            const CRect cell = CRect(x, y, x + w, y + f.height) & bounds;
            if (!cell.IsRectEmpty()) FillSolid(cell, m_bkColor);
        }
        if (s.isEmpty()) return;
        // Nothing to draw when the cell misses the clip box.
        if ((CRect(x, y - f.height, x + w + f.height, y + 2 * f.height) & bounds).IsRectEmpty()) return;
    } else if (s.isEmpty()) {
        return;
    }

    QPainter p(m_pTarget);
    p.setClipRect(ToQRect(ToDevice(bounds) & DeviceBounds()));
    p.setRenderHint(QPainter::Antialiasing, false);
    // Laid out in the pixels of scale 1, drawn at the device's resolution.
    if (m_dScale != 1) p.scale(m_dScale, m_dScale);
    p.setFont(f.font);
    if (f.angle != 0) {
        p.translate(x, y);
        p.rotate(-f.angle);
        if (m_nBkMode == OPAQUE) p.fillRect(QRect(0, 0, w, f.height), QColor::fromRgb(ToQRgb(m_bkColor)));
        x = 0;
        y = 0;
    }
    p.setPen(QColor::fromRgb(ToQRgb(m_textColor)));
    // Upright at scale 1 without decorations, the glyphs as laid out before
    // are drawn again: the same pixels, without shaping the text anew.
    const QFont& qf = f.font;
    const bool plain = f.angle == 0 && m_dScale == 1 && !qf.underline() && !qf.strikeOut() && !qf.overline();
    const QList<QGlyphRun>& runs = plain ? f.GlyphRuns(s) : QList<QGlyphRun>();
    if (runs.isEmpty()) {
        p.drawText(QPoint(x, y + f.ascent), s);
        return;
    }
    for (const QGlyphRun& run : runs) p.drawGlyphRun(QPointF(x, y + f.ascent), run);
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.data(), int(text.size())); }

BOOL CDC::TextOut(int x, int y, const char* text, int count) {
    if (count < 0) count = text ? int(std::strlen(text)) : 0;
    OutputText(x, y, text, count, nullptr);
    return TRUE;
}

int CDC::DrawText(const CString& text, CRect* r, UINT format) {
    if (!r || !m_font) return 0;
    const GdiFontObject& f = *m_font;
    const bool single = format & DT_SINGLELINE;

    // Lines and their byte ranges; without DT_SINGLELINE a line feed (with
    // or without its carriage return) starts a new line.
    struct Line {
        std::size_t begin, length;
    };
    std::vector<Line> lines;
    if (single) {
        lines.push_back({0, text.size()});
    } else {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n') {
                std::size_t end = i;
                if (end > start && text[end - 1] == '\r') --end;
                lines.push_back({start, end - start});
                start = i + 1;
            }
        }
    }

    int y = r->top;
    if (single && (format & DT_VCENTER))
        y = r->top + (r->Height() - f.height) / 2;
    else if (single && (format & DT_BOTTOM))
        y = r->bottom - f.height;
    const int firstY = y;

    const CRect* clip = (format & DT_NOCLIP) ? nullptr : r;
    for (const Line& line : lines) {
        const char* s = text.data() + line.begin;
        const int n = int(line.length);
        const int w = f.Width(FromText(s, n));
        int x = r->left;
        if (format & DT_CENTER)
            x = r->left + (r->Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = r->right - w;
        if (n > 0) OutputText(x, y, s, n, clip);
        y += f.height;
    }
    const int height = y - firstY;
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return firstY + height - r->top;
    return height;
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.data(), int(text.size())); }

CSize CDC::GetTextExtent(const char* text, int count) const {
    if (!m_font) return {};
    if (count < 0) count = text ? int(std::strlen(text)) : 0;
    return {m_font->Width(FromText(text, count)), m_font->height};
}
