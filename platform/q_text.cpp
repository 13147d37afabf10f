// q_text.cpp: the number parsers and the quoting of raw input.
#include "q_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Empty text fails, so "", ".5" and "5." are all refused by the seconds syntax: a dot needs digits
// on both sides.
static bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits at the first dot, so "1.2.3" fails because its fraction "2.3" is not all digits. Example:
// "1.5" gives whole 1 and fraction 500000, so out = 1500000.
bool q_parse_millionths(std::string_view s, int64_t max, int64_t &out) {
    size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (!all_digits(whole)) return false;
    if (dot != std::string_view::npos && (!all_digits(frac) || frac.size() > 6)) return false;
    int64_t v = 0;
    for (char c : whole) {
        v = v * 10 + (c - '0');
        // Checking after each digit keeps v small, so a long run of digits fails before it can
        // overflow.
        if (v > max) return false;
    }
    int64_t f = 0;
    // The fraction is padded on the right to six digits: "5" gives 500000, "000001" gives 1.
    for (size_t i = 0; i < 6; i++) f = f * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    v = v * 1000000 + f;
    // The whole part may fit while the total does not: with max INT32_MAX, "2147.483648" gives
    // 2147483648 and fails.
    if (v > max) return false;
    out = v;
    return true;
}

bool q_parse_seconds(std::string_view s, int32_t &us) {
    int64_t v;
    // The limit INT32_MAX makes the narrowing cast below exact.
    if (!q_parse_millionths(s, INT32_MAX, v)) return false;
    us = (int32_t)v;
    return true;
}

bool q_parse_whole(std::string_view s, int64_t min, int64_t max, int64_t &v) {
    bool neg = false;
    // A lone sign leaves s empty, which all_digits rejects.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (!all_digits(s)) return false;
    int64_t n = 0;
    for (char c : s) {
        n = n * 10 + (c - '0');
        // Stopping at 2^53 keeps n * 10 + 9 far inside int64 for every digit.
        if (n > ((int64_t)1 << 53)) return false; // far beyond any range asked for
    }
    if (neg) n = -n;
    if (n < min || n > max) return false;
    v = n;
    return true;
}

// [+-] digits [. digits] [e [+-] digits], at least one mantissa digit.
static bool decimal_syntax(std::string_view s) {
    // Mantissa digits are counted on both sides of the dot, so "5." and ".5" pass but "." does
    // not; "inf", "nan" and hexadecimal text fail here before strtof sees them.
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) i++;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') i++, digits++;
    if (i < n && s[i] == '.') {
        i++;
        while (i < n && s[i] >= '0' && s[i] <= '9') i++, digits++;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < n && (s[i] == '+' || s[i] == '-')) i++;
        size_t e = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') i++;
        if (i == e) return false;
    }
    return i == n;
}

bool q_parse_decimal(std::string_view s, float &v) {
    if (!decimal_syntax(s)) return false;
    // strtof needs a NUL-terminated string, which a string_view need not be.
    std::string tmp(s);
    // strtof rounds the decimal once, straight to the nearest float.
    float r = strtof(tmp.c_str(), nullptr);
    // Text that passes the syntax but overflows, such as "1e39", comes back as infinity and is
    // refused; tiny values that round to zero are accepted.
    if (!std::isfinite(r)) return false;
    v = r;
    return true;
}

bool q_parse_double(std::string_view s, double &v) {
    if (!decimal_syntax(s)) return false;
    std::string tmp(s);
    // The same checks with the double range: "1e39" passes here, "1e309" does not.
    double r = strtod(tmp.c_str(), nullptr);
    if (!std::isfinite(r)) return false;
    v = r;
    return true;
}

std::string q_seconds_error(std::string_view what, std::string_view s) {
    return std::string(what) + " " + q_quote(s) +
           " is not seconds with at most six decimals (0 to 2147.483647)";
}

std::string q_whole_error(std::string_view what, std::string_view s, int64_t min, int64_t max) {
    return std::string(what) + " " + q_quote(s) + " is not a whole number from " +
           std::to_string(min) + " to " + std::to_string(max);
}

std::string q_decimal_error(std::string_view what, std::string_view s) {
    return std::string(what) + " " + q_quote(s) + " is not a finite decimal number";
}

std::string q_format_seconds(int32_t us) {
    char buf[32];
    // q_parse_seconds never gives a negative value, so one is shown as plain microseconds.
    if (us < 0) return std::to_string(us) + "us";
    int n = snprintf(buf, sizeof buf, "%d.%06d", us / 1000000, us % 1000000);
    while (buf[n - 1] == '0') n--;
    if (buf[n - 1] == '.') n--;
    return std::string(buf, (size_t)n);
}

static bool reads_back(const char *text, float v) {
    float back = strtof(text, nullptr);
    return std::bit_cast<uint32_t>(back) == std::bit_cast<uint32_t>(v); // -0 is not 0 here
}

std::string q_format_decimal(float v) {
    char buf[64];
    // p counts significant digits; the first whose exponent form reads back exactly is the
    // shortest. Example: 0.1f reads back at p = 1 as "1e-01", so exp is -1 and the fixed text is
    // "0.1".
    for (int p = 1; p <= 9; p++) {
        snprintf(buf, sizeof buf, "%.*e", p - 1, (double)v);
        if (!reads_back(buf, v)) continue;
        // The same digits without an exponent where that stays short.
        int exp = atoi(strchr(buf, 'e') + 1);
        if (exp >= -5 && exp < 16) {
            char fixed[64];
            // p - 1 - exp decimals keep the same p significant digits: for 1500.0f, p = 2 and exp
            // = 3 give no decimals and "1500".
            snprintf(fixed, sizeof fixed, "%.*f", std::max(0, p - 1 - exp), (double)v);
            if (reads_back(fixed, v)) return fixed;
        }
        return buf;
    }
    snprintf(buf, sizeof buf, "%.9g", (double)v); // nine digits always read back
    return buf;
}

std::string q_quote(std::string_view s) {
    std::string q = "\"";
    // The ellipsis is added only when bytes past the first 40 were dropped.
    size_t n = std::min<size_t>(s.size(), 40);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            q += (char)c;
        } else {
            char e[8];
            // A tab becomes \x09 and a quote \x22.
            snprintf(e, sizeof e, "\\x%02x", c);
            q += e;
        }
    }
    if (n < s.size()) q += "...";
    return q + "\"";
}
