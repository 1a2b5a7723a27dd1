#pragma once

#include <QWidget>

#include <functional>

namespace taxi {

// The radar over the map (RadarImage with its sweep RadarSearch): a circle and a beam that turns
// once per sweep. The angle comes from the radar search; a tap (or Enter/Space) asks to stop it.
class RadarOverlay : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadarOverlay)

public:
    explicit RadarOverlay(QWidget *parent);

    // Milliseconds into the current sweep, read at each paint.
    void setSweepSource(std::function<qint64()> source) { m_sweep = std::move(source); }
    // Centres a square `side` pixels wide on the parent.
    void place(int side);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<qint64()> m_sweep;
};

} // namespace taxi
