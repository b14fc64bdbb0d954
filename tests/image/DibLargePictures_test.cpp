// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures that declare many pixels in few bytes: one size limit for the
// picture class and the drawing layer, and a draw that costs what it paints.
#include "DibTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// A run-length coded 8-bit BMP file: header, 256 colours, then the stream.
std::vector<BYTE> RleFile(int width, int height, const std::vector<BYTE>& stream) {
    DibSpec spec{width, height, 8};
    spec.compression = BI_RLE8;
    spec.sizeImage = DWORD(stream.size());
    // The rows of MakePackedDib are replaced by the stream; build the
    // header and colours with one row only.
    DibSpec oneRow = spec;
    oneRow.width = oneRow.height = 1;
    std::vector<BYTE> packed = MakePackedDib(oneRow);
    packed.resize(40 + 4 * 256);
    BITMAPINFOHEADER h = HeaderOf(packed);
    h.biWidth = width;
    h.biHeight = height;
    h.biCompression = BI_RLE8;
    h.biSizeImage = DWORD(stream.size());
    SetHeader(packed, h);
    packed.insert(packed.end(), stream.begin(), stream.end());
    return MakeBmpFile(packed, 256);
}

const std::vector<BYTE> kEndOnly = {0x00, 0x01};

// A plain target for repeated draws.
struct Canvas {
    QImage image;
    CDC dc;
    Canvas(int w, int h) : image(w, h, QImage::Format_RGB32) {
        image.fill(kPaper);
        dc.CreateCompatibleDC(nullptr);
        dc.AttachTarget(&image);
    }
    ~Canvas() { dc.AttachTarget(nullptr); }
    QRgb At(int x, int y) const { return image.pixel(x, y) | 0xFF000000u; }
};

// The quickest of several runs: what the work costs, without the pauses of
// a busy machine.
double QuickestSeconds(const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

QRgb Colour(int i) {
    const RGBQUAD q = TableColor(i);
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

class DibLargePictures : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }
    BOOL ReadFile(CDib& dib, const std::vector<BYTE>& file) {
        WriteBytes(Path("in.bmp"), file);
        CFile f(Path("in.bmp").c_str(), CFile::modeRead);
        return dib.Read(&f);
    }

    QTemporaryDir m_dir;
    MessageRecorder m_messages;
};

TEST_F(DibLargePictures, TheClassAndTheDrawingLayerAgreeOnTheLargestPicture) {
    const struct {
        int width, height;
        bool made;
    } cases[] = {
        {8192, 8192, true},  {65536, 1024, true}, {1024, 65536, true}, {1, 1, true},
        {8193, 8192, false}, {65537, 1, false},   {1, 65537, false},   {30000, 30000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(IsDibSizeSupported(c.width, c.height), c.made);
        const std::vector<BYTE> file = RleFile(c.width, c.height, kEndOnly);
        m_messages.Reset();
        CDib read;
        EXPECT_EQ(ReadFile(read, file), c.made);
        CDib mapped;
        WriteBytes(Path("map.bmp"), file);
        EXPECT_EQ(mapped.MapFromFile(Path("map.bmp").c_str(), FALSE), c.made);
        std::vector<BYTE> packed(file.begin() + 14, file.end());
        CDib attached;
        EXPECT_EQ(attached.AttachMemory(packed.data(), FALSE, nullptr, packed.size()), c.made);
        if (c.made)
            EXPECT_TRUE(m_messages.Messages().empty());
        else
            EXPECT_EQ(m_messages.Messages(),
                      (std::vector<CString>{"Read error", "AttachMemory error", "AttachMemory error"}));

        // The drawing layer draws exactly what the class makes.
        Canvas canvas(4, 4);
        const auto* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
        const BYTE* bits = packed.data() + 40 + 1024;
        EXPECT_EQ(StretchDIBits(&canvas.dc, 0, 0, 4, 4, 0, 0, c.width, c.height, bits, info, DIB_RGB_COLORS,
                                SRCCOPY) != 0,
                  c.made);
        CDib sized(CSize(c.width, c.height), 8);
        EXPECT_EQ(sized.GetInfoHeader() != nullptr, c.made);
    }
}

TEST_F(DibLargePictures, ASmallRunLengthFileDeclaringManyPixelsDrawsAsFastAsANormalPicture) {
    // About a kilobyte for 8192 x 8192 pixels: two runs on the bottom row,
    // three literal pixels on the next, then a move up to row 31.
    const std::vector<BYTE> stream = {255, 1, 255, 2, 0, 0, 0, 3, 3, 4, 5, 0, 0, 0, 0, 2, 0, 29, 4, 6, 0, 1};
    CDib big;
    ASSERT_TRUE(ReadFile(big, RleFile(8192, 8192, stream)));
    std::vector<BYTE> normalPacked = MakePackedDib({800, 600, 8});
    CDib normal;
    ASSERT_TRUE(normal.AttachMemory(normalPacked.data()));

    // The bottom-left corner at the picture's own size: the stream's rows.
    Canvas corner(32, 32);
    ASSERT_TRUE(big.Draw(&corner.dc, CPoint(0, 32 - 8192), CSize(8192, 8192)));
    for (int x = 0; x < 32; ++x) {
        EXPECT_EQ(corner.At(x, 31), Colour(1)) << x;
        EXPECT_EQ(corner.At(x, 30), x < 3 ? Colour(3 + x) : kPaper) << x;
        EXPECT_EQ(corner.At(x, 0), x < 4 ? Colour(6) : kPaper) << x;
        for (int y = 1; y < 30; ++y) ASSERT_EQ(corner.At(x, y), kPaper) << x << "," << y;
    }

    Canvas screen(800, 600);
    const double normalDraw =
        QuickestSeconds([&] { normal.Draw(&screen.dc, CPoint(0, 0), CSize(800, 600)); });
    const double cornerDraw =
        QuickestSeconds([&] { big.Draw(&corner.dc, CPoint(0, 32 - 8192), CSize(8192, 8192)); });
    const double shrunkDraw = QuickestSeconds([&] { big.Draw(&screen.dc, CPoint(0, 0), CSize(800, 600)); });
    // Decoding all the declared rows costs a hundred times a normal draw.
    EXPECT_LT(cornerDraw, 4 * normalDraw) << cornerDraw << " s against " << normalDraw << " s";
    EXPECT_LT(shrunkDraw, 4 * normalDraw) << shrunkDraw << " s against " << normalDraw << " s";
    EXPECT_TRUE(m_messages.Messages().empty());
}

}  // namespace
