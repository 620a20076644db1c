#include "dynacolor/StorageReaders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "LoggerHelper.h"
#include "dynacolor/CgiRequest.h"

namespace Dynacolor {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned daysInMonth(unsigned year, unsigned month) {
    static const unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

unsigned number(const std::string& text, std::size_t at, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + length; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

// Seconds since 1970 of a valid calendar time at or after the epoch.
boost::optional<std::int64_t> secondsOf(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                        unsigned second) {
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return boost::none;
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// "%Y%m%d%H%M%S" of exactly 14 digits.
boost::optional<std::int64_t> readCompact(const std::string& digits) {
    if (digits.size() != 14)
        return boost::none;
    return secondsOf(number(digits, 0, 4), number(digits, 4, 2), number(digits, 6, 2), number(digits, 8, 2),
                     number(digits, 10, 2), number(digits, 12, 2));
}

// "%Y-%m-%d %H:%M:%S".
boost::optional<std::int64_t> readDashed(const std::string& text) {
    static const char FORM[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != sizeof(FORM) - 1)
        return boost::none;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (FORM[i] == 'd' ? !isDigit(text[i]) : text[i] != FORM[i])
            return boost::none;
    return secondsOf(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2), number(text, 11, 2),
                     number(text, 14, 2), number(text, 17, 2));
}

} // namespace

boost::optional<std::int32_t> readTimeZone(const std::string& body) {
    static const std::string key = "TimeZone=GMT";
    for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
        std::size_t cursor = at + key.size();
        bool negative = false;
        // A sign is one character that is no digit: the first digit of "GMT10" is part of the hours.
        if (cursor < body.size() && !isDigit(body[cursor])) {
            negative = body[cursor] == '-';
            ++cursor;
        }
        const std::size_t digits = cursor;
        std::int64_t hours = 0;
        while (cursor < body.size() && isDigit(body[cursor])) {
            hours = hours * 10 + (body[cursor] - '0');
            if (hours > 2147483647)
                throw std::out_of_range("the time zone " + body.substr(digits, cursor + 1 - digits) +
                                        " is out of range");
            ++cursor;
        }
        if (cursor == digits)
            continue;
        return static_cast<std::int32_t>(negative ? -hours : hours);
    }
    return boost::none;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

boost::optional<Record> makeRecord(const std::string& fileName, const std::string& endText, std::int32_t timeZone) {
    std::size_t run = 0;
    while (run < fileName.size()) {
        if (!isDigit(fileName[run])) {
            ++run;
            continue;
        }
        std::size_t stop = run;
        while (stop < fileName.size() && isDigit(fileName[stop]))
            ++stop;
        if (stop + 1 < fileName.size() && fileName[stop] == '_' && isDigit(fileName[stop + 1])) {
            std::size_t time = stop + 1;
            while (time < fileName.size() && isDigit(fileName[time]))
                ++time;
            const boost::optional<std::int64_t> local =
                readCompact(fileName.substr(run, stop - run) + fileName.substr(stop + 1, time - stop - 1));
            const boost::optional<std::int64_t> end = readDashed(endText);
            if (!local || !end)
                return boost::none;
            const std::int64_t begin = *local - static_cast<std::int64_t>(timeZone) * 3600;
            if (begin < 0)
                return boost::none;
            return Record{static_cast<std::uint64_t>(begin) * 1000, static_cast<std::uint64_t>(*end) * 1000, fileName};
        }
        run = stop;
    }
    return boost::none;
}

bool overlaps(const Record& record, std::uint64_t begin, std::uint64_t end) {
    const bool inside = record.begin >= begin && record.end <= end;
    const bool acrossBegin = record.begin < begin && record.end > begin;
    const bool acrossEnd = record.begin < end && record.end > end;
    return inside || acrossBegin || acrossEnd;
}

RecordsReader::Range RecordsReader::process(Range input) {
    if (input.empty()) {
        QRN8_LOG_WARNING(logger_) << "Dynacolor"
                                  << " : input is empty.";
        return input;
    }
    const char* consumed = input.begin();
    const char* cursor = input.begin();
    while (cursor != input.end()) {
        if (*cursor != '\n' && *cursor != '\r') {
            ++cursor;
            continue;
        }
        readLine(consumed, cursor);
        // CR LF is one line end; more line ends only make empty lines.
        if (*cursor == '\r' && cursor + 1 != input.end() && cursor[1] == '\n')
            ++cursor;
        consumed = ++cursor;
    }
    return Range(consumed, input.end());
}

void RecordsReader::readLine(const char* first, const char* last) {
    const char* name = first;
    const char* cursor = first;
    while (cursor != last && !isAsciiSpace(*cursor))
        ++cursor;
    const char* nameEnd = cursor;
    while (cursor != last && isAsciiSpace(*cursor))
        ++cursor;
    const char* timeBegin = cursor;
    const char* sizeBegin = last;
    while (sizeBegin != timeBegin && isDigit(sizeBegin[-1]))
        --sizeBegin;
    const char* timeEnd = sizeBegin;
    while (timeEnd != timeBegin && isAsciiSpace(timeEnd[-1]))
        --timeEnd;
    // Each part present: a name, white space, an end time, white space, the size digits up to the line end.
    if (name == nameEnd || nameEnd == timeBegin || sizeBegin == last || timeEnd == timeBegin || timeEnd == sizeBegin)
        return;
    entries_[std::string(name, nameEnd)] = std::string(timeBegin, timeEnd);
}

StreamReader::Range StreamReader::process(Range input) {
    if (input.empty()) {
        QRN8_LOG_WARNING(logger_) << "Dynacolor"
                                  << " : input is empty.";
        return input;
    }
    std::FILE* file = std::fopen(path_.c_str(), wrote_ ? "ab" : "wb");
    if (file) {
        std::setvbuf(file, nullptr, _IONBF, 0);
        const std::size_t written = std::fwrite(input.begin(), 1, static_cast<std::size_t>(input.size()), file);
        const int writeError = written == static_cast<std::size_t>(input.size()) ? 0 : (errno ? errno : EIO);
        const bool closed = std::fclose(file) == 0;
        if (writeError == 0 && closed) {
            wrote_ = true;
            return Range(input.end(), input.end());
        }
        error_ = boost::system::error_code(writeError ? writeError : EIO, boost::system::system_category());
        wrote_ = true;
    } else {
        error_ = boost::system::error_code(errno ? errno : EIO, boost::system::system_category());
    }
    QRN8_LOG_ERROR(logger_) << "Dynacolor"
                            << " : exception when working with file " << path_ << ": " << error_.message();
    return input;
}

void StreamReader::removeFile() {
    if (wrote_)
        std::remove(path_.c_str());
}

void StreamReader::ensureFile() {
    if (wrote_)
        return;
    if (std::FILE* file = std::fopen(path_.c_str(), "wb"))
        std::fclose(file);
}

} // namespace Dynacolor
