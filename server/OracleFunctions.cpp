/*
 * Adds Oracle-style SQL functions and operators to a SQLite connection. Values arrive as SQLite
 * values and are read through helpers that follow Oracle's conversions: empty text counts as NULL,
 * integers stay 64-bit until a fraction or an overflow forces a double, and a DATE is text in one
 * fixed stored form. Any body may throw a ServerError carrying an ORA-coded message, and guarded
 * turns that into SQLite's function error. registerOracleFunctions installs each name, argument
 * count and body listed in kFunctions, then creates the DUAL view.
 */
#include "OracleFunctions.h"

#include "Sqlite.h"

#include <QList>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace zelta::server {

namespace {

// ---- values ------------------------------------------------------------------

using Number = std::variant<std::int64_t, double>;

// Integers above 2^53 may lose precision here, so callers that need an exact integer result
// (addNumbers, mod) check the integer alternative first.
double asDouble(const Number& n) {
    if (auto* i = std::get_if<std::int64_t>(&n)) return static_cast<double>(*i);
    return std::get<double>(n);
}

// Oracle's text of a number: no exponent for ordinary magnitudes, no leading
// zero before the decimal point (0.5 is ".5"), 15 significant digits, which is
// what a decimal value carried in a double reads back as.
std::string numberText(double d) {
    // Oracle has no NaN or infinity, so a value that reaches either is reported as numeric
    // overflow instead of being written as text.
    if (std::isnan(d) || std::isinf(d)) throw ServerError("ORA-01426: numeric overflow");
    // Whole values under 1e15 print as plain integers: 3.0 gives "3" and -42.0 gives "-42".
    if (std::floor(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    char buffer[400];
    // %.15g keeps 15 significant digits but switches to exponent form for very large or very small
    // magnitudes; the branch below rewrites that form.
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    std::string s = buffer;
    if (s.find('e') != std::string::npos) {
        // Fixed notation with the same significant digits.
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(d))));
        // decimals is chosen so fixed notation still shows 15 significant digits: a value near
        // 1e20 has exponent 20 and gets 0 decimals, while a value near 1e-7 gets 21.
        const int decimals = std::max(0, 14 - exponent);
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, d);
        s = buffer;
        if (s.find('.') != std::string::npos) {
            // Zeros padded up to the requested decimals are stripped, along with a bare trailing
            // point. This runs only when a point exists, so integer digits are never cut.
            while (!s.empty() && s.back() == '0')
                s.pop_back();
            if (!s.empty() && s.back() == '.') s.pop_back();
        }
    }
    // Worked: 0.5 prints as "0.5" and loses its zero to become ".5"; -0.25 becomes "-.25".
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

// Blanks are whatever isspace accepts, so tabs and newlines around a number are ignored as well.
std::string trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// Text read as a number the way Oracle converts it implicitly.
Number parseNumber(std::string_view text) {
    const std::string s = trimBlanks(text);
    if (s.empty()) throw ServerError("ORA-01722: invalid number");
    // Text with no point or exponent is tried as a 64-bit integer first, so "42" stays exact;
    // "1.5" or "2e3" go straight to strtod.
    const bool integral = s.find_first_of(".eE") == std::string::npos;
    char* end = nullptr;
    if (integral) {
        // errno is cleared so an out-of-range value such as "99999999999999999999" shows up as
        // ERANGE and falls through to be read as a double.
        errno = 0;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        if (end && *end == '\0' && errno == 0) return static_cast<std::int64_t>(v);
    }
    const double d = std::strtod(s.c_str(), &end);
    // Nothing parsed, trailing characters ("12abc"), or a value that reads as NaN or infinity all
    // raise ORA-01722.
    if (end == s.c_str() || *end != '\0' || std::isnan(d) || std::isinf(d))
        throw ServerError("ORA-01722: invalid number");
    return d;
}

std::string rawText(sqlite3_value* v) {
    // sqlite3_value_text is called before sqlite3_value_bytes so the byte count refers to the
    // UTF-8 form just produced; a null pointer yields empty text.
    const auto* p = sqlite3_value_text(v);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string();
}

// The value's text as Oracle converts it; NULL (and '') give nothing.
std::optional<std::string> textOf(sqlite3_value* v) {
    // Numbers are turned into text here rather than by SQLite, so the float 0.5 reads as ".5" and
    // the float 3.0 reads as "3".
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return numberText(sqlite3_value_double(v));
    default: {
        std::string s = rawText(v);
        // Empty text maps to nullopt, so '' behaves as NULL in every function that reads text
        // through this.
        if (s.empty()) return std::nullopt;
        return s;
    }
    }
}

std::optional<Number> numberOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    // Text and blobs are parsed with parseNumber and may raise ORA-01722; empty text gives
    // nothing, like NULL.
    default: {
        const std::string s = rawText(v);
        if (s.empty()) return std::nullopt;
        return parseNumber(s);
    }
    }
}

// Integers are returned as SQLite INTEGER, so later comparisons and arithmetic on them stay exact.
void resultNumber(sqlite3_context* ctx, const Number& n) {
    if (auto* i = std::get_if<std::int64_t>(&n))
        sqlite3_result_int64(ctx, *i);
    else
        sqlite3_result_double(ctx, std::get<double>(n));
}

