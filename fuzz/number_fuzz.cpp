// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as typed text, and any double (infinities and NaN included)
// through both formatters: no undefined behaviour, and texts that read back
// within the display's precision.
#include "machine/NuvraMachine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double typed = CNuvraMachine::ReadTypedNumber(text);
    (void)CNuvraMachine::ReadNumber(text);

    double raw = 0.0;
    if (size >= sizeof raw) std::memcpy(&raw, data, sizeof raw);

    CNuvraMachine machine;
    for (double v : {typed, raw}) {
        const std::string shown = CNuvraMachine::FormatValue(v);
        const std::string result = machine.FormatResult(v);
        if (shown != result) std::abort();
        if (shown.empty() || shown.size() > 400) std::abort();
        // A value the card can show reads back to within a hundredth.
        if (!machine.m_bOverflow) {
            const double back = CNuvraMachine::ReadTypedNumber(shown);
            if (!(std::fabs(back - v) <= 0.0051)) std::abort();
        }
    }
    return 0;
}
