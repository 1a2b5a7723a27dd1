#pragma once

#include "core/TipsStyle.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace taxi {
namespace map {
class MapWidget;
}

// Durations of the window's animations in milliseconds; tests set them to 0.
struct AnimationTimes {
    int slide = 250;     // screen change
    int overlay = 300;   // information box, tips box, bottom block
    int menu = 100;      // side menu
    int infoFade = 3000; // information box background down to its faded opacity
};

// The map screen (tab 0): the map with its crosshair TintaHarta, the bottom block
// ButtonsLayout (order button RButon1/CButon1 and the row RTButon4 zoom out, RTbuton5 locate,
// RTButon6 zoom in), the information box LayoutInfo (RInfo, LInfo), the tips box LayoutTips
// (Rtips, LTips) and the progress strip Progressbar (CProgressbar).
class MapScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapScreen)

public:
    explicit MapScreen(QWidget *parent = nullptr);
    // Says `closing` while the screen and its map are still whole.
    ~MapScreen() override;

    [[nodiscard]] map::MapWidget *mapWidget() const { return m_map; }
    [[nodiscard]] QPushButton *orderButton() const { return m_order; }
    void setAnimationTimes(const AnimationTimes &times) { m_times = times; }

    // Lays the overlays out at scale `s` for the current size.
    void layOut(double s);
    // A small control another screen lays over the map (the filter chip): it sits in the top-left
    // corner, under the information box while that shows, so that neither hides the other.
    void setCornerChip(QWidget *chip);

    // Shows (non-blank) or hides (blank) the information box. Without `fadeBackground` the
    // background drops to its faded opacity at once (an order is under way) instead of fading to it.
    void ArataInfo(const QString &text, bool fadeBackground);
    // Shows the tips strip in `style` (a blank text hides it).
    void ArataTips(const QString &text, TipsStyle style);
    void ShowButtonsLayer(bool show);
    void ShowProgressBar();
    void HideProgressBar();
    // The crosshair's picture: "Tinta", "Client" (pickup fixed) or "Clepsidra" (looking up).
    void setCrosshairImage(const QString &name);
    [[nodiscard]] QString crosshairImage() const { return m_crosshairImage; }
    // Where the crosshair's picture stands, in the map widget's coordinates; empty while hidden.
    [[nodiscard]] QRect crosshairRect() const;
    [[nodiscard]] QString infoText() const;
    [[nodiscard]] bool infoShown() const;
    // The opacity the information box's plate fades to (never below what its text needs).
    [[nodiscard]] double infoPlateOpacity() const;

    // Height a text needs in a box `width` wide with `font` (word wrap), at most `maxHeight`;
    // `defaultHeight` for blank text.
    [[nodiscard]] static int CalcHeight(const QString &text, const QFont &font, int width, int defaultHeight,
                                        int maxHeight);

Q_SIGNALS:
    // The screen is about to be destroyed: whoever watches its widgets lets go now.
    void closing();
    void infoClicked();
    // A zoom button asks for one level out (-1) or in (+1).
    void zoomRequested(int delta);
    // The locate-me button RTbuton5.
    void locateRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeTips(bool animate);
    void applyFonts();
    void fitInfo();
    void fitTips();
    [[nodiscard]] int blockTop() const;
    void placeCornerChip();
    // Tells the map which parts of it the controls laid over it hide.
    void updateCoveredAreas();

    map::MapWidget *m_map = nullptr;
    QLabel *m_crosshair = nullptr;
    QString m_crosshairImage = QStringLiteral("Tinta");
    QWidget *m_block = nullptr;
    QPushButton *m_order = nullptr;
    QLabel *m_orderCaption = nullptr;
    QWidget *m_toolRow = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_locate = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QWidget *m_info = nullptr;
    QWidget *m_infoRect = nullptr;
    QLabel *m_infoLabel = nullptr;
    QWidget *m_tips = nullptr;
    QWidget *m_tipsRect = nullptr;
    QLabel *m_tipsLabel = nullptr;
    QWidget *m_progress = nullptr;
    QPointer<QWidget> m_cornerChip;
    QLabel *m_progressLabel = nullptr;
    AnimationTimes m_times;
    double m_scale = 1.0;
    bool m_blockShown = true;
};

} // namespace taxi