// Oracle has no empty text: a function that would give '' gives NULL.
void resultText(sqlite3_context* ctx, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since s is destroyed when the calling function
    // returns.
    if (s.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Qt results are converted to UTF-8 and follow the same rule that empty means NULL.
void resultText(sqlite3_context* ctx, const QString& s) {
    resultText(ctx, s.toStdString());
}

// ---- dates -------------------------------------------------------------------
// A DATE is stored as the text "YYYY-MM-DD HH:MM:SS" (local time, to the
// second); in that form text order is time order, so comparisons need nothing.

struct Civil {
    // The defaults form 0001-01-01 00:00:00, the earliest date storedText accepts.
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Counts days from 1970-01-01 in the Gregorian calendar, treating March as the first month so the
// leap day falls at the end of a computational year. Worked: (1970, 1, 1) treats January as month
// 11 of 1969, giving era 4, year-of-era 369, day-of-year 306 and a total of 0.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: 0 gives 1970-01-01 and -1 gives 1969-12-31. Negative counts reach the
// earlier era because the division is rounded down.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Gregorian leap rule: 2024 and 2000 have a 29-day February, 1900 does not. m must be 1 to 12,
// because it indexes the table.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// Reads exactly n decimal digits starting at position at. Returns false when the text is too short
// or a character is not a digit; out then holds a partial value.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" (or with a T, or with fractions).
bool parseStored(std::string_view s, Civil& c) {
    // The separators sit at fixed offsets, so "2024-3-5" is rejected; only a zero-padded
    // four-digit year is accepted.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    if (!digits(s, 0, 4, c.year) || !digits(s, 5, 2, c.month) || !digits(s, 8, 2, c.day))
        return false;
    c.hour = c.minute = c.second = 0;
    if (s.size() > 10) {
        if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':')
            return false;
        if (!digits(s, 11, 2, c.hour) || !digits(s, 14, 2, c.minute) || !digits(s, 17, 2, c.second))
            return false;
        // After the seconds only a fraction may follow, as in "2024-03-05 10:00:00.123"; its
        // digits are not read and the time is kept to the second.
        if (s.size() > 19 && s[19] != '.') return false;
    }
    // Impossible calendar values such as "2023-02-29" or "2024-01-01 24:00:00" fail here, so such
    // text is not treated as a date.
    return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= daysInMonth(c.year, c.month) &&
           c.hour < 24 && c.minute < 60 && c.second < 60;
}

std::optional<Civil> dateOf(sqlite3_value* v) {
    // Only TEXT values can be dates. A length of 10 to 26 bytes covers a bare date up to a time
    // with a six-digit fraction, and rejects longer texts before any parsing.
    if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
    const int n = sqlite3_value_bytes(v);
    if (n < 10 || n > 26) return std::nullopt;
    Civil c;
    if (!parseStored(rawText(v), c)) return std::nullopt;
    return c;
}

// Seconds since 1970-01-01 00:00:00 on a clock without time zones or leap seconds, so the
// difference between two stored dates is exact.
std::int64_t toSeconds(const Civil& c) {
    return daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) *
               86400 +
           c.hour * 3600 + c.minute * 60 + c.second;
}

Civil fromSeconds(std::int64_t s) {
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // -1 gives days -1 and rest 86399, which is 1969-12-31 23:59:59.
    std::int64_t days = s / 86400;
    std::int64_t rest = s % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    Civil c;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest % 3600 / 60);
    c.second = static_cast<int>(rest % 60);
    return c;
}

std::string storedText(const Civil& c) {
    // Arithmetic can carry a date outside four-digit years, which the stored text cannot hold, so
    // such results raise ORA-01841.
    if (c.year < 1 || c.year > 9999)
        throw ServerError("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return buffer;
}

void resultDate(sqlite3_context* ctx, const Civil& c) {
    resultText(ctx, storedText(c));
}

Civil addDays(const Civil& c, double days) {
    // Fractions of a day become whole seconds, rounded: 0.5 adds 43200 seconds and 1.25 adds
    // 108000.
    return fromSeconds(toSeconds(c) + std::llround(days * 86400.0));
}

Civil today() {
    // Only the local calendar date is taken, and the time stays at midnight. Because parseDate
    // uses this, TO_DATE depends on the current day.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Civil c;
    c.year = local.tm_year + 1900;
    c.month = local.tm_mon + 1;
    c.day = local.tm_mday;
    return c;
}

// ---- date format models (TO_CHAR, TO_DATE) ----------------------------------

// The session's date format: the module's short date format.
constexpr const char* kSessionDateFormat = "DD/MM/YYYY";

// The parts a format model can contain. A Literal carries its text in FormatItem; every other
// element stands for a number or marker that is read from or written into a Civil.
enum class Element {
    Literal,
    Year4,
    Year2,
    RoundYear2,
    Month,
    Day,
    Hour24,
    Hour12,
    Minute,
    Second,
    Meridian,
    FillMode
};

struct FormatItem {
    Element element;
    std::string text; // the literal, or the element as written (for AM/PM case)
};

// Splits a model such as "DD/MM/YYYY HH24:MI" into items. Elements match in any letter case,
// because the model's characters are upper-cased before comparison.
std::vector<FormatItem> parseFormat(std::string_view format) {
    std::vector<FormatItem> items;
    std::size_t i = 0;
    auto startsWith = [&](const char* word) {
        const std::size_t n = std::strlen(word);
        if (i + n > format.size()) return false;
        for (std::size_t k = 0; k < n; ++k)
            if (std::toupper(static_cast<unsigned char>(format[i + k])) != word[k]) return false;
        return true;
    };
    // Order matters: longer words come first, so "YYYY" is not read as two "YY" and "HH24" and
    // "HH12" win over "HH". Worked: "DD/MM/YYYY" yields Day, "/", Month, "/", Year4.
    static const std::pair<const char*, Element> kElements[] = {
        {"YYYY", Element::Year4},    {"RRRR", Element::Year4},  {"YY", Element::Year2},
        {"RR", Element::RoundYear2}, {"MM", Element::Month},    {"DD", Element::Day},
        {"HH24", Element::Hour24},   {"HH12", Element::Hour12}, {"HH", Element::Hour12},
        {"MI", Element::Minute},     {"SS", Element::Second},   {"AM", Element::Meridian},
        {"PM", Element::Meridian},   {"FM", Element::FillMode}, {"FX", Element::FillMode},
    };
    while (i < format.size()) {
        const char c = format[i];
        // Double-quoted text is copied as one literal without its quotes; an unclosed quote
        // rejects the whole model.
        if (c == '"') {
            const std::size_t close = format.find('"', i + 1);
            if (close == std::string_view::npos)
                throw ServerError("ORA-01821: date format not recognized");
            items.push_back({Element::Literal, std::string(format.substr(i + 1, close - i - 1))});
            i = close + 1;
            continue;
        }
        // Each space or punctuation character becomes its own one-character literal.
        if (std::strchr(" -/,.;:", c)) {
            items.push_back({Element::Literal, std::string(1, c)});
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto& [word, element] : kElements) {
            if (startsWith(word)) {
                items.push_back({element, std::string(format.substr(i, std::strlen(word)))});
                i += std::strlen(word);
                matched = true;
                break;
            }
        }
        // Names of months and days depend on the session language; the
        // server does not guess them.
        if (!matched) throw ServerError("ORA-01821: date format not recognized");
    }
    return items;
}

// Builds the text item by item. FM turns fill mode on and a second FM turns it off, so only the
// numbers between them lose their leading zeros. Worked: 2024-03-05 14:07 with "DD/MM/YYYY HH:MI
// AM" gives "05/03/2024 02:07 PM", and "FMDD/MM" gives "5/3".
std::string formatDate(const Civil& c, std::string_view format) {
    std::string out;
    bool fill = false; // FM: no leading zeros
    auto number = [&](int v, int width) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%0*d", fill ? 1 : width, v);
        out += buffer;
    };
    for (const FormatItem& item : parseFormat(format)) {
        switch (item.element) {
        case Element::Literal:
            out += item.text;
            break;
        case Element::Year4:
            number(c.year, 4);
            break;
        case Element::Year2:
        case Element::RoundYear2:
            // YY and RR both print the last two digits: 2024 gives "24" and 2005 gives "05".
            number(c.year % 100, 2);
            break;
        case Element::Month:
            number(c.month, 2);
            break;
        case Element::Day:
            number(c.day, 2);
            break;
        case Element::Hour24:
            number(c.hour, 2);
            break;
        case Element::Hour12:
            // Midnight and noon both show 12 on the 12-hour clock.
            number(c.hour % 12 == 0 ? 12 : c.hour % 12, 2);
            break;
        case Element::Minute:
            number(c.minute, 2);
            break;
        case Element::Second:
            number(c.second, 2);
            break;
        case Element::Meridian:
            // The marker depends on the hour, not on whether the model wrote AM or PM: 09:00 gives
            // "AM" even under a model written with PM.
            out += c.hour < 12 ? "AM" : "PM";
            break;
        case Element::FillMode:
            fill = !fill;
            break;
        }
    }
    return out;
}

