// A label that shows its picture scaled to its own size with the aspect ratio
// kept, and reports clicks. Every scaling starts from the stored source picture,
// so shrinking and enlarging again never blurs it.
#pragma once

#include <QLabel>
#include <QPixmap>

class AspectRatioPixmapLabel : public QLabel {
    Q_OBJECT

public:
    explicit AspectRatioPixmapLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The picture as shown: the source scaled to the label.
    QPixmap scaledPixmap() const;

signals:
    void clicked();

public slots:
    // A null picture clears the label.
    void setPixmap(const QPixmap& picture);
    void resizeEvent(QResizeEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap source_;
};
