// SPDX-License-Identifier: GPL-3.0-or-later
// The machine sound: a PCM WAV that can be cut after 20 ms again and again.
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The fields stay zero until parse() meets a "fmt " chunk of at least 16 bytes, and may already be
// filled when it returns false.
struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// Built byte by byte, lowest first, so neither alignment nor the host's byte order matters: 44 AC
// 00 00 gives 44100. The cast keeps a high top byte from being shifted into an int's sign bit.
std::uint32_t u32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
}
int u16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | b[1] << 8;
}

// Walks the RIFF chunks; fails on anything inconsistent.
bool parse(const QByteArray& file, Wav& wav) {
    if (file.size() < 12 || std::memcmp(file.constData(), "RIFF", 4) ||
        std::memcmp(file.constData() + 8, "WAVE", 4))
        return false;
    // The RIFF size leaves out its own 8-byte header, so a truncated file or trailing bytes fail
    // here.
    if (u32(file.constData() + 4) != std::uint32_t(file.size() - 8)) return false;
    bool haveFormat = false;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const char* chunk = file.constData() + at;
        const std::uint32_t size = u32(chunk + 4);
        if (at + 8 + qsizetype(size) > file.size()) return false;
        // The reads below reach 16 bytes into the payload; a shorter chunk is skipped like an
        // unknown one.
        if (!std::memcmp(chunk, "fmt ", 4) && size >= 16) {
            wav.format = u16(chunk + 8);
            wav.channels = u16(chunk + 10);
            wav.rate = int(u32(chunk + 12));
            wav.bits = u16(chunk + 22);
            // Byte rate and frame size must follow from the other fields: 88200 and 2 for 44100 Hz
            // mono at 16 bits.
            haveFormat = u32(chunk + 16) == std::uint32_t(wav.rate * wav.channels * wav.bits / 8) &&
                         u16(chunk + 20) == wav.channels * wav.bits / 8;
        } else if (!std::memcmp(chunk, "data", 4)) {
            // Samples need a consistent format before them and two whole bytes each.
            if (!haveFormat || size % 2) return false;
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), chunk + 8, size);
            return true;
        }
        // Chunks start on even offsets, so a 5-byte payload advances 14 bytes: header, payload and
        // one of padding.
        at += 8 + size + (size & 1);
    }
    return false;
}

TEST(MachineSound, IsAShortPcmFileThatOpensOnAClick) {
    QFile file(NUVRA_SOUND_FILE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << NUVRA_SOUND_FILE;
    Wav wav;
    ASSERT_TRUE(parse(file.readAll(), wav));
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    ASSERT_GE(wav.rate, 22050);
    const double seconds = double(wav.samples.size()) / wav.rate;
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 1.3);

    int peak = 0;
    double sum = 0;
    for (std::int16_t s : wav.samples) {
        peak = std::max(peak, std::abs(int(s)));
        sum += s;
    }
    EXPECT_GT(peak, 16000) << "loud enough";
    EXPECT_LT(std::abs(sum / wav.samples.size()), 50.0) << "no offset";

    // Restarted every 20 ms, only the opening is heard: a full-strength
    // click in its first millisecond, and sound throughout the 20 ms.
    const int ms = wav.rate / 1000;
    int opening = 0;
    for (int i = 0; i < ms; ++i) opening = std::max(opening, std::abs(int(wav.samples[i])));
    EXPECT_GT(opening, peak / 2);
    // Each 5 ms slice is measured alone, so the loud click cannot hide a later gap. At 44100 Hz
    // the second slice covers samples 220 to 439.
    for (int slice = 0; slice < 20; slice += 5) {
        double energy = 0;
        for (int i = slice * ms; i < (slice + 5) * ms; ++i) energy += double(wav.samples[i]) * wav.samples[i];
        EXPECT_GT(std::sqrt(energy / (5 * ms)), 600.0) << "silent from " << slice << " ms";
    }
    // It ends in silence, not on a step.
    EXPECT_LT(std::abs(int(wav.samples.back())), 200);
}

}  // namespace