// Parts the model does not read default to the current year and month, day 1 and midnight, so "15"
// read with "DD" gives the 15th of this month.
Civil parseDate(std::string_view input, std::string_view format) {
    const Civil now = today();
    Civil c;
    c.year = now.year;
    c.month = now.month;
    c.day = 1;
    bool pm = false, twelve = false, meridian = false;
    std::size_t at = 0;
    // Only spaces are skipped, before each numeric element and after the last item.
    auto skipBlanks = [&] {
        while (at < input.size() && input[at] == ' ')
            ++at;
    };
    // Reads up to maxDigits digits, so "5" and "05" both fill a DD element; reading no digit at
    // all raises ORA-01858.
    auto readNumber = [&](std::size_t maxDigits) {
        skipBlanks();
        std::size_t n = 0;
        int v = 0;
        while (n < maxDigits && at < input.size() && input[at] >= '0' && input[at] <= '9') {
            v = v * 10 + (input[at] - '0');
            ++at;
            ++n;
        }
        if (n == 0)
            throw ServerError(
                "ORA-01858: a non-numeric character was found where a numeric was expected");
        return v;
    };
    for (const FormatItem& item : parseFormat(format)) {
        if (item.element == Element::FillMode) continue;
        if (item.element == Element::Literal) {
            // Any punctuation of the input stands for the format's punctuation.
            for (std::size_t k = 0; k < item.text.size() && at < input.size(); ++k) {
                if (std::isalnum(static_cast<unsigned char>(input[at])))
                    throw ServerError("ORA-01861: literal does not match format string");
                ++at;
            }
            continue;
        }
        skipBlanks();
        // Input that ends early leaves the rest at its default (midnight).
        if (at >= input.size()) break;
        switch (item.element) {
        case Element::Year4:
            c.year = readNumber(4);
            if (c.year == 0)
                throw ServerError(
                    "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
            break;
        case Element::Year2:
            // YY fills in the current century: in 2024, "99" gives 2099.
            c.year = now.year / 100 * 100 + readNumber(2);
            break;
        case Element::RoundYear2: {
            const int yy = readNumber(2);
            const int century = now.year / 100 * 100;
            const int current = now.year % 100;
            c.year = century + yy;
            // RR picks the century nearer the current year: in 2024, "95" gives 1995 and "10"
            // gives 2010; from 2050 on, "10" would give 2110.
            if (current < 50 && yy >= 50) c.year -= 100;
            if (current >= 50 && yy < 50) c.year += 100;
            break;
        }
        case Element::Month:
            c.month = readNumber(2);
            if (c.month < 1 || c.month > 12) throw ServerError("ORA-01843: not a valid month");
            break;
        case Element::Day:
            c.day = readNumber(2);
            break;
        case Element::Hour24:
            c.hour = readNumber(2);
            if (c.hour > 23) throw ServerError("ORA-01850: hour must be between 0 and 23");
            break;
        case Element::Hour12:
            twelve = true;
            c.hour = readNumber(2);
            if (c.hour < 1 || c.hour > 12)
                throw ServerError("ORA-01849: hour must be between 1 and 12");
            break;
        case Element::Minute:
            c.minute = readNumber(2);
            if (c.minute > 59) throw ServerError("ORA-01851: minutes must be between 0 and 59");
            break;
        case Element::Second:
            c.second = readNumber(2);
            if (c.second > 59) throw ServerError("ORA-01852: seconds must be between 0 and 59");
            break;
        case Element::Meridian: {
            meridian = true;
            // Exactly two letters are compared, all upper case or all lower case; "Pm", or input
            // that ends after one letter, raises ORA-01855.
            const std::string word =
                input.substr(at, 2).size() == 2 ? std::string(input.substr(at, 2)) : std::string();
            if (word == "PM" || word == "pm")
                pm = true;
            else if (word != "AM" && word != "am")
                throw ServerError("ORA-01855: AM/A.M. or PM/P.M. required");
            at += 2;
            break;
        }
        default:
            break;
        }
    }
    skipBlanks();
    if (at < input.size())
        throw ServerError(
            "ORA-01830: date format picture ends before converting entire input string");
    // Without an AM or PM element, the 12-hour value is kept as read. With one, 12 AM becomes 0,
    // 12 PM stays 12 and 3 PM becomes 15.
    if (twelve && meridian) c.hour = c.hour % 12 + (pm ? 12 : 0);
    // The day is checked only at the end, once year and month are known: "29/02/2023" fails with
    // ORA-01839 and "32/01/2024" with ORA-01847.
    if (c.day < 1 || c.day > 31)
        throw ServerError("ORA-01847: day of month must be between 1 and last day of month");
    if (c.day > daysInMonth(c.year, c.month))
        throw ServerError("ORA-01839: date not valid for month specified");
    return c;
}

// ---- number format models (TO_CHAR of a number) ------------------------------

std::string formatNumber(double value, std::string_view format) {
    // Only digit models are handled: an optional leading FM, then 9, 0, G or comma, and D or
    // point.
    std::string model(format);
    bool fill = false;
    if (model.size() >= 2 && std::toupper(static_cast<unsigned char>(model[0])) == 'F' &&
        std::toupper(static_cast<unsigned char>(model[1])) == 'M') {
        fill = true;
        model.erase(0, 2);
    }
    for (char& ch : model) {
        if (ch == 'G' || ch == 'g') ch = ',';
        if (ch == 'D' || ch == 'd') ch = '.';
        // Any other character, such as a currency or sign element, raises ORA-01481.
        if (!std::strchr("90,.", ch)) throw ServerError("ORA-01481: invalid number format model");
    }
    const std::size_t point = model.find('.');
    const std::string intModel = model.substr(0, point);
    const std::string fracModel = point == std::string::npos ? "" : model.substr(point + 1);
    // The model splits at its first point; a second point, or a group separator after the point,
    // is invalid.
    if (fracModel.find_first_of(",.") != std::string::npos)
        throw ServerError("ORA-01481: invalid number format model");
    const int decimals = static_cast<int>(fracModel.size());
    // Through the decimal text, so a value rounds as it is written.
    const double magnitude = std::stod(numberText(std::fabs(value)));
    char buffer[400];
    // printf rounds the value to as many places as the fraction model has: 1234.567 under
    // "9999.99" gives "1234.57".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, magnitude);
    const std::string text = buffer;
    const std::size_t dot = text.find('.');
    std::string intDigits = text.substr(0, dot);
    const std::string fracDigits = dot == std::string::npos ? "" : text.substr(dot + 1);
    // zero is true when the rounded text has no nonzero digit, so -0.004 under "9.99" prints "
    // 0.00" with no sign.
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    // A lone 0 integer part is dropped, so 0.5 under "9.99" prints "  .50"; a 0 in the model
    // before the point brings the zero back (" 0.50" under "0.99").
    if (intDigits == "0") intDigits.clear();

    int positions = 0;
    for (char ch : intModel)
        if (ch != ',') ++positions;
    // More integer digits than digit positions fill the width with '#': 12345 under "999" gives
    // "####", one more than the model's length for the sign position.
    if (static_cast<int>(intDigits.size()) > positions)
        return std::string(model.size() + (fill ? 0 : 1), '#');
    // A zero value shows a zero for its integer part.
    if (zero && positions > 0) intDigits = "0";

    // Integer part, left to right: a 0 in the model forces digits from there on.
    std::string body;
    // Digits are right-aligned, and firstDigit is the slot of the first real digit. Worked: 5
    // under "009" gives "005" and under "999" gives "  5"; 1234.5 under "9,999.99" gives
    // "1,234.50", where the comma prints because a digit came before it.
    const int firstDigit = positions - static_cast<int>(intDigits.size());
    int slot = 0;
    bool printing = false;
    for (char ch : intModel) {
        if (ch == ',') {
            // A group separator before any digit becomes a space, so the field keeps its width.
            body += printing ? ',' : ' ';
            continue;
        }
        if (ch == '0') printing = true;
        if (slot >= firstDigit) {
            body += intDigits[static_cast<std::size_t>(slot - firstDigit)];
            printing = true;
        } else {
            body += printing ? '0' : ' ';
        }
        ++slot;
    }
    if (point != std::string::npos) {
        std::string fraction = fracDigits;
        if (fill) {
            // FM drops the trailing zeros that only 9s asked for.
            std::size_t keep = fraction.size();
            // Worked: 1.5 under "FM9.99" keeps only "5" and prints "1.5", while under "FM9.90" it
            // keeps "50".
            while (keep > 0 && fracModel[keep - 1] == '9' && fraction[keep - 1] == '0')
                --keep;
            fraction.resize(keep);
        }
        body += "." + fraction;
    }
    const bool negative = value < 0 && !zero;
    // FM drops all padding and puts the minus sign directly before the first character.
    if (fill) {
        const std::size_t first = body.find_first_not_of(' ');
        body = first == std::string::npos ? std::string() : body.substr(first);
        return negative ? "-" + body : body;
    }
    // Without FM, one leading position is reserved for the sign. A negative value's minus replaces
    // the space just before the first printed character, so -1234.5 gives "-1,234.50" and -5 under
    // "999" gives "  -5".
    std::string out = " " + body;
    if (negative) {
        const std::size_t first = out.find_first_not_of(' ');
        out[first == std::string::npos ? out.size() - 1 : first - 1] = '-';
    }
    return out;
}

// ---- the functions -----------------------------------------------------------

using Function = void (*)(sqlite3_context*, int, sqlite3_value**);
using Body = void (*)(sqlite3_context*, int, sqlite3_value**);

// Each body is wrapped so no C++ exception crosses into SQLite: the exception's text, such as
// "ORA-01722: invalid number", becomes the function's SQL error and the statement fails with it.
template <Body F> void guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    try {
        F(ctx, argc, argv);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Checks only for SQL NULL; empty text does not count here, even though textOf treats it as NULL.
bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

// a || b: NULL counts as ''; only NULL || NULL is NULL.
// A date joins as its text in the session's date format, as TO_CHAR(date).
void concat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
        // Any argument that is text in the stored date form is joined as a date, so the literal
        // '2024-03-05' joins as "05/03/2024". NULL and '' add nothing, and resultText returns an
        // empty result as NULL.
        if (auto d = dateOf(argv[i]))
            out += formatDate(*d, kSessionDateFormat);
        else if (auto t = textOf(argv[i]))
            out += *t;
    }
    resultText(ctx, out);
}

