// SPDX-License-Identifier: GPL-3.0-or-later
// The school format of every number shown (decimal comma, at most two
// decimals, no trailing zeros) and the reading of typed numbers. Nothing
// here depends on the process locale.
#include "machine/NuvraMachine.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kDisplayBound = 2147483640.0;  // 2^31 - 8 thousandths

// The sign test of the six-decimal fixed text: negative zero and values
// that print as "-0.000000" count as negative.
bool PrintsNegative(double v) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return res.ec == std::errc() && buf[0] == '-';
}

// Hundredths m (non-negative) written with the comma and without trailing
// zeros.
std::string HundredthsText(const std::string& digits) {
    std::string text;
    if (digits.size() == 1)
        text = "0,0" + digits;
    else if (digits.size() == 2)
        text = "0," + digits;
    else
        text = digits.substr(0, digits.size() - 2) + "," + digits.substr(digits.size() - 2);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == ',') text.pop_back();
    return text;
}

// The thousandths of a non-negative finite v that no longer fit 32 bits, as
// decimal digits. While 1000 * v stays below 2^53 its double product is
// used, as within 32 bits; above that the product would invent hundredths
// (9223372036854776 would come out as ...775,81), so the thousandths are cut
// from the exact decimal expansion of v itself.
std::string WideThousandths(double v, double n) {
    char buf[400];
    if (n < 9007199254740992.0) {
        auto res = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, 0);
        return std::string(buf, res.ptr);
    }
    // Here v >= 2^53 / 1000 > 2^42, so its exact expansion has at most ten
    // decimals and twelve is exact.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 12);
    std::string text(buf, res.ptr);
    const auto point = text.find('.');
    return text.substr(0, point) + text.substr(point + 1, 3);
}

// Steps 2 to 5 for a non-negative v. Within 32 bits this is the integer
// rule; beyond it the same truncation and rounding are done on decimal
// digits, so no conversion ever leaves its range.
std::string MagnitudeText(double v) {
    if (std::isinf(v)) return "infini";
    const double n = std::trunc(1000.0 * v);
    if (n <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        const std::int32_t ni = static_cast<std::int32_t>(n);
        std::int32_t m = ni / 10;
        if (ni % 10 >= 5) m += 1;
        return HundredthsText(std::to_string(m));
    }
    // Drop the thousandths digit, rounding half up on the decimal digits.
    std::string digits = WideThousandths(v, n);
    const int last = digits.back() - '0';
    digits.pop_back();
    if (last >= 5) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            digits[i] = static_cast<char>(digits[i] + 1);
    }
    return HundredthsText(digits);
}

std::string FormatWithFlag(double v, bool* overflow) {
    if (std::isnan(v)) {
        if (overflow) *overflow = true;
        return "IMPOSSIBLE";
    }
    const bool negative = PrintsNegative(v);
    if (negative) v = -v;
    if (overflow) {
        const double k = 1000.0 * v;
        *overflow = !(k <= kDisplayBound && k >= -kDisplayBound);
    }
    std::string text = MagnitudeText(v);
    return negative ? "-" + text : text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Roughly log10 of a checked decimal text (digits, point, exponent): the
// position of its first non-zero digit relative to the point, shifted by the
// exponent. Only its sign matters, so the exponent saturates.
long long DecimalMagnitude(const std::string& number) {
    const auto epos = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, epos);
    long long exponent = 0;
    if (epos != std::string::npos) {
        std::size_t i = epos + 1;
        bool negativeExponent = false;
        if (number[i] == '+' || number[i] == '-') {
            negativeExponent = number[i] == '-';
            ++i;
        }
        for (; i < number.size(); ++i) {
            if (exponent < 1000000000LL) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    const auto point = mantissa.find('.');
    const std::size_t intEnd = point == std::string::npos ? mantissa.size() : point;
    const auto firstNonZero = mantissa.find_first_of("123456789");
    if (firstNonZero == std::string::npos) return -1;  // zero never overflows
    long long position;
    if (firstNonZero < intEnd)
        position = static_cast<long long>(intEnd - firstNonZero);
    else
        position = -static_cast<long long>(firstNonZero - point - 1);
    return position + exponent;
}

// Moves p past leading white space and one sign; true for a minus.
bool SkipSpaceAndSign(const char*& p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
    if (p < end && (*p == '+' || *p == '-')) return *p++ == '-';
    return false;
}

// Infinity reads as the C reader has it ("inf", "infinity", any case), so
// the "inf" of an infinite value stored, and the "infini" shown for it,
// read back as what they stand for. NaN is no number and reads 0.
bool StartsWithInfinity(const char* p, const char* end) {
    return end - p >= 3 && (p[0] | 0x20) == 'i' && (p[1] | 0x20) == 'n' && (p[2] | 0x20) == 'f';
}

// Moves p past a run of digits; returns how many.
int SkipDigits(const char*& p, const char* end) {
    const char* from = p;
    while (p < end && IsDigit(*p)) ++p;
    return static_cast<int>(p - from);
}

// The end of the longest prefix of the form digits [. digits]
// [e [sign] digits] with at least one digit in the mantissa; start itself
// when there is none.
const char* DecimalPrefixEnd(const char* start, const char* end) {
    const char* q = start;
    int mantissaDigits = SkipDigits(q, end);
    if (q < end && *q == '.') {
        ++q;
        mantissaDigits += SkipDigits(q, end);
    }
    if (mantissaDigits == 0) return start;
    const char* numberEnd = q;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (SkipDigits(e, end) > 0) numberEnd = e;
    }
    return numberEnd;
}

// The value of a checked decimal prefix. Like the C reader, overflow gives
// infinity and underflow zero.
double ConvertDecimal(const char* start, const char* numberEnd) {
    // from_chars takes no lone point as the whole integer part.
    std::string number;
    if (*start == '.') number = "0";
    number.append(start, numberEnd);
    double value = 0.0;
    const auto res =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range)
        return DecimalMagnitude(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return res.ec == std::errc() ? value : 0.0;
}

}  // namespace

std::string CNuvraMachine::FormatValue(double v) { return FormatWithFlag(v, nullptr); }

std::string CNuvraMachine::FormatResult(double v) { return FormatWithFlag(v, &m_bOverflow); }

std::string CNuvraMachine::CommaToPoint(std::string text) {
    const auto pos = text.find(',');
    if (pos != std::string::npos) text[pos] = '.';
    return text;
}

double CNuvraMachine::ReadNumber(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = SkipSpaceAndSign(p, end);
    double value = std::numeric_limits<double>::infinity();
    if (!StartsWithInfinity(p, end)) {
        const char* numberEnd = DecimalPrefixEnd(p, end);
        // No number reads as zero, never as a negative one.
        if (numberEnd == p) return 0.0;
        value = ConvertDecimal(p, numberEnd);
    }
    return negative ? -value : value;
}
