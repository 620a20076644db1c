// Cuts an H.264 Annex B byte stream, fed in chunks of any size, into whole
// access units; keeps the latest SPS and PPS and puts them in front of every
// key frame, hands out SEI messages, and resynchronises after a loss.
#pragma once

#include <memory>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API H264Splitter {
public:
    // The input and the access unit under assembly never grow beyond this; a
    // stream that reaches it is reset.
    static constexpr unsigned int MAX_BUFFER = 10 * 1024 * 1024;

    H264Splitter();
    virtual ~H264Splitter();
    H264Splitter(const H264Splitter&) = delete;
    H264Splitter& operator=(const H264Splitter&) = delete;

    // Copies the bytes and delivers what they complete. 0 when a callback asked
    // to stop or a slice waits for more input, -1 when nothing more is ready.
    int pushData(const char* data, int size);
    // Drops the buffered input; parameter sets stay.
    void resetState();
    // The stream ended: its last NAL unit and access unit end with it, are
    // delivered as a delimiter would close them, and nothing stays buffered.
    void endOfStream();

    struct StreamContext;

protected:
    // One access unit, valid during the call; non-zero stops the current input.
    virtual int CallBack(unsigned char* data, unsigned int size, bool keyFrame) = 0;
    // The first SEI message of an SEI unit, valid during the call.
    virtual void CallBackSEI(int payloadType, unsigned int payloadSize, unsigned char* payload) {}

    bool seiParsing;

private:
    std::unique_ptr<StreamContext> context;
};

} // namespace Utility
} // namespace QRN8