Number addNumbers(const Number& a, const Number& b, bool subtract) {
    const auto* x = std::get_if<std::int64_t>(&a);
    const auto* y = std::get_if<std::int64_t>(&b);
    if (x && y) {
        std::int64_t r = 0;
        // Two integers are added exactly; only on 64-bit overflow does the result fall back to
        // double, so 9223372036854775807 + 1 gives about 9.22e18 instead of wrapping.
        if (!(subtract ? __builtin_sub_overflow(*x, *y, &r) : __builtin_add_overflow(*x, *y, &r)))
            return r;
    }
    return subtract ? asDouble(a) - asDouble(b) : asDouble(a) + asDouble(b);
}

// a + b and a - b: numbers, or a date and a number of days, or (minus) two
// dates giving the days between them.
void arithmetic(sqlite3_context* ctx, int, sqlite3_value** argv, bool subtract) {
    // NULL on either side gives NULL before any date or number test is made.
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto da = dateOf(argv[0]);
    const auto db = dateOf(argv[1]);
    // Date minus date returns whole days as an integer and anything else as a fraction: two dates
    // 12 hours apart give 0.5.
    if (da && db) {
        if (!subtract) throw ServerError("ORA-00975: date + date not allowed");
        const std::int64_t seconds = toSeconds(*da) - toSeconds(*db);
        if (seconds % 86400 == 0)
            sqlite3_result_int64(ctx, seconds / 86400);
        else
            sqlite3_result_double(ctx, static_cast<double>(seconds) / 86400.0);
        return;
    }
    // A date with any other value adds that many days; the other value is read as a number, and
    // text that does not parse raises ORA-01722.
    if (da) {
        const double days = asDouble(*numberOf(argv[1]));
        resultDate(ctx, addDays(*da, subtract ? -days : days));
        return;
    }
    // number + date is allowed and gives a date, but number - date raises ORA-00932.
    if (db) {
        if (subtract)
            throw ServerError("ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
        resultDate(ctx, addDays(*db, asDouble(*numberOf(argv[0]))));
        return;
    }
    resultNumber(ctx, addNumbers(*numberOf(argv[0]), *numberOf(argv[1]), subtract));
}

void add(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    arithmetic(ctx, argc, argv, false);
}
void subtract(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    arithmetic(ctx, argc, argv, true);
}

// The right operand of a division: a number (so the division is not an
// integer one) and never zero.
void divisor(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Worked: 7 / zelta_divisor(2) becomes 7 / 2.0 in SQLite, giving 3.5. NULL or '' returns NULL,
    // so the quotient is NULL.
    const auto n = numberOf(argv[0]);
    if (!n) {
        sqlite3_result_null(ctx);
        return;
    }
    const double d = asDouble(*n);
    if (d == 0) throw ServerError("ORA-01476: divisor is equal to zero");
    sqlite3_result_double(ctx, d);
}

// Reads text through textOf, so numbers come in Oracle's text form and NULL or '' give a null
// QString.
QString qtext(sqlite3_value* v) {
    const auto t = textOf(v);
    return t ? QString::fromStdString(*t) : QString();
}

// Letter by letter, one character for one (Oracle's UPPER keeps a "ß" a "ß";
// the full Unicode mapping would make it "SS").
enum class Case { Upper, Lower, Initial };

QString mapCase(const QString& text, Case mode) {
    // Maps one UCS-4 code point at a time, so characters outside the BMP are handled as one unit.
    // For INITCAP a character is upper-cased only after one that is not a letter or digit: "o'NEIL
    // d" gives "O'Neil D".
    QList<uint> chars = text.toUcs4();
    bool wordStart = true;
    for (uint& c : chars) {
        const bool upper = mode == Case::Upper || (mode == Case::Initial && wordStart);
        c = upper ? QChar::toUpper(char32_t(c)) : QChar::toLower(char32_t(c));
        if (mode == Case::Initial) wordStart = !QChar::isLetterOrNumber(char32_t(c));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

// UPPER and LOWER straight over the UTF-8 bytes, one code point for one as
// mapCase does: a search over a large table calls them once per row. False
// for text that is not well-formed UTF-8 (mapCase then handles it).
bool mapCaseUtf8(const std::string& in, bool upper, std::string& out) {
    out.clear();
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        const unsigned char b = *p;
        // ASCII bytes are mapped inline without calling Qt.
        if (b < 0x80) {
            out.push_back(static_cast<char>(upper ? (b >= 'a' && b <= 'z' ? b - 32 : b)
                                                  : (b >= 'A' && b <= 'Z' ? b + 32 : b)));
            ++p;
            continue;
        }
        // The lead byte gives the number of continuation bytes: 0xF0 and above three, 0xE0 and
        // above two, 0xC2 and above one. Bytes 0x80 to 0xC1 end the fast path, and the end - p
        // test refuses a sequence cut off by the end of the text.
        int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
        if (n < 0 || end - p <= n) return false;
        // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuations. Worked: "é" is
        // C3 A9; 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9, which upper-cases to 0xC9 and is
        // written back as C3 89.
        char32_t c = b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[k] & 0x3F);
        }
        p += n + 1;
        c = upper ? QChar::toUpper(c) : QChar::toLower(c);
        // The mapped value is re-encoded by its own range, so a mapping that changes the byte
        // length still produces well-formed UTF-8.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

template <Case mode> void changeCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL gives NULL. UPPER and LOWER try the byte path first and fall back to mapCase for
    // malformed text or when textOf gives nothing. INITCAP always takes mapCase, which tracks word
    // starts.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if constexpr (mode != Case::Initial) {
        if (const auto t = textOf(argv[0])) {
            std::string out;
            if (mapCaseUtf8(*t, mode == Case::Upper, out)) return resultText(ctx, out);
        }
    }
    resultText(ctx, mapCase(qtext(argv[0]), mode));
}

// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. The argument must be non-NULL, and each
// caller checks that before calling.
std::int64_t integerOf(sqlite3_value* v) {
    return static_cast<std::int64_t>(std::trunc(asDouble(*numberOf(v))));
}

// SUBSTR counts characters; position 0 is 1, a negative one counts from the end.
void substr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    // Positions count code points, not bytes. Worked: SUBSTR('abcde', 2, 3) is "bcd";
    // SUBSTR('abcde', -2) starts at 5 - 2 + 1 = 4 and gives "de"; a position beyond either end, or
    // a length below 1, gives NULL.
    const QList<uint> chars = qtext(argv[0]).toUcs4();
    const auto length = static_cast<std::int64_t>(chars.size());
    std::int64_t position = integerOf(argv[1]);
    if (position == 0) position = 1;
    if (position < 0) position += length + 1;
    if (position < 1 || position > length) return sqlite3_result_null(ctx);
    std::int64_t count = length - position + 1;
    if (argc == 3) {
        const std::int64_t wanted = integerOf(argv[2]);
        if (wanted < 1) return sqlite3_result_null(ctx);
        count = std::min(count, wanted);
    }
    const QList<uint> part = chars.mid(position - 1, count);
    resultText(ctx,
               QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size()));
}

void trimSides(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left, bool right) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const QString s = qtext(argv[0]);
    // The default set is one space; each UTF-16 unit at the edge is tested against the set, one
    // side at a time.
    const QString set = argc > 1 ? qtext(argv[1]) : QStringLiteral(" ");
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && set.contains(s.at(b)))
            ++b;
    if (right)
        while (e > b && set.contains(s.at(e - 1)))
            --e;
    resultText(ctx, s.mid(b, e - b));
}

