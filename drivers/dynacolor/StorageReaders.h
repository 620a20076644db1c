// What the recording download reads from a Dynacolor camera and writes: the
// time zone of the parameter list, the lines of the storage file list, the
// date and time in a recorded file's name, and the writer of a downloaded file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/optional.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/system/error_code.hpp>

namespace QRN8 {
struct ILogger;
} // namespace QRN8

namespace Dynacolor {

struct Record {
    std::uint64_t begin; // framework time stamp, from the name's camera-local time
    std::uint64_t end;   // framework time stamp, the list's end time read as UTC
    std::string fileName;
};

// Whole hours of the first "TimeZone=GMT" item: an optional sign ("-" negates; any other non-digit is skipped)
// and the digits that follow. None without such an item; std::out_of_range when the hours do not fit.
boost::optional<std::int32_t> readTimeZone(const std::string& body);

// 1-255 bytes, no "/", "\", NUL or other control byte, and not "." or "..".
bool isPlainFileName(const std::string& name);

// The record of a list entry: the first digit run that "_" and a digit follow is the date, the digit run after the
// "_" the time ("%Y%m%d" and "%H%M%S", 14 digits of a valid calendar time), begin = that minus the time zone;
// end = "%Y-%m-%d %H:%M:%S". None when either time is missing or invalid.
boost::optional<Record> makeRecord(const std::string& fileName, const std::string& endText, std::int32_t timeZone);

// The requested range [begin, end) and the record overlap: inside it, or across either of its ends.
bool overlaps(const Record& record, std::uint64_t begin, std::uint64_t end);

// The storage list, line by line: "name end-time size", parts separated by white space, the end time may hold
// blanks. A line without all three parts is skipped; an unfinished last line waits for the next chunk.
class RecordsReader {
public:
    typedef boost::iterator_range<const char*> Range;

    Range process(Range input);
    const std::map<std::string, std::string>& entries() const { return entries_; }
    void setLogger(QRN8::ILogger* logger) { logger_ = logger; }

private:
    void readLine(const char* first, const char* last);

    std::map<std::string, std::string> entries_;
    QRN8::ILogger* logger_ = nullptr;
};

// Writes a downloaded file: the first chunk replaces what the path held, each later one is appended. A failed
// write is the reader's error, so the transfer ends.
class StreamReader {
public:
    typedef boost::iterator_range<const char*> Range;

    Range process(Range input);
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }
    void setLogger(QRN8::ILogger* logger) { logger_ = logger; }
    boost::system::error_code error() const { return error_; }
    bool wrote() const { return wrote_; }
    // After a failed or stopped transfer; an empty file after a complete empty one.
    void removeFile();
    void ensureFile();

private:
    std::string path_;
    QRN8::ILogger* logger_ = nullptr;
    boost::system::error_code error_;
    bool wrote_ = false;
};

} // namespace Dynacolor
