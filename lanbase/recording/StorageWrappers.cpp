#include "StorageWrappers.h"

#include <utility>

namespace QRN8 {
namespace Utility {

namespace {
bool isKeyFrame(MFF::IMultimediaBuffer* frame) {
    if (frame == nullptr || frame->GetBufferType() != MFF::BUFFER_COMPRESSED)
        return false;
    auto* compressed = dynamic_cast<MFF::ICompressedBuffer*>(frame);
    return compressed != nullptr && compressed->IsKeyFrame();
}

void release(MFF::IMultimediaBuffer* frame) {
    if (frame)
        frame->Destroy();
}
} // namespace

RecordingHandlerWrapper::RecordingHandlerWrapper(GDRV::IRecordingPlaybackHandler* handler) : handler_(handler) {}

RecordingHandlerWrapper::~RecordingHandlerWrapper() {
    clearBuffer();
}

void RecordingHandlerWrapper::setState(State state) {
    prevState_ = state_;
    state_ = state;
}

void RecordingHandlerWrapper::play(double speed) {
    // A speed that is not a number plays backward, as a negative one.
    setState(speed == 0 ? Buffering : speed > 0 ? PlayForward : PlayBackward);
    keyFrameReached_ = false;
}

void RecordingHandlerWrapper::seek() {
    setState(Seeking);
    clearBuffer();
}

void RecordingHandlerWrapper::step(int) {
    setState(Stepping);
}

void RecordingHandlerWrapper::waitStepAction(bool wait) {
    waitingForStep_ = wait;
    keyFrameReached_ = false;
}

void RecordingHandlerWrapper::setVideoFrameHandler(boost::function<void()> handler) {
    videoFrameHandler_ = std::move(handler);
}

void RecordingHandlerWrapper::clearBuffer() {
    for (MFF::IMultimediaBuffer* frame : buffer_)
        release(frame);
    buffer_.clear();
}

void RecordingHandlerWrapper::forward(IContract* sender, const char* trackId, MFF::IMultimediaBuffer* frame) {
    handler_->MultimediaFrameReceived(sender, trackId, frame);
}

void RecordingHandlerWrapper::MultimediaFrameReceived(IContract* sender, const char* trackId,
                                                      MFF::IMultimediaBuffer* frame) {
    if (sender_ == nullptr) {
        sender_ = sender;
        trackId_ = trackId ? trackId : "";
    }
    if (waitingForStep_) {
        buffer_.push_back(frame);
        if (!videoFrameSeen_ && frame && frame->GetBufferType() == MFF::BUFFER_COMPRESSED) {
            videoFrameSeen_ = true;
            if (videoFrameHandler_) {
                boost::function<void()> handler = std::move(videoFrameHandler_);
                clearVideoFrameHandler();
                handler();
            }
        }
        return;
    }
    switch (state_) {
    case PlayForward: {
        if (prevState_ == Seeking)
            clearBuffer();
        bool keyPassed = false;
        for (MFF::IMultimediaBuffer* held : buffer_) {
            if (held == nullptr)
                continue;
            if (held->GetBufferType() != MFF::BUFFER_COMPRESSED)
                forward(sender, trackId, held);
            else if (keyPassed || isKeyFrame(held)) {
                keyPassed = true;
                forward(sender, trackId, held);
            } else
                release(held);
        }
        buffer_.clear();
        forward(sender, trackId, frame);
        break;
    }
    case PlayBackward:
        if (prevState_ == Seeking)
            clearBuffer();
        for (MFF::IMultimediaBuffer* held : buffer_) {
            if (isKeyFrame(held))
                forward(sender, trackId, held);
            else
                release(held);
        }
        buffer_.clear();
        if (isKeyFrame(frame))
            forward(sender, trackId, frame);
        else
            release(frame);
        break;
    case Buffering:
        buffer_.push_back(frame);
        break;
    default:
        release(frame);
        break;
    }
}

bool RecordingHandlerWrapper::reportFrame() {
    if (!reportOneFrame({MFF::BUFFER_COMPRESSED}))
        return false;
    videoFrameSeen_ = false;
    reportOneFrame({MFF::BUFFER_AUDIO_PCM, MFF::BUFFER_AUDIO_G7XX, MFF::BUFFER_AUDIO_COMPRESSED});
    return true;
}

bool RecordingHandlerWrapper::reportOneFrame(const std::set<MFF::BufferTypes>& types) {
    if (buffer_.empty())
        return false;
    auto chosen = buffer_.end();
    bool keyReached = keyFrameReached_;
    for (auto it = buffer_.begin(); it != buffer_.end(); ++it) {
        MFF::IMultimediaBuffer* frame = *it;
        if (frame == nullptr)
            continue;
        const MFF::BufferTypes type = frame->GetBufferType();
        if (!keyReached && type == MFF::BUFFER_COMPRESSED) {
            if (!isKeyFrame(frame))
                continue;
            keyReached = true;
        }
        if (types.count(type)) {
            chosen = it;
            break;
        }
    }
    if (chosen == buffer_.end())
        return false;
    keyFrameReached_ = keyReached;
    MFF::IMultimediaBuffer* reported = *chosen;
    for (auto it = buffer_.begin(); it != chosen; ++it)
        release(*it);
    buffer_.erase(buffer_.begin(), std::next(chosen));
    if (sender_ == nullptr) {
        release(reported);
        return false;
    }
    forward(sender_, trackId_.c_str(), reported);
    return true;
}

const void* RecordingHandlerWrapper::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IRecordingPlaybackHandler, GDRV::IRecordingPlaybackHandler,
                                       GDRV::IRecordingMediaHandler, IContract>>(this, typeName);
}

void RecordingHandlerWrapper::EndOfStream(long code) {
    if (handler_)
        handler_->EndOfStream(code);
}

void RecordingHandlerWrapper::Torndown() {
    clearBuffer();
    if (handler_)
        handler_->Torndown();
}

const void* AsyncActionWrapper::QueryConstContract(const char* typeName) const {
    return isContractKey<IContract>(typeName) ? static_cast<const IContract*>(this) : nullptr;
}

void AsyncActionWrapper::Finished(IContract* source, long code) {
    boost::function<void(long&)> action = std::move(action_);
    action_.clear();
    if (action)
        action(code);
    IAsyncActionHandler* handler = handler_;
    handler_ = nullptr;
    if (handler)
        handler->Finished(source, code);
}

} // namespace Utility
} // namespace QRN8