void trim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // TRIM(c FROM s) takes one character (LTRIM and RTRIM take a set).
    if (argc > 1 && !anyNull(argc, argv) && qtext(argv[1]).toUcs4().size() != 1)
        throw ServerError("ORA-30001: trim set should have only one character");
    trimSides(ctx, argc, argv, true, true);
}
void ltrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trimSides(ctx, argc, argv, true, false);
}
void rtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trimSides(ctx, argc, argv, false, true);
}

// INSTR(s, search[, start[, occurrence]]): the position of the occurrence-th
// match from start, 0 when there is none; a negative start counts from the
// end and searches backwards.
void instr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const QList<uint> s = qtext(argv[0]).toUcs4();
    const QList<uint> search = qtext(argv[1]).toUcs4();
    const auto n = static_cast<std::int64_t>(s.size());
    const auto m = static_cast<std::int64_t>(search.size());
    std::int64_t position = argc > 2 ? integerOf(argv[2]) : 1;
    const std::int64_t wanted = argc > 3 ? integerOf(argv[3]) : 1;
    // An occurrence below 1 is rejected with its value in the message, before the empty-text
    // checks.
    if (wanted < 1)
        throw ServerError("ORA-01428: argument '" + std::to_string(wanted) + "' is out of range");
    if (s.isEmpty() || m == 0) return sqlite3_result_null(ctx); // Oracle has no empty text
    // Start 0 matches nowhere, so the result is 0.
    if (position == 0) return sqlite3_result_int64(ctx, 0);
    const auto matchesAt = [&](std::int64_t p) {
        return p >= 1 && p + m - 1 <= n &&
               std::equal(search.begin(), search.end(), s.begin() + (p - 1));
    };
    std::int64_t found = 0;
    // Worked forwards on 'banana' and 'an': start 1 gives 2; start 3, or occurrence 2, gives 4.
    if (position > 0) {
        for (std::int64_t p = position; p + m - 1 <= n; ++p)
            if (matchesAt(p) && ++found == wanted) return sqlite3_result_int64(ctx, p);
    } else {
        // Backwards, the scan starts at the last position where the search text still fits.
        // Worked: 'banana', 'an', start -1 starts at min(6, 5) = 5, which holds "na"; position 4
        // holds "an", so the result is 4.
        for (std::int64_t p = std::min(n + position + 1, n - m + 1); p >= 1; --p)
            if (matchesAt(p) && ++found == wanted) return sqlite3_result_int64(ctx, p);
    }
    sqlite3_result_int64(ctx, 0);
}

void replace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Only a NULL or '' source gives NULL. A NULL or '' search text returns the source unchanged,
    // and a missing or NULL replacement deletes each match: REPLACE('abc', 'b') gives "ac".
    const auto s = textOf(argv[0]);
    if (!s) return sqlite3_result_null(ctx);
    const auto from = textOf(argv[1]);
    if (!from) return resultText(ctx, *s);
    const QString to = argc > 2 ? qtext(argv[2]) : QString();
    resultText(ctx, QString::fromStdString(*s).replace(QString::fromStdString(*from), to));
}

void pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const QString s = qtext(argv[0]);
    const std::int64_t width = integerOf(argv[1]);
    const QString fill = argc > 2 ? qtext(argv[2]) : QStringLiteral(" ");
    // Width counts UTF-16 units. A width below 1 or an empty fill gives NULL, and text longer than
    // the width is cut to it.
    if (width < 1 || fill.isEmpty()) return sqlite3_result_null(ctx);
    if (s.size() >= width) return resultText(ctx, s.left(width));
    QString padding;
    // The fill repeats and is cut to the gap: RPAD('ab', 5, 'xy') gives "abxyx" and LPAD('7', 3,
    // '0') gives "007".
    while (padding.size() < width - s.size())
        padding += fill;
    padding.truncate(width - s.size());
    resultText(ctx, left ? padding + s : s + padding);
}

void lpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    pad(ctx, argc, argv, true);
}
void rpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    pad(ctx, argc, argv, false);
}

// A missing format takes fallback; a format given as NULL or '' is refused with ORA-01821.
std::string formatArgument(int argc, sqlite3_value** argv, int index, const char* fallback) {
    if (argc <= index) return fallback;
    const auto f = textOf(argv[index]);
    if (!f) throw ServerError("ORA-01821: date format not recognized");
    return *f;
}

