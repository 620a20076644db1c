#include "AspectRatioPixmapLabel.h"

#include <QResizeEvent>

AspectRatioPixmapLabel::AspectRatioPixmapLabel(QWidget* parent) : QLabel(parent) {
    setMinimumSize(1, 1);
    setScaledContents(false);
}

int AspectRatioPixmapLabel::heightForWidth(int width) const {
    if (source_.isNull())
        return height();
    return static_cast<int>(static_cast<double>(source_.height()) * width / source_.width());
}

QSize AspectRatioPixmapLabel::sizeHint() const {
    const int w = width();
    return QSize(w, heightForWidth(w));
}

QPixmap AspectRatioPixmapLabel::scaledPixmap() const {
    return source_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void AspectRatioPixmapLabel::setPixmap(const QPixmap& picture) {
    source_ = picture;
    QLabel::setPixmap(source_.isNull() ? QPixmap() : scaledPixmap());
    setAlignment(Qt::AlignCenter);
}

void AspectRatioPixmapLabel::resizeEvent(QResizeEvent*) {
    if (!source_.isNull())
        QLabel::setPixmap(scaledPixmap());
}

void AspectRatioPixmapLabel::mousePressEvent(QMouseEvent*) {
    emit clicked();
}
