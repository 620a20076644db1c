// One human pose of 18 key points in pixels of the analysed frame, and the
// geometric questions the camera side asks of it. A missing point is (-1, -1).
#pragma once

#include <utility>
#include <vector>

#include "Geometry.h"
#include "QrnCvExport.h"

namespace QrnCvTools {

// Pairs, left first: hips (11, 8), knees (12, 9), ankles (13, 10).
enum BottomPosePointType { Hips = 0, Knees = 1, Ankles = 2, None = 3 };
enum BodyPartOrientation { Left = 0, Right = 1, Both = 2 };

class QRNCV_API Pose {
public:
    static constexpr int KeyPointCount = 18;

    Pose() : keypoints(KeyPointCount, QRN8::PointF{-1, -1}) {}
    explicit Pose(std::vector<QRN8::PointF> points) : keypoints(std::move(points)) {}

    bool IsValid() const;
    QRN8::RectangleF BoundingBox(double frameWidth, double frameHeight, double marginX, double marginY) const;
    std::pair<QRN8::PointF, QRN8::PointF> GetLeftRightPoints(const BottomPosePointType& type) const;
    std::pair<bool, bool> CheckValidLeftRightPoints(const QRN8::PointF& left, const QRN8::PointF& right) const;
    QRN8::PointF GetMiddlePointByType(BottomPosePointType type) const;
    std::pair<QRN8::PointF, BottomPosePointType> GetBottomMiddlePointAndType() const;
    QRN8::PointF GetBottomMiddlePoint() const;
    float GetHumanHeight() const;
    bool HasBody() const;
    QRN8::PointF GetBodyCenter() const;
    bool HasLegs(BodyPartOrientation orientation) const;
    bool HasHands(BodyPartOrientation orientation) const;

    std::vector<QRN8::PointF> keypoints;
};

} // namespace QrnCvTools
