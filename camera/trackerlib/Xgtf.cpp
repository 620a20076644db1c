/*
 * Writes the tracks of one video as an XGTF document in a single pass: the header template, the
 * source file's attributes, one object element per track, then the footer template. The arguments
 * are checked before the output is opened, and the output name is taken from videoPath before that
 * string is rewritten as a URL. Class names are escaped on the way out.
 */
#include "trackerlib/Xgtf.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <boost/format.hpp>

namespace {

// Drops the folders and replaces up to four characters after the last dot: "clip.avi" and
// "clip.ts" both become "clip.xgtf". A name without a dot is kept.
std::string outputName(const std::string& videoPath) {
    const std::size_t slash = videoPath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? videoPath : videoPath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.replace(dot + 1, std::min<std::size_t>(4, name.size() - dot - 1), "xgtf");
    return name;
}

bool copyTemplate(const char* name, std::ofstream& out) {
    std::ifstream in(name);
    if (!in) {
        std::cout << "Error! Couldn't open " << name << "." << std::endl;
        return false;
    }
    std::string line;
    // Copying by line ends the last line with a newline even if the template lacks one, so the
    // next element starts on its own line.
    while (std::getline(in, line))
        out << line << std::endl;
    return true;
}

// Works character by character, so text that is already escaped gets escaped again. The apostrophe
// can stay, because the value stands in double quotes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

bool WriteXgtf(std::string& videoPath, const std::map<std::int32_t, std::vector<XgtfBox>>& tracks,
               std::uint32_t numFrames, std::uint32_t frameWidth, std::uint32_t frameHeight, std::uint32_t frameRate,
               std::int32_t step, const std::map<std::int32_t, std::string>& classNames) {
    // Both checks come before the output is opened, so a refused call leaves an existing file as
    // it was. They also protect the modulo by step and the front() call below.
    if (step < 1)
        return false;
    for (const auto& track : tracks)
        if (track.second.empty())
            return false;
    std::ofstream out(outputName(videoPath), std::ios::out | std::ios::trunc);
    // The output has been truncated by now, so a missing header leaves an empty file, with
    // videoPath still unchanged.
    if (!copyTemplate("header.gtf", out))
        return false;
    // Changes the caller's string: "C:\v\a.avi" comes back as "file:/C:/v/a.avi".
    std::replace(videoPath.begin(), videoPath.end(), '\\', '/');
    videoPath = "file:/" + videoPath;
    const auto line = [&out](int indent, const std::string& text) {
        out << std::string(indent, ' ') << text << std::endl;
    };
    line(0, "<sourcefile filename=\"" + videoPath + "\">");
    line(4, "<file id=\"0\" name=\"Information\">");
    line(8, "<attribute name=\"SOURCETYPE\"/>");
    const auto attribute = [&](const char* name, const char* kind, std::uint32_t value) {
        line(8, std::string("<attribute name=\"") + name + "\">");
        line(12, (boost::format("<data:%1% value=\"%2%\"/>") % kind % value).str());
        line(8, "</attribute>");
    };
    attribute("NUMFRAMES", "dvalue", numFrames);
    attribute("FRAMERATE", "fvalue", frameRate);
    attribute("H-FRAME-SIZE", "dvalue", frameWidth);
    attribute("V-FRAME-SIZE", "dvalue", frameHeight);
    line(4, "</file>");
    for (const auto& track : tracks) {
        const std::vector<XgtfBox>& boxes = track.second;
        const std::int32_t first = boxes.front().frame;
        // The span assumes one box for each consecutive frame: 5 boxes from frame 10 give 10:14.
        const std::int32_t last = first + static_cast<std::int32_t>(boxes.size()) - 1;
        line(4,
             (boost::format("<object framespan=\"%1%:%2%\" id=\"%3%\" name=\"Object\">") % first % last % track.first)
                 .str());
        // Looked up by track id; a track without a name simply gets no Class attribute.
        auto name = classNames.find(track.first);
        if (name != classNames.end()) {
            line(8, "<attribute name=\"Class\">");
            line(12, "<data:svalue value=\"" + escaped(name->second) + "\"/>");
            line(8, "</attribute>");
        }
        line(8, "<attribute name=\"Position\">");
        std::size_t written = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // Thins the boxes to the first one and those on multiples of step. The last condition
            // matters when frame numbers skip a multiple: with step 5 and frames 1, 2, 3, 4, 6, 7,
            // 8, frame 8 is written because it is six places after frame 1.
            const bool take = i == 0 || boxes[i].frame % step == 0 || i == written + static_cast<std::size_t>(step) + 1;
            if (!take)
                continue;
            written = i;
            const XgtfBox& box = boxes[i];
            line(12, (boost::format("<data:bbox framespan=\"%1%:%1%\" height=\"%2%\"") % box.frame % box.height).str());
            line(16, (boost::format("width=\"%1%\" x=\"%2%\" y=\"%3%\"/>") % box.width % box.x % box.y).str());
        }
        line(8, "</attribute>");
        line(4, "</object>");
    }
    // The footer closes the document, so false here means the file is there but incomplete.
    return copyTemplate("footer.gtf", out);
}
