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
        : m_maker(std::move(maker))
        , m_capacity(capacity)
    {
    }

    [[nodiscard]] const QPixmap &Get(const QString &text)
    {
        auto it = m_pixmaps.find(text);
        if (it == m_pixmaps.end()) {
            if (m_pixmaps.size() >= m_capacity)
                m_pixmaps.clear();
            it = m_pixmaps.insert(text, m_maker(text));
        }
        return it.value();
    }
    // Forgets every picture (for a change of how labels look); Generation() counts these, so
    // that whoever keeps pictures of its own knows to make them again.
    void Clear()
    {
        m_pixmaps.clear();
        ++m_generation;
    }
    [[nodiscard]] int Generation() const { return m_generation; }
    [[nodiscard]] int Size() const { return int(m_pixmaps.size()); }

private:
    Maker m_maker;
    int m_capacity;
    int m_generation = 0;
    QHash<QString, QPixmap> m_pixmaps;
};

} // namespace taxi::map
