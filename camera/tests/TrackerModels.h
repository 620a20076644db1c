// The tracker's test networks, written once per test process and sealed into
// ".ann" files with a key of the run's own, plus BGRP frames of moving squares.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModelSeal.h"
#include "NetworkNamespace.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "VideoFrame.h"

namespace TrackerTest {

// squares.ann (detector: class 1 red, class 2 green; squares.txt), colours.ann
// (classifier: background, red, green; colours.lbl allows red),
// reid_2_1_512.ann (512-float colour signature).
class Models {
public:
    Models() {
        OrlanTest::checkCommand({TestPaths::modelsealTool(), "keygen", folder_.file("model.key")});
        OrlanTest::checkCommand({"/usr/bin/python3", TestPaths::makeModels(), folder_.path()});
        for (const char* name : {"squares", "colours", "reid_2_1_512"})
            OrlanTest::checkCommand({TestPaths::modelsealTool(), "seal", file(std::string(name) + ".ann"),
                                     file(std::string(name) + ".xml"), file(std::string(name) + ".onnx")});
        folder_.write("squares.txt", "1 1 red\n2 2 green\n");
        // The filter lets only red through.
        folder_.write("colours.lbl", "# label, name\n1\tred\n");
    }
    std::string file(const std::string& name) const { return folder_.file(name); }
    std::string write(const std::string& name, const std::string& bytes) const { return folder_.write(name, bytes); }
    const std::string& folder() const { return folder_.path(); }

private:
    OrlanTest::TempFolder folder_{"tracker-models"};
    OrlanTest::ScopedEnvironment key_{QrnCv::MODELSEAL_KEY_VARIABLE, folder_.file("model.key")};
};

inline const Models& models() {
    static Models instance;
    return instance;
}

struct StampSource : QrnCv::DefaultVideoFrame {};

// A black BGRP frame.
inline std::unique_ptr<QrnCv::DefaultVideoFrame> blackFrame(int width, int height) {
    StampSource source;
    auto frame = std::make_unique<QrnCv::DefaultVideoFrame>(
        &source, QrnCv::NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), width, height);
    for (unsigned char p = 0; p < 3; ++p)
        std::memset(frame->GetPlane(p), 0, frame->GetSize(p));
    return frame;
}

// Plane values of one pixel colour: blue, green, red.
struct Colour {
    unsigned char b, g, r;
};
constexpr Colour red{0, 0, 255};
constexpr Colour green{0, 255, 0};

inline void paint(QrnCv::IVideoFrame& frame, int x0, int y0, int width, int height, Colour colour) {
    const unsigned char values[3] = {colour.b, colour.g, colour.r};
    for (unsigned char p = 0; p < 3; ++p)
        for (int y = y0; y < y0 + height; ++y)
            std::memset(frame.GetPlane(p) + y * frame.GetStride(p) + x0, values[p], width);
}

} // namespace TrackerTest
