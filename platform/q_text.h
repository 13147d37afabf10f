// q_text.h: numbers read from text, and raw input quoted for messages.
//
// Every number the program reads (timeline files, the command line, lists of
// show times) goes through these few parsers, so the same text means the same
// number everywhere and a bad one is reported in the same words:
//
//   int32_t us;
//   if (!q_parse_seconds(arg, us))
//       error = q_seconds_error("--start", arg);  // --start "1e2" is not seconds ...
//
// The rules: no spaces, no exponents, no hexadecimal, no "inf" or "nan".
//   seconds:  digits [ "." 1 to 6 digits ], 0 to 2147.483647, kept exactly
//             as microseconds
//   whole:    [ "+" | "-" ] digits, within the range the caller gives
//   decimal:  [ "+" | "-" ] digits [ "." digits ] [ e [ "+" | "-" ] digits ],
//             rounded once to the nearest finite float
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

bool q_parse_seconds(std::string_view s, int32_t &us);
// The seconds syntax for any quantity kept in millionths (a tempo in beats
// a minute, a beat), at most `max` millionths.
bool q_parse_millionths(std::string_view s, int64_t max, int64_t &out);
bool q_parse_whole(std::string_view s, int64_t min, int64_t max, int64_t &v);
bool q_parse_decimal(std::string_view s, float &v);
// The decimal syntax rounded once to the nearest finite double.
bool q_parse_double(std::string_view s, double &v);

// The messages for text that does not parse, `what` naming the value:
//   WHAT "TEXT" is not seconds with at most six decimals (0 to 2147.483647)
//   WHAT "TEXT" is not a whole number from MIN to MAX
//   WHAT "TEXT" is not a finite decimal number
std::string q_seconds_error(std::string_view what, std::string_view s);
std::string q_whole_error(std::string_view what, std::string_view s, int64_t min, int64_t max);
std::string q_decimal_error(std::string_view what, std::string_view s);

// Microseconds as seconds, the shortest text q_parse_seconds reads back.
std::string q_format_seconds(int32_t us);
// The shortest decimal that q_parse_decimal reads back as exactly v.
std::string q_format_decimal(float v);

// Raw input for a message: in double quotes, bytes that do not print (and
// quotes and backslashes) as \xNN, cut after 40 bytes with "...", so neither
// a huge line nor terminal escape codes reach the terminal.
std::string q_quote(std::string_view s);
