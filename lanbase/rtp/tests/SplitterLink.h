// An H264Splitter standing as the last link of a filter chain, where the H.264
// stream filter will stand: it takes every byte and starts over when the
// stream loses sync. Tests, the fuzz targets and the benchmark derive from it.
#pragma once

#include <boost/any.hpp>

#include "FilterInfo.h"
#include "H264Splitter.h"
#include "RtpPacketHeader.h"

namespace RtpTest {

class SplitterLink : public QRN8::Utility::H264Splitter {
public:
    QRN8::Utility::ByteRange process(QRN8::Utility::ByteRange& input) {
        pushData(input.begin(), static_cast<int>(input.size()));
        input = QRN8::Utility::ByteRange(input.end(), input.end());
        return input;
    }
    void consume(QRN8::Utility::ByteRange) {}
    void handleInfo(const boost::any& info) {
        if (boost::any_cast<QRN8::Utility::FilterInfo::StreamOutOfSync>(&info))
            resetState();
    }
};

} // namespace RtpTest
