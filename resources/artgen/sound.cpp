// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's sound: a ratchet clicking over turning gears, ending with
// the clunk of the card dropping out. The view restarts it at every frame
// while the card slides to the slot, so its first 20 ms alone must make a
// sound: it opens on a full-strength click, with no fade-in.
#include "art.h"

#include <QtEndian>

#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr int kRate = 44100;
constexpr double kDuration = 1.0;
constexpr double kPi = 3.14159265358979323846;

class Noise {
public:
    double next() {  // [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (state_ & 0xffffff) / double(0x800000) - 1.0;
    }

private:
    std::uint32_t state_ = 0x9e3779b9u;
};

// One tooth of the ratchet: a burst of noise and a few metallic ringings,
// all at their loudest on the first sample.
void click(std::vector<double>& out, int start, double level, double pitch, Noise& noise) {
    const double freqs[] = {2350 * pitch, 3900 * pitch, 5600 * pitch, 430 * pitch};
    const double decays[] = {0.0040, 0.0025, 0.0015, 0.0060};
    const double amps[] = {0.55, 0.35, 0.25, 0.45};
    const int length = int(0.014 * kRate);
    for (int i = 0; i < length && start + i < int(out.size()); ++i) {
        const double t = double(i) / kRate;
        double v = noise.next() * std::exp(-t / 0.0011);
        for (int k = 0; k < 4; ++k)
            v += amps[k] * std::cos(2 * kPi * freqs[k] * t) * std::exp(-t / decays[k]);
        out[start + i] += level * v;
    }
}

void thud(std::vector<double>& out, int start, double level, Noise& noise) {
    double low = 0;
    const int length = int(0.08 * kRate);
    for (int i = 0; i < length && start + i < int(out.size()); ++i) {
        const double t = double(i) / kRate;
        low += 0.08 * (noise.next() - low);
        const double body = 0.7 * std::sin(2 * kPi * 118 * t) + 0.4 * std::sin(2 * kPi * 187 * t);
        out[start + i] += level * (body + 1.5 * low) * std::exp(-t / 0.028);
    }
}

}  // namespace

QByteArray synthesizeMachineSound() {
    const int n = int(kDuration * kRate);
    std::vector<double> s(n, 0.0);
    Noise noise;

    // Gears: a rough hum at the rate the teeth mesh, pulsing with the
    // ratchet, and a little grinding noise; full level from the start.
    double grind = 0;
    const double fadeStart = 0.86;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        double hum = 0;
        for (int h = 1; h <= 7; ++h) hum += std::sin(2 * kPi * 96 * h * t + h * 0.7) / h;
        hum *= 1.0 + 0.45 * std::sin(2 * kPi * 24 * t);
        grind += 0.25 * (noise.next() - grind);
        const double envelope = t < fadeStart ? 1.0 : std::max(0.0, 1.0 - (t - fadeStart) / 0.10);
        s[i] += envelope * (0.16 * hum + 0.12 * grind);
    }

    // The ratchet: 21 teeth, one every 1/24 s, alternately higher and
    // lower, the first exactly at the start.
    for (int k = 0; k < 21; ++k) {
        const int start = k == 0 ? 0 : int(k * kRate / 24.0 + 0.0015 * kRate * noise.next());
        click(s, start, k == 0 ? 1.0 : 0.85 + 0.1 * noise.next(), k % 2 ? 0.91 : 1.0, noise);
    }
    thud(s, int(0.90 * kRate), 0.9, noise);

    // No offset: a one-pole high-pass keeps the opening transient intact.
    std::vector<double> y(n);
    double prevX = 0, prevY = 0;
    for (int i = 0; i < n; ++i) {
        prevY = s[i] - prevX + 0.995 * prevY;
        prevX = s[i];
        y[i] = prevY;
    }
    double mean = 0, peak = 0;
    for (double v : y) mean += v;
    mean /= n;
    for (double& v : y) {
        v -= mean;
        peak = std::max(peak, std::abs(v));
    }
    // The last 30 ms fade to silence, so the sound never ends on a step.
    const int tail = int(0.03 * kRate);
    for (int i = 0; i < tail; ++i) y[n - 1 - i] *= double(i) / tail;

    QByteArray pcm;
    pcm.reserve(2 * n);
    for (double v : y) {
        const long q = std::lround(v / peak * 0.85 * 32767);
        put16(pcm, std::uint16_t(std::int16_t(std::clamp(q, -32767L, 32767L))));
    }
    QByteArray wav;
    wav.append("RIFF");
    put32(wav, std::uint32_t(36 + pcm.size()));
    wav.append("WAVEfmt ");
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, kRate);
    put32(wav, kRate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav.append("data");
    put32(wav, std::uint32_t(pcm.size()));
    wav.append(pcm);
    return wav;
}

}  // namespace art
