#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

#include <functional>

namespace taxi::map {

// Pictures of label texts for marker after-draw hooks, made once per text. Blitting a cached
// pixmap costs a small fraction of laying out and drawing text every frame, which is what keeps
// a screen full of labelled cars within one frame. When full, the cache is emptied whole (the
// labels of one screen are rebuilt in one frame).
class LabelCache
{
public:
    using Maker = std::function<QPixmap(const QString &text)>;

    explicit LabelCache(Maker maker, int capacity = 4096)
        : maker_(std::move(maker))
        , capacity_(capacity)
    {
    }

    [[nodiscard]] const QPixmap &Get(const QString &text)
    {
        auto it = pixmaps_.find(text);
        if (it == pixmaps_.end()) {
            if (pixmaps_.size() >= capacity_)
                pixmaps_.clear();
            it = pixmaps_.insert(text, maker_(text));
        }
        return it.value();
    }
    void Clear() { pixmaps_.clear(); }
    [[nodiscard]] int Size() const { return int(pixmaps_.size()); }

private:
    Maker maker_;
    int capacity_;
    QHash<QString, QPixmap> pixmaps_;
};

} // namespace taxi::map
