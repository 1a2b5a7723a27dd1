#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <vector>

class QLabel;
class QTimer;
class QToolButton;

namespace taxi {

// The window's top tool bar (LayoutToolBar): three cells LTButon1..3 with the picture buttons
// RTButon1..3, the turning radar picture in the centre cell and the free-car counter under it.
// It only shows what the window decides; presses come back as signals.
class ToolBar : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolBar)

public:
    explicit ToolBar(QWidget *parent = nullptr);

    // The picture of a cell's button (0 left, 1 centre, 2 right); empty: none.
    void setButtonImage(int cell, const QString &name);
    [[nodiscard]] QString buttonImage(int cell) const;
    void setCellVisible(int cell, bool visible);
    // What a screen reader says for a cell's button (the word for its action).
    void setButtonAccessibleName(int cell, const QString &name);
    // The language of the buttons' names; each button is named by the word for its picture.
    void setLanguage(int language);
    [[nodiscard]] QToolButton *button(int cell) const { return m_buttons[qBound(0, cell, 2)]; }
    // The counter of free cars; 0 hides it.
    void showCarCount(int count);
    // Lays the bar out `width` pixels wide at scale `s`; returns its height.
    int layOut(int width, double s);
    // The radar picture turns from now on, but its timer runs only while the picture is shown.
    void startRadar();
    [[nodiscard]] bool radarTurning() const;

Q_SIGNALS:
    void leftClicked();
    void centreClicked();
    void rightClicked();
    // Any press on the bar (it closes the side menu).
    void pressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void turnRadar();
    void placeCarCount();

    QWidget *m_cells[3] = {};
    QToolButton *m_buttons[3] = {};
    QLabel *m_radar = nullptr;
    QLabel *m_carCount = nullptr;
    QTimer *m_radarTimer = nullptr;
    int m_radarAngle = 0;
    // Since startRadar(): the picture's angle follows the time, shown or not.
    QElapsedTimer m_radarClock;
    // The turned pictures, made once per step for the current size and pixel ratio: a step is
    // then a plain blit, not a smooth rotation.
    std::vector<QPixmap> m_radarFrames;
    QSize m_radarFrameSize;
    qreal m_radarFrameRatio = 0;
    int m_language = 0;
};

} // namespace taxi
