// SPDX-License-Identifier: GPL-3.0-or-later
// artgen --fonts DIR --svg FILE --out DIR
//     writes every picture (packed DIBs), the cursors and icons (PNG), the
//     desktop icons and the machine sound into DIR;
// artgen --fonts DIR --contact-sheet FILE --from DIR
//     draws the review sheet of what an earlier run wrote into DIR.
#include "art.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Opening with WriteOnly truncates an existing file, so a rerun replaces earlier output. A short
// write counts as failure, just like a failed open. The folder must already exist.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A null image is reported as a write failure, so a drawing function that yields nothing still
// makes the run fail.
bool writePng(const QString& path, const QImage& image) {
    if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Returns the argument after the first occurrence of name. An absent option and one that comes
// last both give an empty string, which main tests with isEmpty().
QString option(const QStringList& args, const QString& name) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

// A failed write does not stop the run: the remaining files are still attempted and the result is
// 1 at the end. An unreadable SVG returns at once, leaving the pictures and cursors written but no
// icons or sound.
int generate(const art::Fonts& fonts, const QString& svgPath, const QString& out) {
    // Creates out itself too, along with any missing parents.
    QDir().mkpath(out + "/icons");
    bool ok = true;

    // The pictures, then the same drawn at twice the size.
    for (int scale : {1, 2}) {
        const QString name = scale == 1 ? "/bmp%1.dib" : "/bmp%1@2x.dib";
        auto picture = [&](int id, const QByteArray& data) {
            // The write stands left of && so that it still runs once ok is false; the other order
            // would skip every later file.
            ok = writeFile(out + name.arg(id), data) && ok;
        };
        const QImage background = art::renderScene(fonts, 0, scale);
        picture(IDB_BACKGROUND, art::packDib24(background));
        // Scene coordinates times scale, because the crop below is taken in the pixels of the
        // enlarged image.
        const QRect crank(art::kCrankLeft * scale, art::kCrankTop * scale,
                          (art::kCrankRight - art::kCrankLeft) * scale,
                          (art::kCrankBottom - art::kCrankTop) * scale);
        for (int frame = 0; frame < art::kCrankFrames; ++frame) {
            // Frame 0 is the crank's position in the background, so that image is reused instead
            // of being drawn again.
            const QImage scene = frame == 0 ? background : art::renderScene(fonts, frame, scale);
            picture(IDB_CRANK_FIRST + frame, art::packDib24(scene.copy(crank)));
        }
        for (int id : kKindPictureIds) picture(id, art::packDib24(art::renderKind(fonts, id, scale)));
        for (int id : kGlyphIds) picture(id, art::packDibIndexed(art::renderGlyph(fonts, id, scale), 8));
        picture(IDR_MAINFRAME, art::packDibIndexed(art::renderToolbar(scale), 4));
    }

    for (int id : {IDC_POINT_HAND, IDC_GRAB_HAND})
        ok = writePng(out + QString("/cur%1.png").arg(id), art::renderCursor(id)) && ok;

    QFile svgFile(svgPath);
    if (!svgFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "artgen: cannot read %s\n", qPrintable(svgPath));
        return 1;
    }
    const QByteArray svg = svgFile.readAll();
    // 64 for the About box on screens of twice the resolution.
    for (int size : {16, 32, 64})
        ok = writePng(out + QString("/ico%1-%2.png").arg(IDR_MAINFRAME).arg(size),
                      art::iconSixteenColours(svg, size)) &&
             ok;
    for (int size : {16, 32, 48, 64, 128})
        ok = writePng(out + QString("/icons/nuvra-%1.png").arg(size), art::renderIcon(svg, size)) && ok;

    ok = writeFile(out + "/machine.wav", art::synthesizeMachineSound()) && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before any font is loaded or text drawn, as Qt's font handling depends on it.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    art::Fonts fonts;
    const QString fontDir = option(args, "--fonts");
    if (fontDir.isEmpty() || !art::loadFonts(fontDir, fonts)) {
        std::fprintf(stderr, "artgen: the Liberation fonts are needed (--fonts DIR)\n");
        return 1;
    }
    const QString sheet = option(args, "--contact-sheet");
    // The sheet takes precedence: with this option present, --out and --svg are ignored.
    if (!sheet.isEmpty()) {
        const QString from = option(args, "--from");
        return writePng(sheet, art::contactSheet(from, fonts)) ? 0 : 1;
    }
    const QString out = option(args, "--out");
    const QString svg = option(args, "--svg");
    if (out.isEmpty() || svg.isEmpty()) {
        std::fprintf(stderr,
                     "usage: artgen --fonts DIR --svg FILE --out DIR\n"
                     "       artgen --fonts DIR --contact-sheet FILE --from DIR\n");
        // 2 marks incomplete arguments; other failures return 1.
        return 2;
    }
    return generate(fonts, svg, out);
}