// Truncates a date to the unit of its format model, or a number to n decimals.
void trunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL))
        return sqlite3_result_null(ctx);
    if (auto d = dateOf(argv[0])) {
        // Dates truncate to the day by default. The unit is upper-cased, so "mm" works, and each
        // accepted spelling zeroes the fields below its unit: "MM" on 2024-03-05 14:07 gives
        // 2024-03-01 00:00:00.
        std::string unit = formatArgument(argc, argv, 1, "DD");
        for (char& c : unit)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Civil c = *d;
        if (unit == "DD" || unit == "DDD" || unit == "J") {
            c.hour = c.minute = c.second = 0;
        } else if (unit == "MM" || unit == "MON" || unit == "MONTH" || unit == "RM") {
            c.day = 1;
            c.hour = c.minute = c.second = 0;
        } else if (unit == "YYYY" || unit == "YYY" || unit == "YY" || unit == "Y" ||
                   unit == "YEAR" || unit == "SYYYY" || unit == "SYEAR") {
            c.month = c.day = 1;
            c.hour = c.minute = c.second = 0;
        } else if (unit == "HH" || unit == "HH12" || unit == "HH24") {
            c.minute = c.second = 0;
        } else if (unit == "MI") {
            c.second = 0;
        } else {
            throw ServerError("ORA-01821: date format not recognized");
        }
        return resultDate(ctx, c);
    }
    const Number n = *numberOf(argv[0]);
    const std::int64_t places = argc > 1 ? integerOf(argv[1]) : 0;
    // An integer truncated to zero places is returned unchanged.
    if (places == 0 && std::holds_alternative<std::int64_t>(n)) return resultNumber(ctx, n);
    const double scale = std::pow(10.0, static_cast<double>(places));
    // Truncation scales, cuts toward zero and scales back: TRUNC(12.345, 1) scales to 123.45,
    // truncates to 123 and divides back to 12.3.
    const double r = std::trunc(asDouble(n) * scale) / scale;
    // Integral results below 9e15 come back as INTEGER, so TRUNC(-2.7) gives the integer -2.
    if (std::floor(r) == r && std::fabs(r) < 9e15)
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(r));
    else
        sqlite3_result_double(ctx, r);
}

// ROUND of a number: halves away from zero, negative places round to tens...
void round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    if (auto d = dateOf(argv[0])) {
        // To the nearest day: from noon on, the next one.
        if (argc > 1 && textOf(argv[1]) != "DD")
            throw ServerError("ORA-01821: date format not recognized");
        // Adding half a day moves any time from noon on into the next day, and the time is then
        // cleared: 11:59:59 stays on its day, 12:00:00 moves to the next. Only a unit spelled
        // exactly "DD" is accepted.
        Civil c = addDays(*d, 0.5);
        c.hour = c.minute = c.second = 0;
        return resultDate(ctx, c);
    }
    const Number n = *numberOf(argv[0]);
    const std::int64_t places = argc > 1 ? integerOf(argv[1]) : 0;
    // An integer with zero or more places is already rounded; negative places take the scaled
    // path.
    if (places >= 0 && std::holds_alternative<std::int64_t>(n)) return resultNumber(ctx, n);
    const double scale = std::pow(10.0, static_cast<double>(places));
    // Through the decimal text, so 2.675 (2.67499... in binary) rounds as written.
    const double scaled = std::stod(numberText(asDouble(n) * scale));
    // std::round sends halves away from zero, so -2.5 gives -3.
    const double r = std::round(scaled) / scale;
    if (std::floor(r) == r && std::fabs(r) < 9e15)
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(r));
    else
        sqlite3_result_double(ctx, r);
}

// NVL2(e, a, b): a when e is not NULL, else b.
void nvl2(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // textOf gives nothing for NULL and for '', so NVL2('', a, b) returns b. The chosen argument
    // is copied as it is, type included.
    sqlite3_result_value(ctx, textOf(argv[0]) ? argv[1] : argv[2]);
}

// GREATEST and LEAST: NULL when any argument is; compared as the first one
// (a number, a date or text).
void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool greatest) {
    if (argc < 1) throw ServerError("ORA-00938: not enough arguments for function");
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const int first = sqlite3_value_type(argv[0]);
    // The first argument's type decides the comparison. If it is a number, every other argument is
    // read as a number (text must parse); otherwise all compare as byte text, in which stored
    // dates sort by time. GREATEST(3, '10') gives 10, but GREATEST('3', '10') gives '3'.
    if (first == SQLITE_INTEGER || first == SQLITE_FLOAT) {
        Number best = *numberOf(argv[0]);
        for (int i = 1; i < argc; ++i) {
            const Number n = *numberOf(argv[i]);
            // The comparison is strict, so the earliest of equal values is kept: GREATEST(2, 2.0)
            // returns the integer 2.
            if (greatest ? asDouble(n) > asDouble(best) : asDouble(n) < asDouble(best)) best = n;
        }
        return resultNumber(ctx, best);
    }
    std::string best = *textOf(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string t = *textOf(argv[i]);
        if (greatest ? t > best : t < best) best = t;
    }
    resultText(ctx, best);
}

void greatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    extreme(ctx, argc, argv, true);
}
void least(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    extreme(ctx, argc, argv, false);
}

// MOD takes the sign of the dividend; MOD(x, 0) is x.
void mod(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const Number a = *numberOf(argv[0]);
    const Number b = *numberOf(argv[1]);
    const auto* x = std::get_if<std::int64_t>(&a);
    const auto* y = std::get_if<std::int64_t>(&b);
    // C++ % takes the sign of the dividend: MOD(-7, 3) gives -1 and MOD(7, 0) gives 7.
    if (x && y) return sqlite3_result_int64(ctx, *y == 0 ? *x : *x % *y);
    const double d = asDouble(b);
    // fmod follows the same sign rule for fractions: MOD(5.5, 2) gives 1.5.
    resultNumber(ctx, d == 0 ? a : Number{std::fmod(asDouble(a), d)});
}

void toChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    // Stored dates are formatted with the given model, or with DD/MM/YYYY when there is none.
    if (auto d = dateOf(argv[0]))
        return resultText(ctx, formatDate(*d, formatArgument(argc, argv, 1, kSessionDateFormat)));
    const int type = sqlite3_value_type(argv[0]);
    // With no model, the value's Oracle text is returned: 0.5 gives ".5".
    if (argc == 1) return resultText(ctx, *textOf(argv[0]));
    // Text with a model is parsed as a number first, so TO_CHAR('1234.5', '9,999.99') gives "
    // 1,234.50".
    const Number n = type == SQLITE_TEXT ? parseNumber(rawText(argv[0])) : *numberOf(argv[0]);
    resultText(ctx, formatNumber(asDouble(n), *textOf(argv[1])));
}

void toDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    // A single argument already in the stored form passes through. Any other text is read with the
    // session format, so '05/03/2024' gives 2024-03-05 00:00:00.
    if (argc == 1)
        if (auto d = dateOf(argv[0])) return resultDate(ctx, *d);
    const auto text = textOf(argv[0]);
    resultDate(ctx, parseDate(*text, formatArgument(argc, argv, 1, kSessionDateFormat)));
}

void toNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Any format argument is refused. The two-argument registration sends such calls here, so
    // ORA-01481 is reported rather than a wrong-argument-count error.
    if (argc > 1) throw ServerError("ORA-01481: invalid number format model");
    const auto n = numberOf(argv[0]);
    if (!n) return sqlite3_result_null(ctx);
    resultNumber(ctx, *n);
}

void addMonths(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const auto d = dateOf(argv[0]);
    if (!d) throw ServerError("ORA-00932: inconsistent datatypes: expected DATE got NUMBER");
    Civil c = *d;
    // Months are counted from year 0, so one division recovers both the year and the month.
    const std::int64_t months = c.year * 12 + (c.month - 1) + integerOf(argv[1]);
    // The last day of a month maps to the last day of the target month, and a day past the
    // target's end is clamped: 2024-01-31 plus 1 gives 2024-02-29, and 2024-02-29 plus 12 gives
    // 2025-02-28. The time of day is kept.
    const bool lastDay = c.day == daysInMonth(c.year, c.month);
    c.year = static_cast<int>(months / 12);
    c.month = static_cast<int>(months % 12) + 1;
    const int last = daysInMonth(c.year, c.month);
    if (lastDay || c.day > last) c.day = last;
    resultDate(ctx, c);
}

void lastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL gives NULL, and any other non-date raises ORA-00932; a valid date keeps its time of
    // day.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const auto d = dateOf(argv[0]);
    if (!d) throw ServerError("ORA-00932: inconsistent datatypes: expected DATE got NUMBER");
    Civil c = *d;
    c.day = daysInMonth(c.year, c.month);
    resultDate(ctx, c);
}

// One row per SQL name and argument count. An arguments value of -1 accepts any count, and a name
// may appear once for each count.
struct Registration {
    const char* name;
    int arguments;
    Function function;
    bool deterministic;
};

// The zelta_ names are not Oracle functions; their bodies provide ||, date-aware + and -, and the
// right operand of a real division. Every body is wrapped in guarded.
constexpr Registration kFunctions[] = {
    {"zelta_concat", -1, guarded<concat>, true},
    {"concat", 2, guarded<concat>, true},
    {"zelta_add", 2, guarded<add>, true},
    {"zelta_sub", 2, guarded<subtract>, true},
    {"zelta_divisor", 1, guarded<divisor>, true},
    {"upper", 1, guarded<changeCase<Case::Upper>>, true},
    {"lower", 1, guarded<changeCase<Case::Lower>>, true},
    {"initcap", 1, guarded<changeCase<Case::Initial>>, true},
    {"substr", 2, guarded<substr>, true},
    {"substr", 3, guarded<substr>, true},
    {"trim", 1, guarded<trim>, true},
    {"trim", 2, guarded<trim>, true},
    {"instr", 2, guarded<instr>, true},
    {"instr", 3, guarded<instr>, true},
    {"instr", 4, guarded<instr>, true},
    {"ltrim", 1, guarded<ltrim>, true},
    {"ltrim", 2, guarded<ltrim>, true},
    {"rtrim", 1, guarded<rtrim>, true},
    {"rtrim", 2, guarded<rtrim>, true},
    {"replace", 2, guarded<replace>, true},
    {"replace", 3, guarded<replace>, true},
    {"lpad", 2, guarded<lpad>, true},
    {"lpad", 3, guarded<lpad>, true},
    {"rpad", 2, guarded<rpad>, true},
    {"rpad", 3, guarded<rpad>, true},
    {"trunc", 1, guarded<trunc>, true},
    {"trunc", 2, guarded<trunc>, true},
    {"round", 1, guarded<round>, true},
    {"round", 2, guarded<round>, true},
    {"mod", 2, guarded<mod>, true},
    {"nvl2", 3, guarded<nvl2>, true},
    {"greatest", -1, guarded<greatest>, true},
    {"least", -1, guarded<least>, true},
    {"to_char", 1, guarded<toChar>, true},
    {"to_char", 2, guarded<toChar>, true},
    // A date without a year takes the current one.
    {"to_date", 1, guarded<toDate>, false},
    {"to_date", 2, guarded<toDate>, false},
    {"to_number", 1, guarded<toNumber>, true},
    {"to_number", 2, guarded<toNumber>, true},
    {"add_months", 2, guarded<addMonths>, true},
    {"last_day", 1, guarded<lastDay>, true},
};

} // namespace

void registerOracleFunctions(sqlite3* db) {
    for (const Registration& r : kFunctions) {
        // SQLITE_UTF8 makes SQLite pass text to the bodies as UTF-8, which rawText and mapCaseUtf8
        // expect. SQLITE_INNOCUOUS marks the functions as free of side effects, so SQLite allows
        // them in views, triggers and the schema under its stricter schema setting.
        int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
        // Deterministic functions may be used in index expressions, and SQLite may evaluate a
        // repeated call with the same arguments only once. TO_DATE is not marked, because its
        // result depends on the current day.
        if (r.deterministic) flags |= SQLITE_DETERMINISTIC;
        // Registration stops at the first failure and reports SQLite's message; functions
        // registered before it stay registered.
        if (sqlite3_create_function_v2(db, r.name, r.arguments, flags, nullptr, r.function, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            throw ServerError(std::string("cannot register ") + r.name + ": " + sqlite3_errmsg(db));
    }
    // Oracle's one-row table, per connection, read-only.
    execute(db, "CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY");
}

} // namespace zelta::server
